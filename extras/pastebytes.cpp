// Pasted text into the bytes typing it would send.
#include "extras/pastebytes.h"

#include "os/vio/cp850.h"

std::string PasteBytes(std::u32string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t cp = text[i];
    if (cp == U'\r' || cp == U'\n') {
      bytes += '\r';
      if (cp == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;  // CR LF is one line end
    } else if (cp == U'\t') {
      bytes += '\t';
    } else if (cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F)) {
      // the filter is on the byte that goes: a symbol shown by a control's byte (\u2190 is ESC) is a control
      const unsigned char b = os::cp850::glyphByte(cp);
      if (b >= 0x20 && b != 0x7F) bytes += static_cast<char>(b);
    }
  }
  return bytes;
}
