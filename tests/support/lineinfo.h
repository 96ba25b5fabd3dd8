// Ring lines for tests and benchmarks: a _LINEINFO holding given text, without the copying by hand.
#pragma once

#include <string_view>

#include "ring/circleq.h"

namespace support {

// A line of text (cut at LINE_WIDTH), complete or not, not drawn.
_LINEINFO LineOf(std::string_view text, bool fComplete = false);
// One view line copied for drawing as the screen copies its rows; TRUE when it was copied.
USHORT CopyForDraw(SHORT LineNum, USHORT fForced, _LINEINFO* pliCopy);

}  // namespace support
