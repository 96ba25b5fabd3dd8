// The emulator's own cells (extras/vtgrid.cpp) against libvterm 0.1.4's screen layer, which they
// replace: the same bytes into both give the same packed cells on every row, the same lines pushed
// to the scroll-back, the same cursor. Each kind of sequence that moves or erases cells has a row,
// then pseudo-random streams of them all, split into writes anywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vttwin.h"

namespace {

// Both fed the same writes, compared after each.
void ExpectSame(const std::vector<std::string>& writes) {
  // A fresh pair per call, so a case or stream starts from reset terminals, while modes, margins,
  // pen and pushed lines carry over from one write to the next within it.
  VtTwin twin;
  for (std::size_t w = 0; w < writes.size(); ++w) {
    twin.write(writes[w]);
    // Compared after every write, not just at the end: a later erase or scroll could wipe out a
    // cell that differed for a while, and the write's index narrows down the sequence at fault.
    const std::string difference = twin.difference();
    // A fatal assertion leaves only this function, so a caller that goes on to more work has to
    // ask HasFatalFailure() itself.
    ASSERT_EQ("", difference) << "after write " << w;
  }
}

// Numbers from 0 and ends each line with CR LF, so Lines(3, "b") is b0, b1, b2 and leaves the
// cursor at the start of the row below; on the bottom row of the screen or region that last line
// end scrolls too.
std::string Lines(int n, const char* prefix) {
  std::string s;
  for (int k = 0; k < n; ++k) s += prefix + std::to_string(k) + "\r\n";
  return s;
}

struct GridCase {
  const char* name;
  // Where the writes are cut is part of the case: a combining mark that opens a write must still
  // join the character that ended the one before.
  std::vector<std::string> writes;
};

// Literals such as "\x1b" "c" are split because a hex escape takes in every hex digit after it, so
// "\x1bc" would be one number too large for a char. In the first case 61 line ends reach a 25-row
// screen: 24 bring the cursor to the bottom row and 37 push a line.
const GridCase kCases[] = {
    {"FullScreenScrollPushesEachLine", {"\x1b[32mINFO\x1b[0m first\r\n", Lines(60, "line ")}},
    {"ScrollRegionFromTheTopPushes", {Lines(5, "a"), "\x1b[1;10r\x1b[10;1H", Lines(14, "r"), "\x1b[r\x1b[25;1H", Lines(3, "b")}},
    {"ScrollRegionInTheMiddleKeepsTheRest", {Lines(25, "a"), "\x1b[5;15r\x1b[15;1H", Lines(12, "m"), "\x1b[5;1H\x1bM\x1bM"}},
    {"LeftAndRightMargins", {Lines(25, "0123456789abcdefghijklmnopqrstuvwxyz"), "\x1b[?69h\x1b[5;30s\x1b[3;20r\x1b[20;10H\n\n\n\x1b[4;6H\x1b[2L\x1b[3M\x1b[2@\x1b[3P\x1b[2S\x1b[3T\x1b[?69l"}},
    {"InsertAndDeleteLinesAndCharacters", {Lines(25, "abcdefgh"), "\x1b[4;3H\x1b[3L\x1b[10;1H\x1b[5M\x1b[2;2H\x1b[3@\x1b[5;5H\x1b[4P\x1b[6;6H\x1b[4X"}},
    {"ScrollingPastTheRegionOnlyErases", {Lines(25, "a"), "\x1b[30S", Lines(3, "b"), "\x1b[3;6r\x1b[9T\x1b[r"}},
    {"EraseTakesThePen", {"abcdef\x1b[7;4;1;31;42m\x1b[3G\x1b[K", "\r\n\x1b[0;44mxyz\x1b[1K", "\x1b[4m\x1b[2J",
                          "\x1b[38;5;200;48;2;10;200;30m\x1b[5;5H\x1b[J\r\n"}},
    {"WideCharactersAndTheirHalves", {"\x1b[44ma\xe4\xb8\xad" "b\xe4\xb8\xad", "\x1b[0;31m\x1b[1;3Hx", "\x1b[1;5H\xe4\xb8\xad\xe4\xb8\xad",
                                      "\x1b[1;7Hy", "\x1b[2;79H\xe4\xb8\xad\xe4\xb8\xad"}},
    {"CombiningMarks", {"e\xcc\x81 a\xcc\x88\xcc\x81 \xe4\xb8\xad\xcc\x81"}},
    {"MarksInTheNextWrite", {"cafe", "\xcc\x81 Vie\xcc\xa3", "\xcc\x82t x", "\xcc\x81\xe2\x80\x8b"}},
    {"MarkOnAWideCharactersRightHalf", {"\x1b[1;39H\xe4\xb8\xad\x1b[1;40H\xcc\x81", "\r\n\xe4\xb8\xad\x1b[D\xcc\x81"}},
    {"MarksAfterTheLastColumn", {"\x1b[80Ge", "\xcc\x81", "\x1b[?7l\x1b[2;80Hx\xcc\x81"}},
    {"AlternateScreenKeepsNoScrollBack", {Lines(10, "main"), "\x1b[?1049h\x1b[31m", Lines(40, "alt"), "\x1b[?1049l", Lines(20, "back"), "\x1b[?1047h\x1b[?1047l"}},
    {"ReverseScreen", {"\x1b[7mrev\x1b[0m norm\x1b[?5h", "more\x1b[?5l"}},
    {"ScreenAlignmentPattern", {"\x1b[31m\x1b#8"}},
    {"DoubleWidthAndHeightLines", {Lines(5, "0123456789012345678901234567890123456789012345678901234567890123456789"), "\x1b[2;1H\x1b#6\x1b[3;1H\x1b#3\x1b[4;1H\x1b#4\x1b[2;1H\x1b#5"}},
    {"SelectiveEraseSparesProtectedCells", {"ab\x1b[1\"qcd\x1b[0\"qef\r\ngh\x1b[1\"qij\x1b[0\"q\x1b[1;1H\x1b[?K\x1b[?2J"}},
    {"CursorHiddenAndShown", {"\x1b[?25lx", "\x1b[?25hy"}},
    {"WrapAndNoWrap", {std::string(170, 'w'), "\x1b[?7l" + std::string(100, 'n') + "\x1b[?7h\r\n"}},
    {"ResetAfterAll", {Lines(30, "x"), "\x1b[?1049h\x1b[7m\x1b" "c", "after"}},
};

class VtGridTest : public testing::TestWithParam<GridCase> {};

TEST_P(VtGridTest, CellsAsLibvtermsScreen) { ExpectSame(GetParam().writes); }

// The names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Sequences, VtGridTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GridCase>& info) { return std::string(info.param.name); });

// Streams of every kind of sequence in any order, cut into writes at any byte.
TEST(VtGridRandomTest, CellsAsLibvtermsScreen) {
  // Pieces are whole sequences here; only the cutting below breaks them, inside an escape sequence
  // or a UTF-8 character as well.
  static const char* const kPieces[] = {
      "abc", "The quick brown fox ", "\xe4\xb8\xad", "\xcc\x81", "\xc3\xa9", "\r\n", "\n", "\r", "\b", "\t",
      "e\xcc\x81", "x\xcc\xa3\xcc\x82", "\xe2\x80\x8b", "\xef\xb8\x8f",
      "\x1b[2;10r", "\x1b[r", "\x1b[12;20r", "\x1b[?69h\x1b[5;40s", "\x1b[?69l", "\x1b[3L", "\x1b[2M", "\x1b[4@",
      "\x1b[3P", "\x1b[2S", "\x1b[3T", "\x1b[30S", "\x1b[K", "\x1b[1K", "\x1b[2K", "\x1b[J", "\x1b[1J", "\x1b[2J",
      "\x1b[7;31;42m", "\x1b[0m", "\x1b[1;4m", "\x1b[38;5;200m", "\x1b[48;2;10;200;30m", "\x1b[97;104m", "\x1b[27;24m",
      "\x1b[?1049h", "\x1b[?1049l", "\x1b[?1047h", "\x1b[?1047l", "\x1b[?5h", "\x1b[?5l", "\x1b#8", "\x1b#6",
      "\x1b#5", "\x1b[1\"q", "\x1b[0\"q", "\x1b[?2J", "\x1b[?K", "\x1bM", "\x1b" "D", "\x1b" "E", "\x1b[10;70H",
      "\x1b[H", "\x1b[25;1H", "\x1b[1;80H", "\x1b[5X", "\x1b[?7l", "\x1b[?7h", "\x1b[4h", "\x1b[4l", "\x1b[3g",
      "\x1b[?25l", "\x1b[?25h", "\x1b[3'}", "\x1b[2'~", "\x1b[5b", "\x1b" "7", "\x1b" "8", "\x1b(0lqk\x1b(B",
      "\x1b[20C", "\x1b[5A", "\x1b[5B", "\x1b" "c",
  };
  // Fixed, so each run makes the same streams and a failing one can be repeated; it is not set
  // back between streams, so they differ from each other.
  std::uint32_t seed = 1;
  const auto next = [&seed](std::uint32_t n) {
    // Unsigned arithmetic wraps at 32 bits by definition. The low bits of such a generator repeat
    // after short periods, so the upper 16 are used: the first call turns seed 1 into 1103527590
    // and draws 16838 % n. n must not be 0.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int stream = 0; stream < 40; ++stream) {
    std::string bytes;
    for (int k = 0; k < 300; ++k) bytes += kPieces[next(std::size(kPieces))];
    std::vector<std::string> writes;
    for (std::size_t i = 0; i < bytes.size();) {
      // At least 1, or the loop could stand still; at most 120.
      const std::size_t n = 1 + next(120);
      // substr shortens the last piece to what is left: 250 bytes cut at 100 each give 100, 100
      // and 50, and i ends at 300, past the end, which the loop condition allows.
      writes.push_back(bytes.substr(i, n));
      i += n;
    }
    SCOPED_TRACE("stream " + std::to_string(stream));
    ExpectSame(writes);
    // Stops at the first stream that differs, instead of reporting the same fault for the streams
    // after it.
    if (HasFatalFailure()) return;
  }
}

}  // namespace
