// Quoting what is not printable: each kind of byte that would act on or hide in what shows it.
#include <gtest/gtest.h>

#include "extras/printable.h"

namespace {

TEST(Printable, QuotesWhatWouldActOrHide) {
  static const struct {
    const char* name;
    // Ends at its first NUL, so no row can carry one. Literals are split where a hex digit follows
    // a \x escape, which would otherwise swallow it.
    const char* text;
    const char* shown;
  } aCase[] = {
      {"PlainAscii", "usb0 /dev/ttyUSB3", "usb0 /dev/ttyUSB3"},
      {"TitleSequence", "\x1b]0;pwn\a", "\\e]0;pwn\\x07"},
      {"ClearScreen", "\x1b[2J", "\\e[2J"},
      {"TabLineEnds", "a\tb\r\nc", "a\\tb\\r\\nc"},
      {"DeleteAndNul", "a\x7f" "b\x01", "a\\x7Fb\\x01"},
      {"BackslashIsQuotedToo", "a\\e", "a\\\\e"},
      {"Utf8Kept", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x94\x8c", "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x94\x8c"},
      {"C1ControlAsCodePoint", "a\xc2\x9b" "2J", "a\\u009B2J"},
      {"LoneC1Byte", "a\x9b" "2J", "a\\x9B2J"},
      {"BidiOverride", "x\xe2\x80\xaey", "x\\u202Ey"},
      {"BidiEmbeddingFirst", "\xe2\x80\xaax", "\\u202Ax"},
      {"BidiIsolates", "\xe2\x81\xa6x\xe2\x81\xa9", "\\u2066x\\u2069"},
      {"ArabicLetterMark", "a\xd8\x9c" "b", "a\\u061Cb"},
      {"ZeroWidthSpace", "us\xe2\x80\x8b" "b0", "us\\u200Bb0"},
      {"ZeroWidthJoiners", "a\xe2\x80\x8c\xe2\x80\x8d" "b", "a\\u200C\\u200Db"},
      {"LeftAndRightMarks", "\xe2\x80\x8e" "a\xe2\x80\x8f", "\\u200Ea\\u200F"},
      {"WordJoiner", "a\xe2\x81\xa0" "b", "a\\u2060b"},
      {"InvisibleOperators", "a\xe2\x81\xa1\xe2\x81\xa4" "b", "a\\u2061\\u2064b"},
      {"ByteOrderMark", "\xef\xbb\xbf" "com1", "\\uFEFFcom1"},
      {"VisibleNeighboursKept", "\xe2\x80\x8a\xe2\x80\x90\xe2\x81\xb0\xef\xbb\xbe",
       "\xe2\x80\x8a\xe2\x80\x90\xe2\x81\xb0\xef\xbb\xbe"},
      {"CutSequence", "a\xe2\x80", "a\\xE2\\x80"},
      {"OverlongSlash", "\xc0\xaf", "\\xC0\\xAF"},
      {"Surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the name tells which row failed.
  for (const auto& c : aCase) EXPECT_EQ(Printable(c.text), c.shown) << c.name;
}

TEST(Printable, ControlBytesAreFound) {
  EXPECT_FALSE(HasControl("usb0"));
  // Bytes above 0x7F that form a character do not count as controls.
  EXPECT_FALSE(HasControl("caf\xc3\xa9"));
  EXPECT_TRUE(HasControl("a\x1b"));
  EXPECT_TRUE(HasControl("a\x7f"));
  // The explicit length keeps the NUL in the view; built from the bare literal it would hold just
  // "a".
  EXPECT_TRUE(HasControl(std::string_view("a\0b", 3)));
}

}  // namespace
