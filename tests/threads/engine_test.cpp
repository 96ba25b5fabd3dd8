// The engine end to end on a pseudo-terminal: received bytes into the ring, typed bytes out, the
// overflow hand-shake, and connections that open and close without hangs, spins or leaks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "os/dos/doscalls.h"
#include "os/win/pmwin.h"
#include "ring/circleq.h"
#include "tests/threads/harness.h"
#include "threads/threads.h"

using namespace std::string_literals;
using harness::elapsedMs;

namespace {

constexpr double kPromptMs = 200;  // Close Port and Open Port must come back within this
constexpr int kSettleMs = 20;      // lets a worker reach the wait a case is about
constexpr CHAR chXon = 0x11;
constexpr CHAR chXoff = 0x13;

class EngineTest : public testing::Test {
 protected:
  void TearDown() override {
    ThdTerminate();
    // a screen writer left stalled on overflow is released and joined by the next connection
    window_.open(line_.settings());
    ThdTerminate();
    EXPECT_EQ(DosThreadsOutstanding(), 0u);
  }

  _COM softwareFlow() const {
    _COM com = line_.settings();
    com.fSoftware = TRUE;
    return com;
  }

  // Opens with XON/XOFF, holds the line with XOFF and has the port writer take '#' and wait in its write.
  void openHeld() {
    window_.open(softwareFlow());
    ASSERT_EQ(ThdOpenError(), 0);
    line_.write(std::string(1, chXoff));
    DosSleep(kSettleMs);
    ASSERT_EQ(ThdPutChar('#'), 0);
    DosSleep(kSettleMs);
    ASSERT_EQ(line_.read(1, 50), "") << "XOFF did not hold the line";
  }

  support::ScratchDir dir_;
  support::PtyLine line_{harness::kPort};
  harness::Window window_;
};

// Printable bytes in an order that no shift or repeat of a part of it reproduces.
std::string Pattern(std::size_t n) {
  std::string s;
  unsigned x = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s += static_cast<char>('!' + (x >> 16) % 94);
  }
  return s;
}

// Lines "L000".."Lnnn" as sent (CR LF) and as the ring holds them.
struct Numbered {
  std::string sSent;
  std::string sLines;
};
Numbered NumberedLines(int n) {
  Numbered lines;
  for (int i = 0; i < n; ++i) {
    char sz[8];
    std::snprintf(sz, sizeof sz, "L%03d", i);
    lines.sSent += sz + "\r\n"s;
    lines.sLines += sz + "\n"s;
  }
  return lines;
}

// ---- received bytes into the ring ----

struct RingCase {
  const char* pszName;
  USHORT fWrap;
  std::string sStream;
  std::string sImage;  // the ring from the top line: each complete line ends in '|'
};

const RingCase kRingCases[] = {
    {"CrLfThenMoreCompletesTheLine", TRUE, "ABC\r\nDEFGH\n", "ABC|DEFGH|"},
    {"LfCrEndsOnce", TRUE, "A\n\rB\n", "A|B|"},
    {"LfLfGivesEmptyLine", TRUE, "A\n\nB", "A||B"},
    {"TabBackspaceBelNulInOneLine", TRUE, "\tA\b\bB\a\0C\r"s, "       BC"},
    {"WrapOn85GivesFullLineAndRest", TRUE, std::string(85, 'a'), std::string(80, 'a') + "|aaaaa"},
    {"WrapOff85ThenLfLosesRest", FALSE, std::string(80, 'a') + "bcdef\n", std::string(80, 'a') + "|"},
    {"WrapOnExactly80ThenCrLf", TRUE, std::string(80, 'a') + "\r\n", std::string(80, 'a') + "|"},
};

void PrintTo(const RingCase& c, std::ostream* os) { *os << c.pszName; }

class RingTest : public EngineTest, public testing::WithParamInterface<RingCase> {};

// Every split of the stream into two reads must give the same ring.
TEST_P(RingTest, SameRingAtEverySplit) {
  const RingCase& c = GetParam();
  for (std::size_t k = 0; k <= c.sStream.size(); ++k) {
    SCOPED_TRACE("split at " + std::to_string(k));
    window_.open(line_.settings(c.fWrap));
    line_.write(c.sStream.substr(0, k));
    if (k > 0 && k < c.sStream.size()) DosSleep(2);  // two reads, not one
    line_.write(c.sStream.substr(k));
    window_.pumpUntil([&] { return harness::Window::ringImage() == c.sImage; }, 2000);
    EXPECT_EQ(harness::Window::ringImage(), c.sImage);
    ThdTerminate();
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, RingTest, testing::ValuesIn(kRingCases),
                         [](const testing::TestParamInfo<RingCase>& info) { return info.param.pszName; });

// ---- type-ahead ----

TEST_F(EngineTest, TypeAheadHolds2056InOrder) {
  openHeld();
  // the writer holds '#': the buffer itself takes 2056 more, the next waits 100 ms and fails
  const std::string sTyped = Pattern(TYPEAHEAD_SIZE + 1);
  std::size_t cStored = 0;
  SHORT rc = 0;
  double msLast = 0;
  while (rc == 0 && cStored < sTyped.size()) {
    msLast = elapsedMs([&] { rc = ThdPutChar(sTyped[cStored]); });
    if (rc == 0) ++cStored;
  }
  EXPECT_EQ(rc, ERROR_SEM_TIMEOUT);
  EXPECT_GE(msLast, 90.0);
  EXPECT_EQ(cStored, static_cast<std::size_t>(TYPEAHEAD_SIZE));
  line_.write(std::string(1, chXon));
  // in order, through place 2055 and round to place 0, and nothing after
  EXPECT_EQ(line_.read(cStored + 2, 500), "#" + sTyped.substr(0, cStored));
}

TEST_F(EngineTest, PutStringStopsAtFirstFailure) {
  openHeld();
  const std::string sFill = Pattern(TYPEAHEAD_SIZE - 1);
  for (char ch : sFill) ASSERT_EQ(ThdPutChar(ch), 0);
  EXPECT_EQ(ThdPutString("", 0), 0);
  // 'x' takes the last place, 'y' finds the buffer full, 'z' is not offered
  EXPECT_EQ(ThdPutString("xyz", 3), ERROR_SEM_TIMEOUT);
  line_.write(std::string(1, chXon));
  EXPECT_EQ(line_.read(sFill.size() + 4, 500), "#" + sFill + "x");
}

// ---- keys told ahead (ThdKeyComing) ----

TEST_F(EngineTest, KeyToldAheadGoesOutAndOneThatNeverComesCostsNoSpin) {
  window_.open(line_.settings());
  ASSERT_EQ(ThdOpenError(), 0);
  DosSleep(kSettleMs);  // the writer asleep on the empty buffer
  ThdKeyComing();
  ASSERT_EQ(ThdPutChar('k'), 0);
  EXPECT_EQ(line_.read(1, 500), "k");
  // presses that bring no character (Shift, an accelerator): the writer looks a moment, then sleeps
  const double msCpu = harness::processCpuMs();
  for (int i = 0; i < 5; ++i) {
    ThdKeyComing();
    DosSleep(100);
  }
  EXPECT_LT(harness::processCpuMs() - msCpu, 100.0);
  // and the next character still wakes it
  ASSERT_EQ(ThdPutChar('x'), 0);
  EXPECT_EQ(line_.read(1, 500), "x");
}

TEST_F(EngineTest, KeyToldAheadWhileAWriteIsHeldKeepsTheOrder) {
  openHeld();  // the writer holds '#' in its write
  ThdKeyComing();
  ASSERT_EQ(ThdPutString("ab", 2), 0);
  ThdKeyComing();
  line_.write(std::string(1, chXon));
  EXPECT_EQ(line_.read(3, 500), "#ab");
  ThdKeyComing();
  ASSERT_EQ(ThdPutChar('c'), 0);
  EXPECT_EQ(line_.read(1, 500), "c");
}

// ---- overflow hand-shake ----

// 149 lines fill the ring under a held page; one page forward makes room for 25 more.
constexpr int kOverflowLines = 170;

TEST_F(EngineTest, OverflowWithPageModeReportsOnceAndLosesNothing) {
  const Numbered lines = NumberedLines(kOverflowLines);
  window_.fPaging = true;
  window_.open(line_.settings());
  line_.write(lines.sSent);
  window_.pumpUntil([&] { return window_.lines().size() >= lines.sLines.size(); }, 5000);
  EXPECT_EQ(window_.lines(), lines.sLines);
  EXPECT_EQ(window_.reports(THDMSG_OVERFLOW), 1);
}

static bool RingFull() { return QueQuery(RING_LINES - 1) == QueLastLine(); }

TEST_F(EngineTest, RefusedOverflowReportIsPostedAgain) {
  const Numbered lines = NumberedLines(kOverflowLines);
  window_.fPaging = true;
  // the window is busy: its queue is full, and it takes nothing while the ring fills
  while (WinPostMsg(harness::Window::kHwnd, WM_NULL, MPVOID, MPVOID)) {
  }
  window_.open(line_.settings());
  line_.write(lines.sSent);
  for (int i = 0; i < 200 && !RingFull(); ++i) DosSleep(10);
  ASSERT_TRUE(RingFull());
  DosSleep(300);  // the overflow report is refused a few times meanwhile
  QMSG qmsg;
  ASSERT_TRUE(window_.queue().peek(qmsg));
  EXPECT_EQ(qmsg.msg, static_cast<ULONG>(WM_NULL));
  EXPECT_EQ(window_.queue().size(), static_cast<std::size_t>(CMSG_QUEUE_DEFAULT));
  window_.pumpUntil([&] { return window_.lines().size() >= lines.sLines.size(); }, 5000);
  EXPECT_EQ(window_.lines(), lines.sLines);
  EXPECT_EQ(window_.reports(THDMSG_OVERFLOW), 1);
}

TEST_F(EngineTest, CloseDuringOverflowStallEndsOnAnswer) {
  const Numbered lines = NumberedLines(kOverflowLines);
  const int cThreadsBefore = harness::runningThreads();
  window_.fPaging = true;
  window_.fAnswerOverflow = false;
  window_.open(line_.settings());
  line_.write(lines.sSent);
  ASSERT_TRUE(window_.pumpUntil([&] { return window_.reports(THDMSG_OVERFLOW) == 1; }, 5000));
  DosSleep(kSettleMs);  // the screen writer waits for the answer
  EXPECT_LT(elapsedMs(ThdTerminate), kPromptMs);
  // the window has not answered yet: only the screen writer is left, waiting for it
  EXPECT_EQ(DosThreadsOutstanding(), 1u);
  EXPECT_EQ(harness::runningThreads(), cThreadsBefore + 1);
  window_.answerOverflow();
  for (int i = 0; i < 20 && harness::runningThreads() > cThreadsBefore; ++i) DosSleep(10);
  EXPECT_EQ(harness::runningThreads(), cThreadsBefore);
  EXPECT_LT(elapsedMs([&] { window_.open(line_.settings()); }), kPromptMs);
}

TEST_F(EngineTest, OpenPortDuringUnansweredOverflowStallDoesNotHang) {
  const Numbered lines = NumberedLines(kOverflowLines);
  window_.fPaging = true;
  window_.fAnswerOverflow = false;
  window_.open(line_.settings());
  line_.write(lines.sSent);
  ASSERT_TRUE(window_.pumpUntil([&] { return window_.reports(THDMSG_OVERFLOW) == 1; }, 5000));
  DosSleep(kSettleMs);
  ThdTerminate();
  EXPECT_EQ(DosThreadsOutstanding(), 1u);
  // Close Port and Open Port came before the window took the report
  EXPECT_LT(elapsedMs([&] { window_.open(line_.settings()); }), kPromptMs);
  ThdTerminate();
  EXPECT_EQ(DosThreadsOutstanding(), 0u);
  // the answer to the old report, arriving late, does no harm
  ThdReset();
}

// ---- Close Port ----

TEST_F(EngineTest, ClosePortDuringReadReturnsPromptly) {
  window_.open(line_.settings());
  DosSleep(kSettleMs);
  EXPECT_LT(elapsedMs(ThdTerminate), kPromptMs);
  EXPECT_EQ(DosThreadsOutstanding(), 0u);
}

TEST_F(EngineTest, ClosePortDuringHeldWriteReturnsPromptly) {
  openHeld();
  EXPECT_LT(elapsedMs(ThdTerminate), kPromptMs);
  EXPECT_EQ(DosThreadsOutstanding(), 0u);
}

TEST_F(EngineTest, Close200TimesWithDataFlowingLeavesNothingBehind) {
  const int cFdsBefore = harness::openDescriptors();
  fcntl(line_.master(), F_SETFL, fcntl(line_.master(), F_GETFL) | O_NONBLOCK);
  std::atomic<bool> fStop{false};
  std::thread feeder([&] {
    const std::string sLine = "0123456789 the quick brown fox\r\n";
    char buf[256];
    while (!fStop) {
      pollfd pfd{line_.master(), POLLIN | POLLOUT, 0};
      if (poll(&pfd, 1, 10) <= 0) continue;
      if (pfd.revents & POLLIN) (void)!read(line_.master(), buf, sizeof buf);
      if (pfd.revents & POLLOUT) (void)!write(line_.master(), sLine.data(), sLine.size());
    }
  });
  double msWorst = 0;
  for (int i = 0; i < 200; ++i) {
    window_.open(line_.settings());
    ThdPutString("hi", 2);
    window_.pump(2);
    msWorst = std::max(msWorst, elapsedMs(ThdTerminate));
  }
  fStop = true;
  feeder.join();
  EXPECT_LT(msWorst, kPromptMs);
  window_.pump(0);
  window_.open(line_.settings());
  ThdTerminate();
  EXPECT_EQ(DosThreadsOutstanding(), 0u);
  EXPECT_EQ(harness::openDescriptors(), cFdsBefore);
  EXPECT_GT(window_.updates(), 0);
}

// ---- calls that Close Port releases ----

struct ReleasedCase {
  const char* pszName;
  bool fHeldWrite;  // the port writer is held in its write by XOFF, beside the reader in its read
};

const ReleasedCase kReleasedCases[] = {
    {"ReaderWaitingForData", false},
    {"WriterHeldByXoff", true},
};

void PrintTo(const ReleasedCase& c, std::ostream* os) { *os << c.pszName; }

class ReleasedCallTest : public EngineTest, public testing::WithParamInterface<ReleasedCase> {};

// The connection is ending: a call released for that is no failure, and a read report would overwrite
// the error word that Errors! shows.
TEST_P(ReleasedCallTest, ClosePortReportsNothing) {
  if (GetParam().fHeldWrite) {
    openHeld();
  } else {
    window_.open(line_.settings());
    ASSERT_EQ(ThdOpenError(), 0);
    DosSleep(kSettleMs);
  }
  ThdTerminate();
  window_.pumpUntil([] { return false; }, 100);
  EXPECT_EQ(window_.reports(THDMSG_READ), 0);
  EXPECT_EQ(window_.reports(THDMSG_WRITE), 0);
}

INSTANTIATE_TEST_SUITE_P(Close, ReleasedCallTest, testing::ValuesIn(kReleasedCases),
                         [](const testing::TestParamInfo<ReleasedCase>& info) { return info.param.pszName; });

// ---- a line that cannot be read ----

struct DeadLineCase {
  const char* pszName;
  bool fOpens;  // the port opens, then the device goes away
};

const DeadLineCase kDeadLineCases[] = {
    {"PortNotOpened", false},
    {"DeviceGone", true},
};

void PrintTo(const DeadLineCase& c, std::ostream* os) { *os << c.pszName; }

class DeadLineTest : public EngineTest, public testing::WithParamInterface<DeadLineCase> {};

TEST_P(DeadLineTest, ReportsWithoutSpinning) {
  const DeadLineCase& c = GetParam();
  _COM com = line_.settings();
  if (!c.fOpens) std::strcpy(com.szPort, "none");
  window_.open(com);
  EXPECT_EQ(ThdOpenError() == NO_ERROR, c.fOpens);
  if (c.fOpens) line_.closeMaster();
  const double msCpu = harness::processCpuMs();
  window_.pumpUntil([] { return false; }, 1000);
  EXPECT_LT(harness::processCpuMs() - msCpu, 100.0);
  EXPECT_EQ(window_.reports(THDMSG_OPEN), c.fOpens ? 0 : 1);
  // every failed read is reported, paced by the pause after it
  EXPECT_GE(window_.reports(THDMSG_READ), 3);
  EXPECT_LE(window_.reports(THDMSG_READ), 15);
  // characters that cannot be written are reported once a connection, however many fail
  EXPECT_EQ(ThdPutString("abc", 3), 0);
  window_.pumpUntil([&] { return window_.reports(THDMSG_WRITE) >= 1; }, 1000);
  EXPECT_EQ(ThdPutString("def", 3), 0);
  window_.pump(200);
  EXPECT_EQ(window_.reports(THDMSG_WRITE), 1);
  EXPECT_LT(elapsedMs(ThdTerminate), kPromptMs);
}

INSTANTIATE_TEST_SUITE_P(Lines, DeadLineTest, testing::ValuesIn(kDeadLineCases),
                         [](const testing::TestParamInfo<DeadLineCase>& info) { return info.param.pszName; });

}  // namespace
