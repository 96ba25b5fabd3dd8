// The page's view of the terminal emulation's scroll-back, through the real screen's catch-ups and
// pages with the emulator as its page source, fed as the screen writer feeds it: a view the scroll-back
// dropped the lines of stands at the oldest line kept, and pages on from there to the live screen; the
// alternate screen pushes nothing, so a frozen view over it stays where it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "extras/vt.h"
#include "os/vio/viospace.h"
#include "screen/avio.h"
#include "screen/aviostate.h"

namespace {

// One thing the far end, the user or the window does.
struct Step {
  enum Op {
    kFeed,       // the far end sends lines "first" to "last", each ended by CR LF
    kBytes,      // the far end sends bytes
    kPageMode,   // the user toggles Page Mode
    kUp,         // Page Up
    kDown,       // Page Down
    kCatchUp,    // the window catches up, as the screen writer asks it to
    kRedraw,     // Ctrl+L
    kShows,      // the window's rows show lines "first" to "last", then blank rows
    kDownToEnd,  // Page Down until the rows show lines "first" to "last": each page the 25 lines after
                 // the one before
  } op;
  int first = 0;
  int last = 0;
  int every = 0;  // kFeed: the window catches up after each `every` lines (0: not meanwhile)
  const char* bytes = "";
};

struct ViewCase {
  const char* name;
  std::vector<Step> steps;
};
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

// VT_SCROLLBACK lines kept and the 24 shown above the cursor's empty row: after line n the oldest line
// still kept is n - VT_SCROLLBACK - 23
constexpr int kKept = VT_SCROLLBACK + 23;

const ViewCase kCases[] = {
    {"PageModeHeldOverMoreThanTheScrollBackKeeps",
     {{Step::kFeed, 1, 30, 10},
      {Step::kPageMode},
      {Step::kFeed, 31, 10100},
      {Step::kCatchUp},
      {Step::kShows, 10100 - kKept, 10100 - kKept + 24},
      {Step::kDown},
      {Step::kShows, 10100 - kKept + 25, 10100 - kKept + 49}}},
    {"PageModeHeldWhileTheWindowCatchesUp",
     {{Step::kFeed, 1, 30, 10},
      {Step::kPageMode},
      {Step::kFeed, 31, 10200, 7},
      {Step::kCatchUp},
      {Step::kShows, 10200 - kKept, 10200 - kKept + 24},
      {Step::kDown},
      {Step::kShows, 10200 - kKept + 25, 10200 - kKept + 49}}},
    {"PagedUpThenABurstTurnsPageModeOnAtTheOldestKept",
     {{Step::kFeed, 1, 60, 10},
      {Step::kUp},
      {Step::kShows, 12, 36},
      {Step::kFeed, 61, 20000},
      {Step::kCatchUp},
      {Step::kShows, 20000 - kKept, 20000 - kKept + 24},
      {Step::kFeed, 20001, 20010},
      {Step::kCatchUp},
      {Step::kShows, 20010 - kKept, 20010 - kKept + 24}}},
    {"DownPagesThroughEveryKeptLineToTheLivePage",
     {{Step::kFeed, 1, 30, 10},
      {Step::kPageMode},
      {Step::kFeed, 31, 10300},
      {Step::kCatchUp},
      {Step::kShows, 10300 - kKept, 10300 - kKept + 24},
      {Step::kDownToEnd, 10300 - 23, 10300}}},
    {"ViewExactlyAtTheOldestKeptStaysThenFollowsTheDrop",
     {{Step::kFeed, 1, 30, 10},
      {Step::kShows, 7, 30},
      {Step::kPageMode},
      {Step::kFeed, 31, 7 + kKept},
      {Step::kCatchUp},
      {Step::kShows, 7, 31},
      {Step::kFeed, 8 + kKept, 10 + kKept},
      {Step::kCatchUp},
      {Step::kShows, 10, 34}}},
    {"UpAtTheOldestKeptMovesNothing",
     {{Step::kFeed, 1, 30, 10},
      {Step::kPageMode},
      {Step::kFeed, 31, 10100},
      {Step::kCatchUp},
      {Step::kUp},
      {Step::kShows, 10100 - kKept, 10100 - kKept + 24},
      {Step::kDown},
      {Step::kUp},
      {Step::kShows, 10100 - kKept, 10100 - kKept + 24}}},
    {"DownRightAfterTheDropStandsAtTheOldestKept",
     {{Step::kFeed, 1, 30, 10},
      {Step::kPageMode},
      {Step::kFeed, 31, 10100},
      {Step::kDown},
      {Step::kShows, 10100 - kKept, 10100 - kKept + 24}}},
    {"UpRightAfterTheDropStandsAtTheOldestKept",
     {{Step::kFeed, 1, 30, 10},
      {Step::kPageMode},
      {Step::kFeed, 31, 10100},
      {Step::kUp},
      {Step::kCatchUp},
      {Step::kShows, 10100 - kKept, 10100 - kKept + 24}}},
    {"RedrawRightAfterTheDropShowsTheOldestKept",
     {{Step::kFeed, 1, 30, 10},
      {Step::kPageMode},
      {Step::kFeed, 31, 10100},
      {Step::kRedraw},
      {Step::kShows, 10100 - kKept, 10100 - kKept + 24}}},
    {"AlternateScreenUnderAFrozenViewDropsNothing",
     {{Step::kFeed, 1, 60, 10},
      {Step::kUp},
      {Step::kPageMode},
      {Step::kBytes, 0, 0, 0, "\x1b[?1049h"},
      {Step::kFeed, 61, 20100},
      {Step::kCatchUp},
      {Step::kShows, 12, 36},
      {Step::kDown},
      {Step::kShows, 20100 - 23, 20100},
      {Step::kBytes, 0, 0, 0, "\x1b[?1049l"},
      {Step::kCatchUp},
      {Step::kShows, 37, 60}}},
};

class VtView : public testing::TestWithParam<ViewCase> {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, VioCreatePS(&hVPS, VT_ROWS, VT_COLS, 0, 1, 0));
    VioAssociate(1, hVPS);  // bound, as the screen's space always is
    cchPgHeight = VT_ROWS;
    cchPgWidth = VT_COLS;
    iTopLine = 0;
    iCurCol = 0;
    VtStart(FALSE);
    pAvioPageSource = &vtPageSource;
    Refresh(TRUE);
  }
  void TearDown() override {
    pAvioPageSource = nullptr;
    VioDestroyPS(hVPS);
  }
  // The bytes in blocks of a read's size, each taken whole as the screen writer takes it.
  static void Send(const std::string& bytes) {
    for (std::size_t from = 0; from < bytes.size(); from += LINE_WIDTH) {
      _LINEINFO li{};
      li.cch = static_cast<USHORT>(std::min<std::size_t>(LINE_WIDTH, bytes.size() - from));
      std::memcpy(li.szText, bytes.data() + from, li.cch);
      for (SHORT i = 0; i < static_cast<SHORT>(li.cch);) {
        SHORT cBehind = 0;
        VtFeed(&li, &i, SHRT_MAX, &cBehind);
      }
    }
  }
  void Feed(int first, int last, int every) {
    std::string bytes;
    for (int n = first; n <= last; ++n) {
      bytes += std::to_string(n) + "\r\n";
      if (every == 0 || (n - first + 1) % every != 0) continue;
      Send(bytes);
      bytes.clear();
      AvioUpdateLines(FALSE, &fPaging);
    }
    Send(bytes);
  }
  static std::string Row(int r) {
    std::string s;
    for (const os::vio::Cell& cell : os::vio::spaceOf(hVPS)->cells[r]) s += cell.ch < 0x80 ? static_cast<char>(cell.ch) : '#';
    return s.erase(s.find_last_not_of(' ') + 1);
  }
  // Every row, joined by '|'.
  static std::string Rows() {
    std::string s;
    for (int r = 0; r < VT_ROWS; ++r) s += (r ? "|" : "") + Row(r);
    return s;
  }
  // What the rows show when they hold lines first to last and blank rows after them.
  static std::string Lines(int first, int last) {
    std::string s;
    for (int r = 0; r < VT_ROWS; ++r) s += (r ? "|" : "") + (first + r <= last ? std::to_string(first + r) : "");
    return s;
  }
  USHORT fPaging = FALSE;
};

TEST_P(VtView, ShowsOnlyKeptLines) {
  int iStep = 0;
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE("step " + std::to_string(iStep++));
    switch (step.op) {
      case Step::kFeed: Feed(step.first, step.last, step.every); break;
      case Step::kBytes: Send(step.bytes); break;
      case Step::kPageMode: fPaging = !fPaging; break;
      case Step::kUp: AvioPageUp(); break;
      case Step::kDown: AvioUpdateLines(TRUE, &fPaging); break;
      case Step::kCatchUp: AvioUpdateLines(FALSE, &fPaging); break;
      case Step::kRedraw: AvioRedraw(); break;
      case Step::kShows: EXPECT_EQ(Lines(step.first, step.last), Rows()); break;
      case Step::kDownToEnd: {
        const int firstBefore = std::atoi(Row(0).c_str());
        for (int k = 1; k <= kKept / VT_ROWS + 2 && Rows() != Lines(step.first, step.last); ++k) {
          AvioUpdateLines(TRUE, &fPaging);
          const int expected = std::min(firstBefore + k * VT_ROWS, step.first);
          ASSERT_EQ(Lines(expected, std::min(expected + 24, step.last)), Rows()) << "page " << k;
        }
        EXPECT_EQ(Lines(step.first, step.last), Rows());
        break;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Frozen, VtView, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

}  // namespace
