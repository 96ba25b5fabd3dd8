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
// Combining marks: a base and its marks show in one cell, composed where Unicode has the character
// (NFC), else as a code whose text is the base with its marks; a mark takes no cell and moves no
// cursor, also at a line's start or after a cursor move, where that version put it in a cell over what
// the cell held, and after a character in the last column, where it moved the cursor to the next
// line for it; zero-width characters take none either. A mark may come in the block after its base's.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "extras/vt.h"
#include "os/vio/combined.h"
#include "os/vio/glyphset.h"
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

// A fresh emulator fed bytes in blocks cut at cuts (each of a line's width at most), and its page drawn
// into a space of the test's.
HVPS FedAndDrawn(const std::string& bytes, std::vector<std::size_t> cuts) {
  static HVPS hvps = 0;
  if (hvps == 0 && VioCreatePS(&hvps, VT_ROWS, VT_COLS, 0, 1, 0) != 0) return 0;
  VtStart(FALSE);
  cuts.push_back(bytes.size());
  std::size_t from = 0;
  for (const std::size_t end : cuts) {
    _LINEINFO li{};
    li.cch = static_cast<USHORT>(end - from);
    std::memcpy(li.szText, bytes.data() + from, li.cch);
    SHORT cBehind = 0;
    SHORT iFrom = 0;
    VtFeed(&li, &iFrom, SHRT_MAX, &cBehind);  // the fault: this never returned
    from = end;
  }
  VtDraw(0, VT_ROWS, 0, TRUE, hvps);
  return hvps;
}

TEST_P(VtFeedTest, FeedReturnsAndShows) {
  const HVPS hvps = FedAndDrawn(GetParam().bytes, GetParam().cuts);
  ASSERT_NE(0u, hvps);
  EXPECT_EQ(GetParam().row, FirstRow(hvps));
  std::string answers;
  VtKey(KC_KEYUP | KC_CHAR, 'a', 0, &answers);  // a key release sends nothing of its own
  EXPECT_EQ(GetParam().answers, answers);
}

INSTANTIATE_TEST_SUITE_P(Mended, VtFeedTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FeedCase>& info) { return std::string(info.param.name); });

// ---- combining marks ----

struct CombineCase {
  const char* name;
  std::string bytes;
  std::u32string row;  // the first row's cells, trailing blanks left out; a cell of several code points in []
  int col;             // the cursor's column after it, on the first row
  std::vector<std::size_t> cuts = {};  // where the bytes are cut into blocks (of a line's width) fed one by one
  friend void PrintTo(const CombineCase& c, std::ostream* os) { *os << c.name; }
};

const std::u32string k79Blanks(79, U' ');
const std::u32string k78Blanks(78, U' ');

const CombineCase kCombineCases[] = {
    {"AcuteComposes", "caf\x65\xcc\x81!", U"caf\u00e9!", 5},
    {"TwoMarksCompose", "Vie\xcc\xa3\xcc\x82t", U"Vi\u1ec7t", 4},
    {"MarksInTheOtherOrderCompose", "e\xcc\x82\xcc\xa3.", U"\u1ec7.", 2},
    {"NoPrecomposedForm", "x\xcc\x81y", U"[x\u0301]y", 2},
    {"ComposedAsFarAsUnicodeHasIt", "e\xcc\x81\xcc\x84.", U"[\u00e9\u0304].", 2},
    // libvterm's screen layer kept a base and five marks: so do the cells
    {"MoreMarksThanACellKeeps", "a\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85\xcc\x86\xcc\x87.",
     U"[\u00e1\u0302\u0303\u0304\u0305].", 2},
    {"WideBaseWithAMark", "\xe4\xb8\xad\xcc\x81x", U"[\u4e2d\u0301]x", 3},
    {"HangulJamoComposeToASyllable", "\xe1\x84\x80\xe1\x85\xa1!", U"\uac00!", 3},
    {"MarkFirstOnALine", "ab\r\xcc\x81", U"ab", 0},
    {"MarksAfterACursorMove", "abc\x1b[2G\xcc\x81\xcc\x81", U"abc", 1},
    {"MarkInTheNextBlock", "caf\x65\xcc\x81!", U"caf\u00e9!", 5, {4}},
    {"MarkSplitBetweenBlocks", "caf\x65\xcc\x81", U"caf\u00e9", 4, {5}},
    {"SecondMarkInTheNextBlock", "Vie\xcc\xa3\xcc\x82t", U"Vi\u1ec7t", 4, {5}},
    {"MarkAfterTheLastColumn", "\x1b[80Ge\xcc\x81", k79Blanks + U"\u00e9", 79},
    {"MarksAfterTheLastColumnInTheNextBlocks", "\x1b[80Ge\xcc\xa3\xcc\x82", k79Blanks + U"\u1ec7", 79, {6, 8}},
    {"MarkAfterTheLastColumnWithoutAutowrap", "\x1b[?7l\x1b[80Ge\xcc\x81", k79Blanks + U"\u00e9", 79},
    {"MarkAfterAWideCharacterAtTheLineEnd", "\x1b[79G\xe4\xb8\xad\xcc\x81", k78Blanks + U"[\u4e2d\u0301]", 78},
    {"ZeroWidthSpaceFirstOnALine", "ab\r\xe2\x80\x8b", U"ab", 0},
    {"VariationSelectorFirstOnALine", "ab\r\xef\xb8\x8f", U"ab", 0},
    {"ZeroWidthJoinerBetweenBaseAndMark", "e\xe2\x80\x8d\xcc\x81.", U"\u00e9.", 2},
    {"EmojiStyleAfterAMarkedBase", "e\xcc\x81\xef\xb8\x8f.", U"\u00e9.", 2},
};

class VtCombineTest : public testing::TestWithParam<CombineCase> {};

// The first row's cells as text, a cell of several code points in [], trailing blanks left out.
std::u32string CellTexts(HVPS hvps) {
  std::u32string s;
  for (const os::vio::Cell& cell : os::vio::spaceOf(hvps)->cells[0]) {
    const os::vio::GlyphSource src = os::vio::glyphSource(cell.ch);
    if (src.half == 2) continue;
    const std::u32string text = os::vio::combinedText(src.cp);
    s += text.size() == 1 ? text : U"[" + text + U"]";
  }
  return s.erase(s.find_last_not_of(U' ') + 1);
}

TEST_P(VtCombineTest, OneCellWithItsMarks) {
  const HVPS hvps = FedAndDrawn(GetParam().bytes, GetParam().cuts);
  ASSERT_NE(0u, hvps);
  EXPECT_EQ(GetParam().row, CellTexts(hvps));
  EXPECT_EQ(0, os::vio::spaceOf(hvps)->cursorRow);
  EXPECT_EQ(GetParam().col, os::vio::spaceOf(hvps)->cursorCol);
}

INSTANTIATE_TEST_SUITE_P(Marks, VtCombineTest, testing::ValuesIn(kCombineCases),
                         [](const testing::TestParamInfo<CombineCase>& info) { return std::string(info.param.name); });

}  // namespace
