// The bytes a paste sends for its text in UTF-8 (--vt): well-formed UTF-8 for every character, and
// what is no character (a surrogate, past U+10FFFF) or a control left out, as typing would.
#include <gtest/gtest.h>

#include <string>

#include "extras/pastebytes.h"

namespace {

TEST(PasteUtf8, SendsCharactersAsUtf8AndLeavesOutTheRest) {
  static const struct {
    const char* name;
    std::u32string text;
    std::string bytes;
  } aCase[] = {
      {"AsciiAndLineEnds", U"ls\r\npwd\n", "ls\rpwd\r"},
      {"TwoThreeAndFourBytes", U"\u00E9\u20AC\U0001F50C", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x8c"},
      {"LastBeforeTheSurrogates", U"\uD7FF", "\xed\x9f\xbf"},
      {"FirstAfterTheSurrogates", U"\uE000", "\xee\x80\x80"},
      {"HighSurrogateLeftOut", std::u32string{U'a', 0xD800, U'b'}, "ab"},
      {"LowSurrogateLeftOut", std::u32string{U'a', 0xDFFF, U'b'}, "ab"},
      {"PairAsTwoCodePointsLeftOut", std::u32string{0xD83D, 0xDD0C}, ""},
      {"PastUnicodeLeftOut", std::u32string{U'a', 0x110000, U'b'}, "ab"},
      {"ControlsLeftOut", U"a\x1b\x7f\x85" U"b", "ab"},
  };
  for (const auto& c : aCase) EXPECT_EQ(PasteUtf8(c.text), c.bytes) << c.name;
}

}  // namespace
