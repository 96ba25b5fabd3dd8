/*
 * Builds ring line records from plain text and fetches single view lines through the ring's own
 * copy routine.
 */
#include "tests/support/lineinfo.h"

#include <algorithm>

namespace support {

_LINEINFO LineOf(std::string_view text, bool fComplete) {
  _LINEINFO li{};
  // copy returns how many characters it took, so cch matches the cut text.
  li.cch = static_cast<USHORT>(text.copy(li.szText, std::min<std::size_t>(text.size(), LINE_WIDTH)));
  li.fComplete = fComplete;
  li.fDrawn = FALSE;
  return li;
}

USHORT CopyForDraw(SHORT LineNum, USHORT fForced, _LINEINFO* pliCopy) {
  USHORT fCopied = FALSE;
  QueCopyLinesForDraw(LineNum, 1, fForced, pliCopy, &fCopied);
  return fCopied;
}

}  // namespace support
