// Ring lines reaching the presentation space: the page following the newest line, Page Mode, paging
// both ways, lines redrawn when they change, the cursor, and what a catch-up costs in Vio changes.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "os/vio/viospace.h"
#include "ring/circleq.h"
#include "screen/avio.h"
#include "screen/aviostate.h"
#include "tests/support/lineinfo.h"

namespace {


void Store(const std::string& text, bool fComplete) {
  const _LINEINFO li = support::LineOf(text, fComplete);
  ASSERT_TRUE(QueInsertLine(&li));
}

// Stores complete lines L<first> .. L<first + n - 1>.
void StoreLines(int first, int n) {
  for (int i = first; i < first + n; ++i) Store("L" + std::to_string(i), true);
}

// Run once after the screen's next character write to the row it names, as the far end's next block
// would land between two rows of one catch-up (test thread only).
int giWrapRow = -1;
std::function<void()> gpfnBetweenRows;

}  // namespace

// The screen's character writes pass through here (the link wraps VioWrtCharStr): the real write, then
// the test's step, if its row was written.
extern "C" USHORT __real__Z13VioWrtCharStrPKctttt(PCCH pch, USHORT cb, USHORT usRow, USHORT usColumn, HVPS hvps);
extern "C" USHORT __wrap__Z13VioWrtCharStrPKctttt(PCCH pch, USHORT cb, USHORT usRow, USHORT usColumn, HVPS hvps) {
  const USHORT rc = __real__Z13VioWrtCharStrPKctttt(pch, cb, usRow, usColumn, hvps);
  if (usRow == giWrapRow && gpfnBetweenRows) {
    giWrapRow = -1;
    std::exchange(gpfnBetweenRows, nullptr)();
  }
  return rc;
}

namespace {

class AvioUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(VioCreatePS(&hVPS, 25, 80, 0, 1, 0), 0);
    space = os::vio::spaceOf(hVPS);
    VioAssociate(1, hVPS);  // bound, as the screen's space always is
    cchPgHeight = 25;
    cchPgWidth = 80;
    iTopLine = 0;
    iCurCol = 0;
    QueInit();
    Refresh(TRUE);  // every slot drawn once, whatever an earlier test left in its flags or scroll position
    changesBefore = space->cChanges;
  }
  void TearDown() override { VioDestroyPS(hVPS); }
  // Vio calls that changed the space since the last reset: what a catch-up cost in drawing.
  int Changes() const { return static_cast<int>(space->cChanges - changesBefore); }
  void ResetChanges() { changesBefore = space->cChanges; }
  // Row r's text without the trailing blanks.
  std::string Row(int r) const {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(space->cells[r][c].ch);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // True when rows first.. show L<line>, L<line + 1>, ... for count rows.
  ::testing::AssertionResult Shows(int first, int line, int count) const {
    for (int r = first; r < first + count; ++r)
      if (Row(r) != "L" + std::to_string(line + r - first))
        return ::testing::AssertionFailure() << "row " << r << " is \"" << Row(r) << "\"";
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult Blank(int first, int count) const {
    for (int r = first; r < first + count; ++r)
      if (!Row(r).empty()) return ::testing::AssertionFailure() << "row " << r << " is \"" << Row(r) << "\"";
    return ::testing::AssertionSuccess();
  }
  USHORT fPaging = FALSE;
  os::vio::Space* space = nullptr;
  std::uint32_t changesBefore = 0;
};

TEST_F(AvioUpdate, NewLinesAppearAndANothingNewCatchUpChangesNothing) {
  StoreLines(0, 3);
  EXPECT_TRUE(AvioUpdateLines(FALSE, &fPaging));
  EXPECT_TRUE(Shows(0, 0, 3));
  EXPECT_TRUE(Blank(3, 22));
  EXPECT_EQ(Changes(), 3);

  ResetChanges();
  AvioUpdateLines(FALSE, &fPaging);
  EXPECT_EQ(Changes(), 0) << "an idle catch-up must not touch the space";
}

TEST_F(AvioUpdate, TenLinesPastThePageMoveItTenWithOneScroll) {
  StoreLines(0, 25);
  AvioUpdateLines(FALSE, &fPaging);
  ResetChanges();
  StoreLines(25, 10);
  AvioUpdateLines(FALSE, &fPaging);
  EXPECT_TRUE(Shows(0, 10, 25));
  EXPECT_FALSE(fPaging);
  EXPECT_EQ(Changes(), 1 + 10) << "one scroll and the ten new rows";
}

TEST_F(AvioUpdate, ThirtyLinesMoveExactlyOnePageAndTurnPageModeOn) {
  StoreLines(0, 25);
  AvioUpdateLines(FALSE, &fPaging);
  StoreLines(25, 30);
  AvioUpdateLines(FALSE, &fPaging);
  EXPECT_TRUE(Shows(0, 25, 25));
  EXPECT_TRUE(fPaging);
  // the last five wait in the ring while Page Mode holds the page
  AvioUpdateLines(FALSE, &fPaging);
  EXPECT_TRUE(Shows(0, 25, 25));
}

TEST_F(AvioUpdate, PageModeHoldsThePageButDrawsChangesOnIt) {
  fPaging = TRUE;
  StoreLines(0, 24);
  Store("grow", false);
  AvioUpdateLines(FALSE, &fPaging);
  Store("growing", true);
  StoreLines(25, 3);  // past the page
  AvioUpdateLines(FALSE, &fPaging);
  EXPECT_TRUE(Shows(0, 0, 24));
  EXPECT_EQ(Row(24), "growing");
}

TEST_F(AvioUpdate, PageForwardBlanksTheRowsPastTheNewestLine) {
  fPaging = TRUE;
  StoreLines(0, 25);
  AvioUpdateLines(FALSE, &fPaging);
  StoreLines(25, 5);
  AvioUpdateLines(TRUE, &fPaging);
  EXPECT_TRUE(Shows(0, 25, 5));
  EXPECT_TRUE(Blank(5, 20));
  EXPECT_TRUE(fPaging);
}

TEST_F(AvioUpdate, PageForwardWithTheNewestLineOnThePageMovesNothing) {
  StoreLines(0, 7);
  AvioUpdateLines(FALSE, &fPaging);
  ResetChanges();
  AvioUpdateLines(TRUE, &fPaging);
  EXPECT_TRUE(Shows(0, 0, 7));
  EXPECT_FALSE(fPaging);
  EXPECT_EQ(Changes(), 0);
}

TEST_F(AvioUpdate, PageUpAndDownOverTheRing) {
  StoreLines(0, 25);
  AvioUpdateLines(FALSE, &fPaging);
  StoreLines(25, 25);
  AvioUpdateLines(FALSE, &fPaging);
  ASSERT_TRUE(Shows(0, 25, 25));

  AvioPageUp();
  EXPECT_TRUE(Shows(0, 0, 25));
  AvioPageUp();  // before the first line: the emptied slots of the ring
  EXPECT_TRUE(Blank(0, 25));

  AvioUpdateLines(TRUE, &fPaging);
  EXPECT_TRUE(Shows(0, 0, 25));
  AvioUpdateLines(TRUE, &fPaging);
  EXPECT_TRUE(Shows(0, 25, 25));
}

TEST_F(AvioUpdate, CursorStandsAfterTheIncompleteLine) {
  Store("first", true);
  Store("abc", false);
  AvioUpdateLines(FALSE, &fPaging);
  EXPECT_EQ(space->cursorRow, 1);
  EXPECT_EQ(space->cursorCol, 3);

  Store("abcdef", false);
  AvioUpdateLines(FALSE, &fPaging);
  EXPECT_EQ(Row(1), "abcdef");
  EXPECT_EQ(space->cursorCol, 6);

  Store("abcdef", true);  // ends the line; a fresh empty one follows
  Store("", false);
  ResetChanges();
  AvioUpdateLines(FALSE, &fPaging);
  EXPECT_EQ(space->cursorRow, 2);
  EXPECT_EQ(space->cursorCol, 0);
  EXPECT_TRUE(Blank(2, 1));
  EXPECT_EQ(Changes(), 2) << "row 1 rewritten, then only the cursor moved for the empty line";
}

TEST_F(AvioUpdate, OnlyTheWindowsRowsAreCaughtUp) {
  cchPgHeight = 10;
  StoreLines(0, 20);
  AvioUpdateLines(FALSE, &fPaging);
  EXPECT_TRUE(Shows(0, 0, 10));
  EXPECT_TRUE(Blank(10, 15));
}

// A line stored while the window draws it must end up drawn in its last form.
TEST_F(AvioUpdate, ALineThatChangesWhileDrawnIsDrawnAgain) {
  Store("", false);
  AvioUpdateLines(FALSE, &fPaging);
  std::atomic<bool> fDone{false};
  std::thread writer([&] {
    // every form 79 long, so that no form leaves characters of an earlier one behind
    for (int n = 0; n < 20000; ++n) Store(std::string(79, static_cast<char>('a' + n % 26)), false);
    fDone = true;
  });
  while (!fDone) AvioUpdateLines(FALSE, &fPaging);
  writer.join();
  AvioUpdateLines(FALSE, &fPaging);
  EXPECT_EQ(Row(0), std::string(79, static_cast<char>('a' + 19999 % 26)));
}

// A line drawn shorter than its row shows (characters taken back by backspace) leaves no old cells.
struct ShorterCase {
  const char* name;
  int cBefore;          // complete lines L0.. stored before the line
  const char* pszLong;  // the line as first drawn, still arriving
  const char* pszShort; // the same line after backspaces; complete lines are followed by an empty one
  bool fComplete;
  int iRow;             // the row that shows it in the end
};

void PrintTo(const ShorterCase& k, std::ostream* os) { *os << k.name; }

const ShorterCase kShorterCases[] = {
    {"BackspacesThenLineFeed", 0, "abcdef", "abc", true, 0},
    {"EveryCharacterTakenBack", 2, "abc", "", false, 2},
    {"OnARowThePageMovedUp", 24, "abcdef", "abc", true, 23},  // its row moved up with the page
};

class AvioShorterLine : public AvioUpdate, public ::testing::WithParamInterface<ShorterCase> {};

TEST_P(AvioShorterLine, BlanksTheCellsPastItsEnd) {
  const ShorterCase& k = GetParam();
  StoreLines(0, k.cBefore);
  Store(k.pszLong, false);
  AvioUpdateLines(FALSE, &fPaging);
  ASSERT_EQ(Row(k.cBefore), k.pszLong);
  Store(k.pszShort, k.fComplete);
  if (k.fComplete) Store("", false);
  AvioUpdateLines(FALSE, &fPaging);
  EXPECT_EQ(Row(k.iRow), k.pszShort);
}

INSTANTIATE_TEST_SUITE_P(Cases, AvioShorterLine, ::testing::ValuesIn(kShorterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines that arrive while one catch-up draws: the rows must show the ring as it stood at one moment,
// so a line's beginning never stands above a line that came after it.
struct ArrivalCase {
  const char* name;
  std::vector<std::pair<std::string, bool>> aStored;  // stored between the row of "00001:ab" and the next
  std::vector<std::string> asAfter;                   // rows 1.. once the next catch-up has drawn them
};

void PrintTo(const ArrivalCase& k, std::ostream* os) { *os << k.name; }

const ArrivalCase kArrivalCases[] = {
    {"LineEndsAndTheNextBegins", {{"00001:abcdef", true}, {"", false}, {"00002:gh", false}}, {"00001:abcdef", "00002:gh"}},
    {"SeveralLinesCome",
     {{"00001:abcdef", true}, {"", false}, {"00002:gh", true}, {"", false}, {"00003:ijk", false}},
     {"00001:abcdef", "00002:gh", "00003:ijk"}},
};

class AvioArrival : public AvioUpdate, public ::testing::WithParamInterface<ArrivalCase> {};

TEST_P(AvioArrival, RowsShowTheRingAtOneMoment) {
  const ArrivalCase& k = GetParam();
  Store("00000:line", true);
  Store("00001:ab", false);  // still arriving: the next block comes while the catch-up draws it
  giWrapRow = 1;
  gpfnBetweenRows = [&] {
    for (const auto& [text, fComplete] : k.aStored) Store(text, fComplete);
  };
  AvioUpdateLines(FALSE, &fPaging);
  ASSERT_EQ(gpfnBetweenRows, nullptr) << "the line's row was not written";
  // the moment before the block, or one after it: never the old beginning above a newer row
  const bool fBefore = Row(1) == "00001:ab" && Blank(2, 23);
  bool fAfter = true;
  for (std::size_t r = 0; r < k.asAfter.size(); ++r) fAfter = fAfter && Row(static_cast<int>(r) + 1) == k.asAfter[r];
  EXPECT_TRUE(fBefore || fAfter) << "row 1 \"" << Row(1) << "\", row 2 \"" << Row(2) << "\"";
  AvioUpdateLines(FALSE, &fPaging);
  for (std::size_t r = 0; r < k.asAfter.size(); ++r) EXPECT_EQ(Row(static_cast<int>(r) + 1), k.asAfter[r]);
}

INSTANTIATE_TEST_SUITE_P(Cases, AvioArrival, ::testing::ValuesIn(kArrivalCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ScrollCase {
  const char* name;
  USHORT usCommand;
  USHORT usPosition;
  bool fHorizontal;
  SHORT sStart;     // iTopLine or iCurCol before
  SHORT sExpected;  // after
};

void PrintTo(const ScrollCase& k, std::ostream* os) { *os << k.name; }

// A window of 10 rows and 30 columns: vertical positions 0 to 15, horizontal 0 to 50.
const ScrollCase kScrollCases[] = {
    {"LineUpAtTopStays", SB_LINEUP, 0, false, 0, 0},
    {"LineUp", SB_LINEUP, 0, false, 5, 4},
    {"LineDownAtBottomStays", SB_LINEDOWN, 0, false, 15, 15},
    {"LineDown", SB_LINEDOWN, 0, false, 3, 4},
    {"PageUpStopsAtTop", SB_PAGEUP, 0, false, 4, 0},
    {"PageUp", SB_PAGEUP, 0, false, 14, 4},
    {"PageDownStopsAtBottom", SB_PAGEDOWN, 0, false, 10, 15},
    {"PageDown", SB_PAGEDOWN, 0, false, 2, 12},
    {"SliderJumpPastTheWindowHeight", SB_SLIDERTRACK, 12, false, 0, 12},
    {"SliderBackUp", SB_SLIDERTRACK, 1, false, 9, 1},
    {"SliderReleaseChangesNothing", SB_SLIDERPOSITION, 9, false, 3, 3},
    {"EndScrollChangesNothing", SB_ENDSCROLL, 0, false, 3, 3},
    {"LineLeftAtStartStays", SB_LINELEFT, 0, true, 0, 0},
    {"LineRightAtEndStays", SB_LINERIGHT, 0, true, 50, 50},
    {"PageLeftStopsAtStart", SB_PAGELEFT, 0, true, 20, 0},
    {"PageRightStopsAtEnd", SB_PAGERIGHT, 0, true, 40, 50},
    {"PageRight", SB_PAGERIGHT, 0, true, 10, 40},
    {"SliderAcross", SB_SLIDERTRACK, 33, true, 0, 33},
};

class AvioScrollBars : public AvioUpdate, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(AvioScrollBars, ClampsAndShowsTheRowsOfThePosition) {
  const ScrollCase& k = GetParam();
  cchPgHeight = 10;
  cchMaxVert = 15;
  cchPgWidth = 30;
  cchMaxHorz = 50;
  StoreLines(0, 25);
  AvioUpdateLines(FALSE, &fPaging);
  (k.fHorizontal ? iCurCol : iTopLine) = k.sStart;
  Refresh(FALSE);
  ResetChanges();
  AvioScroll(k.usCommand, k.usPosition, k.fHorizontal);
  EXPECT_EQ(k.fHorizontal ? iCurCol : iTopLine, k.sExpected);
  EXPECT_EQ(space->originCol, iCurCol) << "horizontal scrolling is the origin alone";
  EXPECT_TRUE(Shows(0, iTopLine, cchPgHeight));
  if (k.sExpected == k.sStart) {
    EXPECT_EQ(Changes(), 0) << "a scroll that moves nothing draws nothing";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AvioScrollBars, ::testing::ValuesIn(kScrollCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
