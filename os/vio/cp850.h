// Code page 850, the program's character set: each byte's glyph as Unicode, and Unicode back to a byte.
// Owned by the window core; the cell view draws with it, the key translation maps typed text with it.
// Pure functions; any thread.
#pragma once

namespace os::cp850 {

char32_t toUnicode(unsigned char ch);
// The byte of a typed character; 0 when code page 850 has none (control characters included).
unsigned char fromUnicode(char32_t cp);

}  // namespace os::cp850
