// REP (CSI Pn b) through the terminal emulation's feed: it repeats the character before it, and one
// with nothing of width before it (at the start, after a reset, after a lone combining mark or a
// zero-width space) is left out, where libvterm 0.1.4 would loop forever in the screen writer (or,
// after a reset, repeat a character from before it).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "extras/vt.h"
#include "os/vio/viospace.h"
#include "os/win/pmwin.h"

namespace {

struct RepCase {
  const char* name;
  const char* bytes;
  const char* row;  // the first row, trailing blanks left out; '#' stands for any one glyph
};

const RepCase kCases[] = {
    {"RepeatsTheCharacterBefore", "x\x1b[3b.", "xxxx."},
    {"CountDefaultsToOne", "ab\x1b[b.", "abb."},
    {"RepeatsALineGlyph", "\xe2\x94\x80\x1b[2b.", "###."},
    {"NothingBeforeAtTheStart", "\x1b[3bok", "ok"},
    {"NothingBeforeAfterAReset", "x\x1b" "c\x1b[2bok", "ok"},
    {"LoneCombiningMarkBefore", "\xcc\x81\x1b[2bok", "ok"},
    {"ZeroWidthSpaceBefore", "\xe2\x80\x8b\x1b[2bok", "ok"},
    {"PrivateLeaderIsNoRep", "x\x1b[?2b.", "x."},
};

class VtRepTest : public testing::TestWithParam<RepCase> {};

std::string FirstRow(HVPS hvps) {
  std::string s;
  for (const os::vio::Cell& cell : os::vio::spaceOf(hvps)->cells[0]) s += cell.ch < 0x80 ? static_cast<char>(cell.ch) : '#';
  return s.erase(s.find_last_not_of(' ') + 1);
}

TEST_P(VtRepTest, FeedReturnsAndShows) {
  static HVPS hvps = 0;
  if (hvps == 0) {
    ASSERT_EQ(0, VioCreatePS(&hvps, VT_ROWS, VT_COLS, 0, 1, 0));
  }
  VtStart(FALSE);
  _LINEINFO li{};
  li.cch = static_cast<USHORT>(std::strlen(GetParam().bytes));
  std::memcpy(li.szText, GetParam().bytes, li.cch);
  SHORT cBehind = 0;
  VtFeed(&li, &cBehind);  // the fault: this never returned
  VtDraw(0, VT_ROWS, 0, TRUE, hvps);
  EXPECT_EQ(GetParam().row, FirstRow(hvps));
}

INSTANTIATE_TEST_SUITE_P(Rep, VtRepTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RepCase>& info) { return std::string(info.param.name); });

}  // namespace
