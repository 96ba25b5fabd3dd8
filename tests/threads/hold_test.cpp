// The screen writer's hold on the in-memory line, the test thread as the window: a burst that the
// line hands over as fast as it is read is followed to its end with Page Mode off; a window that does
// not catch up within the bound still meets the paging rule and then the overflow report; Page Mode
// holds nothing back; Close Port ends a hold at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/dos/doscalls.h"
#include "ring/circleq.h"
#include "tests/faults/memline.h"
#include "tests/threads/harness.h"
#include "threads/threads.h"

using harness::elapsedMs;
using harness::NumberedLines;

namespace {

constexpr double kPromptMs = 200;  // Close Port must come back within this (a hang, not a speed test)
// A bound no scheduling stall reaches: a test of what a window that keeps up sees must not depend on
// how this machine runs the test's thread; a hold that is not ended by the catch-up or Close Port hangs
constexpr LONG kLongHoldMs = 60000;

class HoldTest : public testing::Test {
 protected:
  void SetUp() override {
    memline::install();
    window.fPagingRule = true;
  }
  void TearDown() override {
    ThdTerminate();
    memline::uninstall();
    if (lHoldMsBefore_ != 0) ThdSetHoldLimit(lHoldMsBefore_);
  }

  // Holds that no scheduling stall outlasts, for this test only.
  void HoldLong() { lHoldMsBefore_ = ThdSetHoldLimit(kLongHoldMs); }

  LONG lHoldMsBefore_ = 0;  // the bound before HoldLong, 0 when it was not called
  support::ScratchDir dir;
  support::PtyLine line{harness::kPort};
  harness::Window window;
};

struct BurstCase {
  const char* pszName;
  int cLines;
  const char* pszFormat;
  std::size_t cbRead;  // the largest read the line gives
};

const BurstCase kBursts[] = {
    {"NumbersAsSeqWritesThem", 3000, "%d", 80},
    {"TwoByteLinesFortyToABlock", 3000, "y", 80},
    {"LongLinesInSmallReads", 600, "%05d the rest of a long line, seventy characters or so, to the end", 7},
    // each device read holds many blocks of the read-ahead line, and the window is asked with a read's
    // last block: the reads between must still get the page followed
    {"NumbersInPageSizedReads", 3000, "%d", 4096},
    {"TwoByteLinesInPageSizedReads", 3000, "y", 4096},
};

void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.pszName; }

class BurstTest : public HoldTest, public testing::WithParamInterface<BurstCase> {};

// All of it is there at once, as when a program on a pseudo-terminal writes faster than the line is
// read: the window, catching up whenever it is asked, follows to the last line without Page Mode.
TEST_P(BurstTest, IsFollowedToItsEndWithoutPageMode) {
  const BurstCase& c = GetParam();
  HoldLong();
  const auto [sSent, sLines] = NumberedLines(c.cLines, c.pszFormat, "\n");
  window.open(line.settings());
  ASSERT_EQ(ThdOpenError(), NO_ERROR);
  memline::setReadSizes({c.cbRead});
  memline::feed(sSent);
  const std::string& sAll = sLines;  // clang 14 lambdas cannot capture a structured binding
  // a hang's bound, not a speed test: each of the long lines' 7-byte reads lets the busy line settle for
  // its 2 ms, so their 6 000 reads take 12 s, and longer on a loaded machine under a sanitizer
  EXPECT_TRUE(window.pumpUntil([&] { return window.lines().size() >= sAll.size(); }, kLongHoldMs));
  EXPECT_EQ(window.lines(), sLines);
  EXPECT_EQ(window.pageJumps(), 0) << "a catch-up found a page of lines past the page";
  EXPECT_FALSE(window.fPaging);
  EXPECT_EQ(window.reports(THDMSG_OVERFLOW), 0);
  // the screen ends on the last line: the newest (empty) line is on the page
  EXPECT_EQ(QueLinesPastPage(25), 0);
}

INSTANTIATE_TEST_SUITE_P(Bursts, BurstTest, testing::ValuesIn(kBursts),
                         [](const testing::TestParamInfo<BurstCase>& info) { return std::string(info.param.pszName); });

static bool RingFull() { return QueQuery(RING_LINES - 1) == QueLastLine(); }

// A window that does not catch up (here it takes nothing from its queue) holds the screen writer only
// for the bound: the ring fills, and when the window looks again its catch-up finds far more than a
// page, moves one page and turns Page Mode on, and the overflow report follows.
TEST_F(HoldTest, WindowHeldPastTheBoundGetsPageModeThenTheBox) {
  const auto [sSent, sLines] = NumberedLines(400, "L%03d", "\n");
  window.fAnswerOverflow = false;
  window.open(line.settings());
  ASSERT_EQ(ThdOpenError(), NO_ERROR);
  memline::feed(sSent);
  for (int i = 0; i < 500 && !RingFull(); ++i) DosSleep(10);
  ASSERT_TRUE(RingFull()) << "the screen writer did not go on after the bound: " << QueLinesPastPage(25)
                          << " lines past the page";
  const std::string& sAll = sLines;
  ASSERT_TRUE(window.pumpUntil([&] { return window.reports(THDMSG_OVERFLOW) == 1; }, 5000));
  EXPECT_EQ(window.pageJumps(), 1);
  EXPECT_TRUE(window.fPaging);
  // the window answers as the user's OK does; in Page Mode nothing is held back and nothing is lost
  window.answerOverflow();
  window.fAnswerOverflow = true;
  EXPECT_TRUE(window.pumpUntil([&] { return window.lines().size() >= sAll.size(); }, 10000));
  EXPECT_EQ(window.lines(), sLines);
}

// With Page Mode on nothing waits for the window: a window that takes nothing still gets the ring
// filled and the overflow report, long before a hold's bound.
TEST_F(HoldTest, PageModeHoldsNothingBack) {
  HoldLong();
  const auto [sSent, sLines] = NumberedLines(400, "L%03d", "\n");
  window.fPaging = true;
  window.open(line.settings());
  ASSERT_EQ(ThdOpenError(), NO_ERROR);
  memline::feed(sSent);
  for (int i = 0; i < 500 && !RingFull(); ++i) DosSleep(10);
  EXPECT_TRUE(RingFull()) << "the screen writer waited in Page Mode: " << QueLinesPastPage(25)
                          << " lines past the page";
  const std::string& sAll = sLines;
  EXPECT_TRUE(window.pumpUntil([&] { return window.lines().size() >= sAll.size(); }, 10000));
  EXPECT_EQ(window.lines(), sLines);
}

// Close Port while the screen writer waits for a window that never catches up.
TEST_F(HoldTest, ClosePortEndsAHoldAtOnce) {
  HoldLong();
  const auto [sSent, sLines] = NumberedLines(400, "L%03d", "\n");
  window.open(line.settings());
  ASSERT_EQ(ThdOpenError(), NO_ERROR);
  memline::feed(sSent);
  for (int i = 0; i < 500 && QueLinesPastPage(25) < 20; ++i) DosSleep(10);
  DosSleep(20);  // well into the hold
  ASSERT_EQ(QueLinesPastPage(25), 20) << "the screen writer did not hold 20 lines past the page";
  EXPECT_LT(elapsedMs(ThdTerminate), kPromptMs);
  EXPECT_EQ(DosThreadsOutstanding(), 0u);
}

}  // namespace
