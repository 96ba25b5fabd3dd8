// The bytes a paste sends for its text, as though it were typed: LF and CR LF each become one CR (the
// Enter key's), TAB stays TAB, any other character goes as the code-page-850 byte whose glyph shows it
// (the table the screen is copied with, so that copied cells paste back as the bytes that showed them),
// and other control characters, symbols whose byte is a control (below 0x20, or 0x7F), characters
// no byte shows, and surrogates, are left out. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

std::string PasteBytes(std::u32string_view text);
// The same with every other character as UTF-8, for a far end that speaks it (--vt).
std::string PasteUtf8(std::u32string_view text);
