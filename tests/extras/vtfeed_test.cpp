// What libvterm 0.1.4 mishandles, through the terminal emulation's feed, which must return and show
// what follows. REP (CSI Pn b) repeats the character before it, and one with nothing of width before
// it (at the start, after a reset, after a lone combining mark or a zero-width space) is left out,
// where that version would loop forever in the screen writer (or, after a reset, repeat a character
// from before it); so is one after a wide character, which that version wrote past the line's end.
// A CSI begun after an escape's intermediate (ESC ( [), as that version takes it, has its parameters
// past the 16th left out like any other, where it crashed. A C1 control written as a UTF-8 character
// shows as U+FFFD, where that version moved the cursor left of the line and an erase or an insert
// there crashed. A DECRQSS for a setting that version does not know is still answered as one it
// cannot report, where that version handed printf an int for a string (a crash under ASan); and one
// whose ST comes split between two blocks, or with a control between its two bytes, is answered,
// where that version lost it or read past it.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "extras/vt.h"
#include "os/vio/viospace.h"
#include "os/win/pmwin.h"

namespace {

struct FeedCase {
  const char* name;
  const char* bytes;
  const char* row;  // the first row, trailing blanks left out; '#' stands for any one glyph
  const char* answers = "";  // what the emulator answers to the far end
  std::vector<std::size_t> cuts = {};  // where the bytes are cut into blocks fed one by one
};

const FeedCase kCases[] = {
    {"RepeatsTheCharacterBefore", "x\x1b[3b.", "xxxx."},
    {"CountDefaultsToOne", "ab\x1b[b.", "abb."},
    {"RepeatsALineGlyph", "\xe2\x94\x80\x1b[2b.", "###."},
    {"NothingBeforeAtTheStart", "\x1b[3bok", "ok"},
    {"NothingBeforeAfterAReset", "x\x1b" "c\x1b[2bok", "ok"},
    {"LoneCombiningMarkBefore", "\xcc\x81\x1b[2bok", "ok"},
    {"ZeroWidthSpaceBefore", "\xe2\x80\x8b\x1b[2bok", "ok"},
    {"WideCharacterBeforeAtTheLastColumn", "\xe4\xb8\x80\x1b[80G\x1b[b\rok", "ok"},
    {"PrivateLeaderIsNoRep", "x\x1b[?2b.", "x."},
    {"CsiAfterAnIntermediate", "\x1b([31mok", "ok"},
    {"LongCsiAfterAnIntermediate", "\x1b([;;;;;;;;;;;;;;;;;;;;9zok", "ok"},
    {"C1ControlAsTextThenErase", "\xc2\x94\x1b[Kok", "#ok"},
    {"C1ControlAsTextInInsertMode", "\x1b[4h\xc2\x85xok", "#xok"},
    {"UnknownSettingQueried", "\x1bP$qzz\x1b\\ok", "ok", "\x1bP0$r\x1b\\"},
    {"KnownSettingStillAnswered", "\x1b[3;20r\x1bP$qr\x1b\\ok", "ok", "\x1bP1$r3;20r\x1b\\"},
    {"StSplitBetweenBlocks", "\x1b[3;20r\x1bP$qr\x1b\\ok", "ok", "\x1bP1$r3;20r\x1b\\", {13}},
    {"ControlBetweenTheStsBytes", "\x1b[3;20r\x1bP$qr\x1b\b\\ok", "ok", "\x1bP1$r3;20r\x1b\\"},
    {"StSplitAfterAStringSplit", "\x1b[3;20r\x1bP$qr\x1b\\ok", "ok", "\x1bP1$r3;20r\x1b\\", {11, 13}},
};

class VtFeedTest : public testing::TestWithParam<FeedCase> {};

std::string FirstRow(HVPS hvps) {
  std::string s;
  for (const os::vio::Cell& cell : os::vio::spaceOf(hvps)->cells[0]) s += cell.ch < 0x80 ? static_cast<char>(cell.ch) : '#';
  return s.erase(s.find_last_not_of(' ') + 1);
}

TEST_P(VtFeedTest, FeedReturnsAndShows) {
  static HVPS hvps = 0;
  if (hvps == 0) {
    ASSERT_EQ(0, VioCreatePS(&hvps, VT_ROWS, VT_COLS, 0, 1, 0));
  }
  VtStart(FALSE);
  const std::string bytes = GetParam().bytes;
  std::vector<std::size_t> ends = GetParam().cuts;
  ends.push_back(bytes.size());
  std::size_t from = 0;
  for (const std::size_t end : ends) {
    _LINEINFO li{};
    li.cch = static_cast<USHORT>(end - from);
    std::memcpy(li.szText, bytes.data() + from, li.cch);
    SHORT cBehind = 0;
    SHORT iFrom = 0;
    VtFeed(&li, &iFrom, SHRT_MAX, &cBehind);  // the fault: this never returned
    from = end;
  }
  VtDraw(0, VT_ROWS, 0, TRUE, hvps);
  EXPECT_EQ(GetParam().row, FirstRow(hvps));
  std::string answers;
  VtKey(KC_KEYUP | KC_CHAR, 'a', 0, &answers);  // a key release sends nothing of its own
  EXPECT_EQ(GetParam().answers, answers);
}

INSTANTIATE_TEST_SUITE_P(Mended, VtFeedTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FeedCase>& info) { return std::string(info.param.name); });

}  // namespace
