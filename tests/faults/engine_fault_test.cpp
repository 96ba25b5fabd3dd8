// The engine on a line that misbehaves: for each fault the window gets its reports without its queue
// overflowing, no thread spins while the fault holds, Close Port comes back at once and leaves nothing
// behind, and the next Open Port works.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>

#include "os/dos/doscalls.h"
#include "os/serial/serial.h"
#include "tests/faults/memline.h"
#include "tests/threads/harness.h"
#include "threads/threads.h"

using harness::elapsedMs;
using memline::Fault;

namespace {

constexpr double kPromptMs = 200;  // Close Port must come back within this (a hang, not a speed test)
constexpr int kHoldMs = 2000;      // how long each fault holds while the CPU time is measured
constexpr double kIdleCpuMs = 200;
constexpr char chXoff = 0x13;

struct FaultCase {
  const char* pszName;
  Fault fault;       // the line's fault; Fault::None with fXoff: the real pseudo-terminal
  bool fXoff;        // the peer sends XOFF on the pseudo-terminal and never XON
  bool fHardware;    // hardware handshaking on
  const char* pszTyped;  // typed while the fault holds
  int cWriteReports;     // code-1 reports expected for it (one a connection, however many fail)
  bool fReadReports;     // code-2 reports expected while the fault holds
  USHORT usErrorBits;    // bits the code-2 reports must carry
  int msWriteTimeout;    // > 0: the line's writes give up after this long (else when the engine says)
};

const FaultCase kCases[] = {
    {"DeviceVanishes", Fault::Vanished, false, false, "abc", 1, true, 0, 0},
    {"OneBytePerSecond", Fault::SlowWrite, false, false, "abcdef", 0, false, 0, 0},
    {"XoffNeverReleased", Fault::None, true, false, "abc", 0, false, 0, 0},
    {"CtsNeverRaised", Fault::CtsHeld, false, true, "abc", 0, false, 0, 0},
    {"CtsHeldPastWriteTimeOut", Fault::CtsHeld, false, true, "abc", 1, false, 0, 50},
    {"ReadsOfZeroBytes", Fault::ReadEof, false, false, "", 0, true, 0, 0},
    {"ReadableButEmpty", Fault::ReadNothing, false, false, "", 0, false, 0, 0},
    {"BurstOfLineErrors", Fault::LineErrors, false, false, "", 0, true, CE_RXPARITY | CE_FRAME, 0},
};

class EngineFault : public testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    cFdsBefore_ = harness::openDescriptors();
    if (!GetParam().fXoff) memline::install();
  }
  void TearDown() override {
    ThdTerminate();
    memline::uninstall();
  }

  _COM settings() const {
    _COM com = line_.settings();
    com.fSoftware = GetParam().fXoff;
    com.fHardware = GetParam().fHardware;
    return com;
  }

  // What the far end of the line has received.
  std::string received() { return GetParam().fXoff ? line_.read(64, 0) : memline::takeWritten(); }

  support::ScratchDir dir_;
  support::PtyLine line_{harness::kPort};
  harness::Window window_;
  int cFdsBefore_ = 0;
};

TEST_P(EngineFault, ReportedWithoutSpinOrOverflowAndClosesPromptly) {
  const FaultCase& c = GetParam();
  window_.open(settings());
  ASSERT_EQ(ThdOpenError(), NO_ERROR);

  // the line works before the fault
  if (c.fXoff) {
    line_.write("before\r\n");
  } else {
    memline::feed("before\r\n");
  }
  ASSERT_TRUE(window_.pumpUntil([&] { return window_.lines().find("before\n") != std::string::npos; }, 2000));

  if (c.fXoff) {
    line_.write(std::string(1, chXoff));
    DosSleep(20);  // the pseudo-terminal's line discipline takes it in on a work queue
  } else {
    memline::setFault(c.fault);
    if (c.msWriteTimeout > 0) memline::setWriteTimeout(c.msWriteTimeout);
  }
  if (c.fault == Fault::LineErrors) {
    memline::setReadSizes({80});
    memline::feed(std::string(8000, 'e'));  // 100 reads, each with a parity and a framing error
  }
  const std::string sTyped = c.pszTyped;
  ASSERT_EQ(ThdPutString(sTyped.data(), static_cast<SHORT>(sTyped.size())), 0);

  const double msCpuStart = harness::processCpuMs();
  window_.pump(0);
  window_.pumpUntil([] { return false; }, kHoldMs);
  const double msCpu = harness::processCpuMs() - msCpuStart;
  EXPECT_LT(msCpu, kIdleCpuMs) << "a thread spins while the fault holds";

  const std::string sOut = received();
  if (c.fault == Fault::SlowWrite) {
    EXPECT_GE(sOut.size(), 1u) << "the slow line takes a byte a second";
    EXPECT_LE(sOut.size(), 3u);
    EXPECT_EQ(sOut, sTyped.substr(0, sOut.size()));
  } else {
    EXPECT_EQ(sOut, "") << "nothing can get through this fault";
  }
  EXPECT_EQ(window_.reports(THDMSG_WRITE), c.cWriteReports);
  EXPECT_EQ(window_.reports(THDMSG_READ) > 0, c.fReadReports);
  USHORT usBits = 0;
  for (USHORT us : window_.readErrors()) usBits |= us;
  EXPECT_EQ(usBits & c.usErrorBits, c.usErrorBits);
  EXPECT_EQ(window_.queue().refused(), 0u) << "the window's queue overflowed";
  if (c.fault == Fault::LineErrors) {
    EXPECT_EQ(window_.lines().find("ee"), std::string::npos) << "bytes of a read with a line error were shown";
  }

  const double msClose = elapsedMs(ThdTerminate);
  std::printf("[ measured ] %s: Close Port %.2f ms, CPU over %d ms %.1f ms, %d read reports\n", c.pszName,
              msClose, kHoldMs, msCpu, window_.reports(THDMSG_READ));
  EXPECT_LT(msClose, kPromptMs);
  EXPECT_EQ(DosThreadsOutstanding(), 0u);
  EXPECT_EQ(harness::openDescriptors(), cFdsBefore_) << "Close Port left a descriptor open";
  EXPECT_EQ(memline::openCount(), 0);

  // the next connection works both ways on a healthy line
  if (c.fXoff) {
    memline::install();
  } else {
    memline::setFault(Fault::None);
    memline::setReadSizes({});
    memline::setWriteTimeout(-1);
  }
  window_.open(line_.settings());
  ASSERT_EQ(ThdOpenError(), NO_ERROR);
  memline::feed("after\r\n");
  EXPECT_TRUE(window_.pumpUntil([&] { return window_.lines().find("after\n") != std::string::npos; }, 2000));
  ASSERT_EQ(ThdPutString("ok", 2), 0);
  std::string sAfter;
  window_.pumpUntil([&] { return (sAfter += memline::takeWritten()).size() >= 2; }, 2000);
  EXPECT_EQ(sAfter, "ok");
  EXPECT_LT(elapsedMs(ThdTerminate), kPromptMs);
}

// The engine on the in-memory line, the test thread as its window; the line goes back to the tty
// however the test ends.
class MemLineTest : public testing::Test {
 protected:
  void SetUp() override { memline::install(); }
  void TearDown() override {
    ThdTerminate();
    memline::uninstall();
  }

  support::ScratchDir dir;
  support::PtyLine line{harness::kPort};
  harness::Window window;
};
using UpdatePace = MemLineTest;
using BusyWindow = MemLineTest;
using LineErrors = MemLineTest;

using harness::NumberedLines;

// A line that hands over two bytes a read, one read right after the other: the window is asked to
// catch up at the update pace (one a millisecond, or sooner after four lines), not after every block,
// and the last line still comes without waiting for an idle pass of the screen writer.
TEST_F(UpdatePace, SmallBlocksShareUpdates) {
  window.open(line.settings());
  ASSERT_EQ(ThdOpenError(), NO_ERROR);
  constexpr int kLines = 40;
  std::string sSent, sLines;
  std::tie(sSent, sLines) = NumberedLines(kLines, "line %02d of the pace");  // not bound by name: clang 14 lambdas cannot capture a binding
  memline::setReadSizes({2});
  const auto t0 = std::chrono::steady_clock::now();
  memline::feed(sSent);
  EXPECT_TRUE(window.pumpUntil([&] { return window.lines() == sLines; }, 5000)) << window.lines();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  const long cBlocks = static_cast<long>(sSent.size() / 2);
  EXPECT_LE(window.updates(), ms + kLines / 4 + 2) << cBlocks << " blocks in " << ms << " ms";
  EXPECT_LT(elapsedMs(ThdTerminate), kPromptMs);
}

// A window that is busy drawing for a while between looks at its queue (here 2 ms) while a stream fills
// the ring in Page Mode: the update and overflow posts must not fill its queue, or a refused overflow
// report stalls reception.
TEST_F(BusyWindow, QueueNeverFillsWhileTheRingOverflows) {
  std::string sSent, sLines;
  std::tie(sSent, sLines) = NumberedLines(600, "L%03d");  // not bound by name: clang 14 lambdas cannot capture a binding
  window.fPaging = true;
  window.open(line.settings());
  ASSERT_EQ(ThdOpenError(), NO_ERROR);
  memline::setReadSizes({7});  // one line a read: an idle pass, and so an update post, after each
  memline::feed(sSent);
  const auto tEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (window.lines().size() < sLines.size() && std::chrono::steady_clock::now() < tEnd) {
    window.pump(0);
    DosSleep(2);
  }
  EXPECT_EQ(window.lines(), sLines);
  EXPECT_EQ(window.queue().refused(), 0u) << "the window's queue overflowed";
  EXPECT_LT(elapsedMs(ThdTerminate), kPromptMs);
}

// A line error costs the line nothing but the bytes of its read: the next read follows at once, and
// the reports of a long burst reach the window paced, with every bit, without filling its queue.
TEST_F(LineErrors, BurstIsReadThroughAtOnceAndReported) {
  window.open(line.settings());
  ASSERT_EQ(ThdOpenError(), NO_ERROR);
  memline::setFault(Fault::LineErrors);
  memline::setReadSizes({80});
  constexpr int kReads = 300;  // with a pause after each, 30 s
  memline::feed(std::string(80 * kReads, 'e'));
  EXPECT_TRUE(window.pumpUntil([] { return memline::drained(); }, 5000))
      << "the reader paused after line errors: " << memline::readCalls() << " reads";
  memline::setFault(Fault::None);
  memline::feed("after\r\n");
  EXPECT_TRUE(window.pumpUntil([&] { return window.lines().find("after\n") != std::string::npos; }, 2000));
  USHORT usBits = 0;
  for (USHORT us : window.readErrors()) usBits |= us;
  EXPECT_EQ(usBits, CE_RXPARITY | CE_FRAME);
  EXPECT_GE(window.reports(THDMSG_READ), 1);
  EXPECT_EQ(window.queue().refused(), 0u) << "the window's queue overflowed";
  EXPECT_EQ(window.lines().find("ee"), std::string::npos) << "bytes of a read with a line error were shown";
  EXPECT_LT(elapsedMs(ThdTerminate), kPromptMs);
}

// Two reads with line errors, one right after the other: the second's report waits for the pace, and
// must still reach the window once the line goes quiet, though the reader then waits in its read; and
// at Close Port right after them, as the connection ends: the next Open Port would zero the bits, and
// Errors! keeps the last report after Close Port.
struct HeldBitsCase {
  const char* pszName;
  bool fClosePort;  // Close Port right after the reads, else the line goes quiet
};

class HeldBits : public MemLineTest, public testing::WithParamInterface<HeldBitsCase> {};

TEST_P(HeldBits, ReachTheWindow) {
  window.open(line.settings());
  ASSERT_EQ(ThdOpenError(), NO_ERROR);
  memline::setReadSizes({80});
  memline::setFault(Fault::LineErrors);
  memline::feed(std::string(160, 'e'));
  ASSERT_TRUE(window.pumpUntil([] { return memline::drained(); }, 2000));
  if (GetParam().fClosePort) ThdTerminate();
  else memline::setFault(Fault::None);
  EXPECT_TRUE(window.pumpUntil([&] { return window.reports(THDMSG_READ) == 2; }, 1000))
      << window.reports(THDMSG_READ) << " read reports for two reads with errors";
  ASSERT_FALSE(window.readErrors().empty());
  EXPECT_EQ(window.readErrors().back(), CE_RXPARITY | CE_FRAME);
  EXPECT_LT(elapsedMs(ThdTerminate), kPromptMs);
}

INSTANTIATE_TEST_SUITE_P(LineErrors, HeldBits,
                         testing::Values(HeldBitsCase{"OnAQuietLine", false}, HeldBitsCase{"AtClosePort", true}),
                         [](const testing::TestParamInfo<HeldBitsCase>& info) { return info.param.pszName; });

INSTANTIATE_TEST_SUITE_P(Faults, EngineFault, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FaultCase>& info) { return info.param.pszName; });

}  // namespace
