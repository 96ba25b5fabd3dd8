// Characters that carry combining marks, as a cell holds them: composed to the one code point Unicode
// has for them (NFC) where it has one, else given a code of their own that stands for their text.
// Owned by os/vio; the terminal emulation's cells call it on the screen writer, the glyphs and the
// selection on the window thread; a lock of its own guards it.
#pragma once

#include <string>
#include <string_view>

namespace os::vio {

// The codes just past Unicode's last code point stand for characters with marks that compose to none.
constexpr char32_t kFirstCombined = 0x110001;
constexpr int kMaxCombined = 4096;

// A base character and the marks after it: the code point they compose to, or a code from
// kFirstCombined up, the same for the same text in any order of marks Unicode takes as equal; the
// zero-width characters among the marks (joiners, variation selectors) are left out. Once
// kMaxCombined codes are given, the base as far as it composes with its marks. Any thread.
char32_t combinedCode(std::u32string_view chars);
bool isCombinedCode(char32_t code);
// The text a code shows: a combined code's base and marks (NFC), any other code itself. Any thread.
std::u32string combinedText(char32_t code);

}  // namespace os::vio
