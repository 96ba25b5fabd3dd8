// The presentation space: scrolling, writing, the cursor, failures that change nothing, and the marks
// and counts by which the window learns what to repaint.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "os/vio/viospace.h"

using os::vio::Space;

namespace {

// Calls the Vio functions on a 25 by 80 presentation space and reads the results straight from the
// Space behind the handle: cells, cursor, origin, row marks and change count. The fixture gives
// each row its own letter, so the letters down a column tell where each row ended up. Scrolls and
// failing calls are tables run through parameterized tests. Marks and flags stay set in the Space
// until a test clears them, so they are cleared before the next call is measured.
constexpr BYTE kFill[2] = {'.', 0x1E};
// As bottom or right, the cases expect this to mean the last row or column. As a line count it
// exceeds any region's height, so the whole region is filled.
constexpr USHORT kLast = 0xFFFF;

class VioSpace : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VioCreatePS(&hvps, 25, 80, 0, 1, 0), 0);
    space = os::vio::spaceOf(hvps);
    ASSERT_NE(space, nullptr);
    // row r holds the letter 'A' + r in every column, so each row's origin is visible after a scroll
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) space->cells[r][c] = {static_cast<std::uint8_t>('A' + r), 0x07};
    // The loop wrote the cells directly, so the mask starts at zero and shows only the marks of
    // the calls under test. The change count is not reset, which is why tests compare it with an
    // earlier value.
    space->dirtyRows = 0;
  }
  void TearDown() override { VioDestroyPS(hvps); }
  // The letters of column c, top row first.
  std::string column(int c) const {
    std::string s;
    for (int r = 0; r < 25; ++r) s += static_cast<char>(space->cells[r][c].ch);
    return s;
  }
  HVPS hvps = 0;
  Space* space = nullptr;
};

// Column contents after SetUp: 25 letters, 'A' + 0 to 'A' + 24 = 'Y'. Columns outside a scrolled
// region must still read like this.
constexpr const char* kRowsAsIs = "ABCDEFGHIJKLMNOPQRSTUVWXY";

struct ScrollCase {
  const char* name;
  bool fDown;
  // Zero-based and inclusive, in the order in which the scroll calls take them.
  USHORT top, left, bottom, right, lines;
  const char* inside;   // the column letters inside the region's columns afterwards
  // Bit r stands for row r: rows 2 to 5 give 0x04 + 0x08 + 0x10 + 0x20 = 0x3C, and all 25 rows
  // give 0x1FFFFFF.
  std::uint32_t dirty;  // rows marked
};

// In RegionRowsUp, rows 2 to 5 hold CDEF. One line up drops C, moves DEF to rows 2 to 4 and opens
// row 5, giving "AB" + "DEF." + "GHI..."; the rows outside stay put.
const ScrollCase kScrollCases[] = {
    {"UpOneWhole", false, 0, 0, kLast, kLast, 1, "BCDEFGHIJKLMNOPQRSTUVWXY.", 0x1FFFFFF},
    {"UpThreeWhole", false, 0, 0, kLast, kLast, 3, "DEFGHIJKLMNOPQRSTUVWXY...", 0x1FFFFFF},
    {"DownTwoWhole", true, 0, 0, kLast, kLast, 2, "..ABCDEFGHIJKLMNOPQRSTUVW", 0x1FFFFFF},
    {"ZeroLinesChangesNothing", false, 0, 0, kLast, kLast, 0, kRowsAsIs, 0},
    {"ZeroLinesDownChangesNothing", true, 0, 0, kLast, kLast, 0, kRowsAsIs, 0},
    {"AllLinesFillsUp", false, 0, 0, kLast, kLast, kLast, ".........................", 0x1FFFFFF},
    {"AllLinesFillsDown", true, 0, 0, kLast, kLast, kLast, ".........................", 0x1FFFFFF},
    {"HeightFillsWhole", false, 0, 0, kLast, kLast, 25, ".........................", 0x1FFFFFF},
    {"MoreThanHeightFills", true, 0, 0, kLast, kLast, 30, ".........................", 0x1FFFFFF},
    {"RegionRowsUp", false, 2, 0, 5, 79, 1, "ABDEF.GHIJKLMNOPQRSTUVWXY", 0x3C},
    {"RegionRowsDownPastHeight", true, 2, 0, 5, 79, 10, "AB....GHIJKLMNOPQRSTUVWXY", 0x3C},
    {"LastRowByNumber", true, 20, 0, 24, 79, 1, "ABCDEFGHIJKLMNOPQRST.UVWX", 0x1F00000},
    {"ColumnBand", false, 0, 10, kLast, 19, 1, "BCDEFGHIJKLMNOPQRSTUVWXY.", 0x1FFFFFF},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the struct's raw bytes.
void PrintTo(const ScrollCase& k, std::ostream* os) { *os << k.name; }

class VioScroll : public VioSpace, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(VioScroll, MovesRowsAndFillsTheOpening) {
  const ScrollCase& k = GetParam();
  const auto call = k.fDown ? VioScrollDn : VioScrollUp;
  ASSERT_EQ(call(k.top, k.left, k.bottom, k.right, k.lines, kFill, hvps), 0);
  const int left = k.left;
  const int right = k.right == kLast ? 79 : k.right;
  for (int c = 0; c < 80; ++c) {
    const bool in = c >= left && c <= right;
    EXPECT_EQ(column(c), in ? k.inside : kRowsAsIs) << "column " << c;
  }
  // The mask knows rows but not columns, so ColumnBand expects all 25 bits although only columns
  // 10 to 19 moved.
  EXPECT_EQ(space->dirtyRows, k.dirty);
  // the opening gets the fill's attribute; a moved cell keeps its own
  for (int r = 0; r < 25; ++r)
    EXPECT_EQ(space->cells[r][left].attr, space->cells[r][left].ch == '.' ? 0x1E : 0x07) << "row " << r;
}

INSTANTIATE_TEST_SUITE_P(Cases, VioScroll, ::testing::ValuesIn(kScrollCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VioSpace, WriteGoesToCharactersOnlyAndIsCutAtTheRowEnd) {
  // An attribute other than the fixture's 0x07, so a write that reset attributes to the default
  // would show.
  space->cells[3][77].attr = 0x4F;
  // From column 77 only three of the five characters fit, in 77, 78 and 79. The cut is not an
  // error: the call still returns 0.
  ASSERT_EQ(VioWrtCharStr("HELLO", 5, 3, 77, hvps), 0);
  EXPECT_EQ(space->cells[3][76].ch, 'D');
  EXPECT_EQ(space->cells[3][77].ch, 'H');
  EXPECT_EQ(space->cells[3][78].ch, 'E');
  EXPECT_EQ(space->cells[3][79].ch, 'L');
  EXPECT_EQ(space->cells[3][77].attr, 0x4F);
  EXPECT_EQ(column(0), kRowsAsIs);  // nothing spilled into the next row
  EXPECT_EQ(space->cells[4][0].ch, 'E');
  EXPECT_EQ(space->dirtyRows, 1u << 3);
}

TEST_F(VioSpace, AnyByteValueIsStored) {
  // The NUL comes first on purpose: the length argument, not a terminator, decides how much is
  // written.
  const char bytes[3] = {'\0', '\x07', '\xFF'};
  ASSERT_EQ(VioWrtCharStr(bytes, 3, 0, 0, hvps), 0);
  EXPECT_EQ(space->cells[0][0].ch, 0x00);
  EXPECT_EQ(space->cells[0][1].ch, 0x07);
  EXPECT_EQ(space->cells[0][2].ch, 0xFF);
}

struct BadCall {
  const char* name;
  // The table's lambdas capture nothing, so they convert to this plain pointer. The handle is
  // passed in because the fixture creates the space only when the test runs.
  USHORT (*call)(HVPS);
};

// Each entry breaks one rule and keeps the other arguments valid. Limits are probed at the first
// bad value: row 25, column 80, origin column -1, and a top of 6 over a bottom of 5.
const BadCall kBadCalls[] = {
    {"WriteRowPastEnd", [](HVPS h) { return VioWrtCharStr("x", 1, 25, 0, h); }},
    {"WriteColumnPastEnd", [](HVPS h) { return VioWrtCharStr("x", 1, 0, 80, h); }},
    {"CursorRowPastEnd", [](HVPS h) { return VioSetCurPos(25, 0, h); }},
    {"CursorColumnPastEnd", [](HVPS h) { return VioSetCurPos(3, 80, h); }},
    {"ScrollTopPastEnd", [](HVPS h) { return VioScrollUp(25, 0, kLast, kLast, 1, kFill, h); }},
    {"ScrollBottomPastEnd", [](HVPS h) { return VioScrollUp(0, 0, 25, kLast, 1, kFill, h); }},
    {"ScrollRightPastEnd", [](HVPS h) { return VioScrollDn(0, 0, kLast, 80, 1, kFill, h); }},
    {"ScrollLeftPastEnd", [](HVPS h) { return VioScrollDn(0, 80, kLast, kLast, 1, kFill, h); }},
    {"ScrollTopBelowBottom", [](HVPS h) { return VioScrollUp(6, 0, 5, kLast, 1, kFill, h); }},
    {"OriginRowPastEnd", [](HVPS h) { return VioSetOrg(25, 0, h); }},
    {"OriginColumnNegative", [](HVPS h) { return VioSetOrg(0, -1, h); }},
    {"UnknownHandle", [](HVPS h) { return VioWrtCharStr("x", 1, 0, 0, static_cast<HVPS>(h + 1)); }},
};

void PrintTo(const BadCall& k, std::ostream* os) { *os << k.name; }

class VioBadCall : public VioSpace, public ::testing::WithParamInterface<BadCall> {};

TEST_P(VioBadCall, FailsAndChangesNothing) {
  // Gives the binding and the cursor values other than their initial ones, so a failing call that
  // reset them would be noticed. Both calls may leave marks, so the marks are cleared after them.
  VioAssociate(7, hvps);
  VioSetCurPos(2, 5, hvps);
  space->dirtyRows = 0;
  space->cursorMoved = false;
  space->fRedrawAll = false;
  Space before;
  // Copying raw bytes carries any padding along, which the memcmp below needs; a member-wise copy
  // could leave the padding different.
  std::memcpy(&before, space, sizeof before);
  EXPECT_NE(GetParam().call(hvps), 0);
  EXPECT_EQ(std::memcmp(&before, space, sizeof before), 0);
  EXPECT_EQ(space->cChanges, before.cChanges) << "a failed call is no change";
}

INSTANTIATE_TEST_SUITE_P(Cases, VioBadCall, ::testing::ValuesIn(kBadCalls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VioCreate, RefusesEveryOtherShapeAndStartsBlank) {
  // Each row departs from the accepted 25, 80, 0, 1 in one value.
  struct {
    SHORT depth, width, format, attrs;
  } const bad[] = {{24, 80, 0, 1}, {25, 81, 0, 1}, {25, 80, 1, 1}, {25, 80, 0, 2}};
  for (const auto& b : bad) {
    HVPS h = 0;
    EXPECT_NE(VioCreatePS(&h, b.depth, b.width, b.format, b.attrs, 0), 0) << b.depth << "x" << b.width;
  }
  HVPS h = 0;
  ASSERT_EQ(VioCreatePS(&h, 25, 80, 0, 1, 0), 0);
  const Space* s = os::vio::spaceOf(h);
  ASSERT_NE(s, nullptr);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      // ASSERT stops at the first wrong cell instead of reporting up to 2000 of them.
      ASSERT_EQ(s->cells[r][c].ch, 0x20);
      ASSERT_EQ(s->cells[r][c].attr, 0x07);
    }
  EXPECT_EQ(VioDestroyPS(h), 0);
  // The destroyed handle must no longer resolve, and destroying it again must fail. From here on s
  // must not be dereferenced.
  EXPECT_EQ(os::vio::spaceOf(h), nullptr);
  EXPECT_NE(VioDestroyPS(h), 0);
}

// What the view takes after each call: one change per call that changed the space, and whether the
// whole window is to be drawn again.
TEST_F(VioSpace, EachChangingCallCountsOnceAndSaysWhenTheWholeWindowIsRedrawn) {
  VioWrtCharStr("x", 1, 0, 0, hvps);
  EXPECT_EQ(space->dirtyRows, 1u) << "an unbound space marks its rows too";
  // The steps run in order on one space and build on each other: OriginAlreadyThere needs the
  // origin still at 0, 0, UnbindAgain needs the Unbind before it, and the checks after the loop
  // read what OriginMove and Unbind left.
  static const struct {
    const char* pszName;
    USHORT (*call)(HVPS);
    std::uint32_t cChanges;
    bool fRedrawAll;
  } aStep[] = {
      {"Bind", [](HVPS h) { return VioAssociate(7, h); }, 1, true},
      {"Scroll", [](HVPS h) { return VioScrollUp(0, 0, kLast, kLast, 3, kFill, h); }, 1, false},
      {"Write", [](HVPS h) { return VioWrtCharStr("abc", 3, 4, 0, h); }, 1, false},
      {"ScrollOfNoLines", [](HVPS h) { return VioScrollUp(0, 0, kLast, kLast, 0, kFill, h); }, 0, false},
      {"OriginAlreadyThere", [](HVPS h) { return VioSetOrg(0, 0, h); }, 0, false},
      {"OriginMove", [](HVPS h) { return VioSetOrg(0, 5, h); }, 1, true},  // every shown cell shifts
      {"Show", [](HVPS h) { return VioShowPS(25, 80, 0, h); }, 1, true},
      {"Unbind", [](HVPS h) { return VioAssociate(NULLHANDLE, h); }, 1, true},
      {"UnbindAgain", [](HVPS h) { return VioAssociate(NULLHANDLE, h); }, 0, false},
  };
  for (const auto& step : aStep) {
    const std::uint32_t cBefore = space->cChanges;
    // A step that changes nothing still succeeds; only the count tells it from one that did
    // something.
    EXPECT_EQ(step.call(hvps), 0) << step.pszName;
    EXPECT_EQ(space->cChanges - cBefore, step.cChanges) << step.pszName;
    EXPECT_EQ(space->fRedrawAll, step.fRedrawAll) << step.pszName;
    // A full redraw must also mark all 25 rows: (1u << 25) - 1 = 0x1FFFFFF. For the other steps
    // the mask is not checked here.
    if (step.fRedrawAll) {
      EXPECT_EQ(space->dirtyRows, (1u << 25) - 1) << step.pszName;
    }
    // Without this the flag set by Bind would still be up when Scroll is checked for false.
    space->fRedrawAll = false;  // taken, as the view takes it
    space->dirtyRows = 0;
  }
  EXPECT_EQ(space->originCol, 5);
  EXPECT_EQ(space->hdc, NULLHANDLE);
}

TEST_F(VioSpace, CursorMoveMarksTheRowsItLeavesAndEnters) {
  ASSERT_EQ(VioSetCurPos(7, 12, hvps), 0);
  EXPECT_EQ(space->cursorRow, 7);
  EXPECT_EQ(space->cursorCol, 12);
  EXPECT_TRUE(space->cursorMoved);
  // The cursor starts in row 0, so leaving it and entering row 7 gives 0x01 | 0x80 = 0x81.
  EXPECT_EQ(space->dirtyRows, (1u << 0) | (1u << 7));

  // Clears the traces of the move, so what follows belongs to VioSetCurType alone. A change of
  // type marks just the row where the cursor stands.
  space->dirtyRows = 0;
  space->cursorMoved = false;
  const VIOCURSORINFO hidden{0, 15, 0, 0xFFFF};
  ASSERT_EQ(VioSetCurType(&hidden, hvps), 0);
  EXPECT_EQ(space->cursor.attr, 0xFFFF);
  EXPECT_TRUE(space->cursorMoved);
  EXPECT_EQ(space->dirtyRows, 1u << 7);
}

}  // namespace
