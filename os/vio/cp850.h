// Code page 850, the program's character set: each byte's glyph as Unicode, and Unicode back to a byte.
// Owned by the window core; the cell view draws with it, the key translation maps typed text with it.
// Pure functions; any thread.
#pragma once

namespace os::cp850 {

char32_t toUnicode(unsigned char ch);
// The byte of a typed character; 0 when code page 850 has none (control characters included).
unsigned char fromUnicode(char32_t cp);
// The byte whose glyph is cp, the pictures of 0x01-0x1F and 0x7F included, so that text taken from the
// screen goes back as the bytes that showed it; where two bytes show one glyph, the one a key sends.
// 0 when no byte shows it.
unsigned char glyphByte(char32_t cp);

}  // namespace os::cp850
