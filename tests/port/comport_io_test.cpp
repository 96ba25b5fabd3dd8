// Reading, writing, break, flush, close and the error word, on a pseudo-terminal line.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "fake_device.h"
#include "os/serial/serial.h"
#include "port/comport.h"
#include "port_line.h"

namespace {

using Clock = std::chrono::steady_clock;
using ComIo = PortLine;

long msSince(Clock::time_point t0) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

std::string textOf(const _LINEINFO& li) { return std::string(li.szText, li.cch); }

TEST_F(ComIo, ReadWithNothingArrivingEndsEmptyAfterTheTimeOut) {
  FakeDevice& fake = useFakeDevice();
  fake.msWaitCap = 50;
  ASSERT_EQ(ComInit(settings()), NO_ERROR);
  _LINEINFO li{};
  li.cch = 7;
  EXPECT_EQ(ComRead(&li), NO_ERROR);
  EXPECT_EQ(li.cch, 0);
  // the largest read time-out, 65535 hundredths of a second, less what the read had used of it
  EXPECT_NEAR(fake.msLastReadWait, 655350, 100);
}

TEST_F(ComIo, ReadTakesAtMostOneLineInOrder) {
  ASSERT_EQ(ComInit(settings(0, 0)), NO_ERROR);
  std::string sent;
  for (int i = 0; i < 200; ++i) sent += static_cast<char>('!' + i % 90);
  ASSERT_TRUE(line.writeAndWait(sent));
  std::string got;
  for (USHORT cchExpected : {80, 80, 40}) {
    _LINEINFO li{};
    ASSERT_EQ(ComRead(&li), NO_ERROR);
    EXPECT_EQ(li.cch, cchExpected);
    got += textOf(li);
  }
  EXPECT_EQ(got, sent);
}

// What the driver holds is taken by one device read and handed out a line at a time; a flush and a
// new connection drop what was taken and not handed out.
TEST_F(ComIo, OneDeviceReadServesEveryLineOfWhatHasArrived) {
  FakeDevice& fake = useFakeDevice();
  ASSERT_EQ(ComInit(settings(0, 0)), NO_ERROR);
  std::string sent;
  for (int i = 0; i < 400; ++i) sent += static_cast<char>('!' + i % 90);
  ASSERT_TRUE(line.writeAndWait(sent));
  const int cReadsBefore = fake.cReads;
  const int cCounterCallsBefore = fake.cCounterCalls;
  std::string got;
  for (int i = 0; i < 5; ++i) {
    _LINEINFO li{};
    ASSERT_EQ(ComRead(&li), NO_ERROR);
    EXPECT_EQ(li.cch, 80);
    got += textOf(li);
  }
  EXPECT_EQ(got, sent);
  EXPECT_EQ(fake.cReads - cReadsBefore, 1);
  EXPECT_EQ(fake.cCounterCalls - cCounterCallsBefore, 1) << "one fetch of the error counters a device read";
}

// A device read that left the driver empty is followed by a wait, not by another read in vain, so a
// line whose blocks come further apart than the reads costs one device read a block. ComWaitInput takes
// the block into the port's buffer and leaves it whole for the next ComRead.
TEST_F(ComIo, BlockAfterAQuietSpellCostsOneDeviceRead) {
  FakeDevice& fake = useFakeDevice();
  ASSERT_EQ(ComInit(settings(0, 0)), NO_ERROR);
  ASSERT_TRUE(line.writeAndWait("abc"));
  _LINEINFO li{};
  ASSERT_EQ(ComRead(&li), NO_ERROR);
  ASSERT_EQ(textOf(li), "abc");
  for (const char* psz : {"defgh", "ij"}) {
    const int cReadsBefore = fake.cReads;
    std::atomic<USHORT> rcWait{0xFFFF};
    std::thread waiter([&] { rcWait = ComWaitInput(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the waiter waits by now, mostly
    ASSERT_TRUE(line.write(psz));
    waiter.join();
    EXPECT_EQ(rcWait, NO_ERROR);
    EXPECT_EQ(fake.cReads - cReadsBefore, 1) << "a device read in vain before the wait";
    li = _LINEINFO{};
    ASSERT_EQ(ComRead(&li), NO_ERROR);
    EXPECT_EQ(textOf(li), psz);
    EXPECT_EQ(fake.cReads - cReadsBefore, 1) << "ComRead read the device again";
  }
}

TEST_F(ComIo, FlushDropsBytesTakenFromTheDriverAndNotYetRead) {
  ASSERT_EQ(ComInit(settings(0, 0)), NO_ERROR);
  ASSERT_TRUE(line.writeAndWait(std::string(200, 'j')));
  _LINEINFO li{};
  ASSERT_EQ(ComRead(&li), NO_ERROR);
  ASSERT_EQ(li.cch, 80);
  ASSERT_EQ(line.pendingInput(), 0) << "the rest waits in the port's buffer";
  EXPECT_EQ(ComFlush(), NO_ERROR);
  ASSERT_TRUE(line.writeAndWait("ok"));
  ASSERT_EQ(ComRead(&li), NO_ERROR);
  EXPECT_EQ(textOf(li), "ok");
}

TEST_F(ComIo, NewConnectionReadsNothingTheLastOneTookFromTheDriver) {
  const _COM term = settings(0, 0);
  HFILE hf = 0;
  USHORT usAction = 0;
  char ach[80];
  USHORT cb = 0;
  const USHORT fsOpen = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
  const USHORT fsMode = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;
  ASSERT_EQ(DosOpen(term.szPort, &hf, &usAction, 0, 0, fsOpen, fsMode, 0), NO_ERROR);
  ASSERT_TRUE(line.writeAndWait(std::string(200, 'o')));
  ASSERT_EQ(DosRead(hf, ach, sizeof ach, &cb), NO_ERROR);
  ASSERT_EQ(cb, 80);
  ASSERT_EQ(DosClose(hf), NO_ERROR);  // no flush: the 120 bytes left stay in the closed port's buffer
  ASSERT_EQ(DosOpen(term.szPort, &hf, &usAction, 0, 0, fsOpen, fsMode, 0), NO_ERROR);
  ASSERT_TRUE(line.writeAndWait("new"));
  ASSERT_EQ(DosRead(hf, ach, sizeof ach, &cb), NO_ERROR);
  EXPECT_EQ(std::string(ach, cb), "new");
  EXPECT_EQ(DosClose(hf), NO_ERROR);
}

TEST_F(ComIo, BytesPassUnchangedBothWays) {
  ASSERT_EQ(ComInit(settings(0, 0)), NO_ERROR);
  // CR and LF untranslated, NUL, DEL, 0xFF, ^C (no signal), ^S/^Q (no flow control asked), an escape sequence
  const std::string bytes("a\r\nb\0\x7f\xff\x03\x13\x11\x1b[A", 13);
  ASSERT_TRUE(line.writeAndWait(bytes));
  _LINEINFO li{};
  ASSERT_EQ(ComRead(&li), NO_ERROR);
  EXPECT_EQ(textOf(li), bytes);
  for (char ch : bytes) ASSERT_EQ(ComWrite(ch), NO_ERROR);
  EXPECT_EQ(line.read(bytes.size(), 1000), bytes);
}

TEST_F(ComIo, BreakAndFlushSucceedAndFlushDiscardsInput) {
  ASSERT_EQ(ComInit(settings()), NO_ERROR);
  EXPECT_EQ(ComBreak(), NO_ERROR);
  EXPECT_EQ(ComUnbreak(), NO_ERROR);
  ASSERT_TRUE(line.writeAndWait("junk"));
  EXPECT_EQ(ComFlush(), NO_ERROR);
  EXPECT_EQ(line.pendingInput(), 0);
  ASSERT_TRUE(line.writeAndWait("ok"));
  _LINEINFO li{};
  ASSERT_EQ(ComRead(&li), NO_ERROR);
  EXPECT_EQ(textOf(li), "ok");
}

// Runs call on a thread, checks that it is still held after a while, closes the port and returns
// how long, in microseconds, the call took to come back; *prc is its status.
long releaseTimeOnClose(const std::function<USHORT()>& call, USHORT* prc) {
  std::atomic<bool> fDone{false};
  std::thread worker([&] {
    *prc = call();
    fDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(fDone) << "the call was not held";
  const auto t0 = Clock::now();
  ComClose();
  worker.join();
  return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count());
}

// The real tty waits underneath; the cap only turns a release that never comes into a failure, not a hang.
constexpr int kHangCapMs = 5000;

TEST_F(ComIo, CloseReleasesAReaderWaitingForItsFirstByte) {
  useFakeDevice().msWaitCap = kHangCapMs;
  ASSERT_EQ(ComInit(settings()), NO_ERROR);
  _LINEINFO li{};
  USHORT rc = NO_ERROR;
  const long us = releaseTimeOnClose([&] { return ComRead(&li); }, &rc);
  RecordProperty("release_us", static_cast<int>(us));
  EXPECT_LT(us, 1000000);
  EXPECT_NE(rc, NO_ERROR);
  EXPECT_EQ(li.cch, 0);
  // the reader's wait for the next block while its last one is used up
  ASSERT_EQ(ComInit(settings()), NO_ERROR);
  EXPECT_LT(releaseTimeOnClose(ComWaitInput, &rc), 1000000);
  EXPECT_NE(rc, NO_ERROR);
}

// A busy line (reads that bring bytes moments apart) is let run a little before the next device read,
// so that one read takes several of the far end's writes; Close Port ends that settle at once, and the
// read then fails as a read released by the close does.
TEST_F(ComIo, CloseEndsTheSettleOfABusyLine) {
  FakeDevice& fake = useFakeDevice();
  fake.msWaitCap = kHangCapMs;
  fake.msSettleHold = kHangCapMs;
  ASSERT_EQ(ComInit(settings(0, 0)), NO_ERROR);
  std::atomic<USHORT> rcLast{NO_ERROR};
  std::thread reader([&] {
    for (_LINEINFO li{}; rcLast == NO_ERROR; li = _LINEINFO{}) rcLast = ComRead(&li);
  });
  // a far end writing every half millisecond until the reader settles
  const auto t0 = Clock::now();
  while (!fake.fSettling && msSince(t0) < 20000) {
    ASSERT_TRUE(line.write("x"));
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_TRUE(fake.fSettling) << "the busy line never settled";
  EXPECT_TRUE(ComAwaitingDevice()) << "a settling reader waits for the device";
  const auto tClose = Clock::now();
  ComClose();
  reader.join();
  EXPECT_LT(msSince(tClose), 1000) << "the close waited for the settle";
  EXPECT_EQ(rcLast, ERROR_INTERRUPT);
}

// A line that hangs up during a busy line's settle, right behind bytes it still holds (a socket reset
// with data unread): the bytes that came are read before the hang-up is told.
TEST_F(ComIo, HangUpDuringTheSettleLosesNoBytes) {
  FakeDevice& fake = useFakeDevice();
  fake.msWaitCap = kHangCapMs;
  fake.rSettleHangUp = -EIO;
  ASSERT_EQ(ComInit(settings(0, 0)), NO_ERROR);
  std::mutex lockGot;
  std::string got;
  std::atomic<USHORT> rcLast{NO_ERROR};
  std::thread reader([&] {
    for (_LINEINFO li{}; rcLast == NO_ERROR; li = _LINEINFO{}) {
      rcLast = ComRead(&li);
      std::lock_guard<std::mutex> lock(lockGot);
      got += textOf(li);
    }
  });
  std::string sent;
  const auto t0 = Clock::now();
  while (fake.cSettles == 0 && msSince(t0) < 20000) {
    ASSERT_TRUE(line.write("x"));
    sent += 'x';
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_GT(fake.cSettles, 0) << "the busy line never settled";
  // what the settle's hang-up comes right behind
  ASSERT_TRUE(line.write("end"));
  sent += "end";
  const auto tSent = Clock::now();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(lockGot);
      if (got.size() >= sent.size() || rcLast != NO_ERROR || msSince(tSent) > kHangCapMs) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ComClose();
  reader.join();
  EXPECT_EQ(got, sent);
}

TEST_F(ComIo, CloseReleasesAWriterHeldByXoff) {
  useFakeDevice().msWaitCap = kHangCapMs;
  ASSERT_EQ(ComInit(settings(1, 0)), NO_ERROR);
  ASSERT_EQ(::write(line.master(), "\x13", 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the far end's XOFF reaches the line discipline
  USHORT rc = NO_ERROR;
  // the output buffer is empty, so only XOFF can hold the one byte
  const long us = releaseTimeOnClose([] { return ComWrite('x'); }, &rc);
  RecordProperty("release_us", static_cast<int>(us));
  EXPECT_LT(us, 1000000);
  EXPECT_NE(rc, NO_ERROR);
  EXPECT_EQ(line.read(1, 50), "") << "XOFF did not hold the output";
}

TEST_F(ComIo, DsrPacesOutputAndCloseReleasesAWriterItHolds) {
  FakeDevice& fake = useFakeDevice();
  fake.iDsr = 0;
  fake.msWaitCap = kHangCapMs;
  ASSERT_EQ(ComInit(settings(0, 1)), NO_ERROR);
  // taken before the raiser starts, so that its 100 ms all lie within what is measured however late
  // this thread runs again
  const auto t0 = Clock::now();
  std::thread raiser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fake.iDsr = 1;
  });
  EXPECT_EQ(ComWrite('d'), NO_ERROR);
  EXPECT_GE(msSince(t0), 100);
  raiser.join();
  EXPECT_EQ(line.read(1, 1000), "d");
  fake.iDsr = 0;
  USHORT rc = NO_ERROR;
  EXPECT_LT(releaseTimeOnClose([] { return ComWrite('e'); }, &rc), 1000000);
  EXPECT_NE(rc, NO_ERROR);
  EXPECT_EQ(line.read(1, 50), "");
}

TEST_F(ComIo, LineThatHangsUpFailsAtOnceAndIsReleasedOnClose) {
  ASSERT_EQ(ComInit(settings()), NO_ERROR);
  line.closeMaster();
  const int cFds = openDescriptors();
  const auto t0 = Clock::now();
  _LINEINFO li{};
  EXPECT_NE(ComRead(&li), NO_ERROR);
  EXPECT_NE(ComWrite('x'), NO_ERROR);
  EXPECT_LT(msSince(t0), 1000);
  ComClose();
  EXPECT_EQ(openDescriptors(), cFds - 2) << "the port and its wake-up descriptor";
  EXPECT_NE(ComRead(&li), NO_ERROR);
}

TEST_F(ComIo, CloseWhoseFlushFailsReturnsItsCodeAndStillLetsThePortGo) {
  static const struct {
    const char* pszName;
    int rFlush;
    USHORT rcClose;
  } aCase[] = {{"VanishedDevice", -EIO, ERROR_NOT_READY},
               {"RefusedFlush", -EINVAL, ERROR_INVALID_PARAMETER},
               {"UnknownFailure", -EFAULT, ERROR_GEN_FAILURE}};
  for (const auto& c : aCase) {
    FakeDevice& fake = useFakeDevice();
    fake.msWaitCap = kHangCapMs;
    const int cFds = openDescriptors();
    ASSERT_EQ(ComInit(settings()), NO_ERROR) << c.pszName;
    fake.rFlush = c.rFlush;
    // a reader waits for its first byte, as the port reader does at Close Port
    USHORT rcRead = NO_ERROR;
    std::thread reader([&] {
      _LINEINFO li{};
      rcRead = ComRead(&li);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto t0 = Clock::now();
    EXPECT_EQ(ComClose(), c.rcClose) << c.pszName;
    reader.join();
    EXPECT_LT(msSince(t0), 1000) << c.pszName << ": the waiting read was not released";
    EXPECT_NE(rcRead, NO_ERROR) << c.pszName;
    EXPECT_EQ(fake.cCloses, 1) << c.pszName;
    EXPECT_EQ(openDescriptors(), cFds) << c.pszName << ": the port and its wake-up descriptor";
    fake.rFlush = 0;
    const int cCalls = fake.cCalls;
    _LINEINFO li{};
    EXPECT_EQ(ComRead(&li), ERROR_INVALID_HANDLE) << c.pszName;
    EXPECT_EQ(ComClose(), ERROR_INVALID_HANDLE) << c.pszName;
    EXPECT_EQ(fake.cCalls, cCalls) << c.pszName << ": a closed port touches no device";
  }
}

TEST_F(ComIo, WithNoPortOpenEveryCallFailsAtOnceAndTouchesNoDevice) {
  FakeDevice& fake = useFakeDevice();
  fake.counts.parity = 0;
  // one connection first, so that "no port" also means "after a close"
  ASSERT_EQ(ComInit(settings()), NO_ERROR);
  ASSERT_EQ(ComClose(), NO_ERROR);
  const int cCalls = fake.cCalls;
  const USHORT usWord = ComError();
  _LINEINFO li{};
  const struct {
    const char* pszName;
    std::function<USHORT()> call;
  } aCall[] = {{"ComFlush", ComFlush},   {"ComRead", [&] { return ComRead(&li); }},
               {"ComWrite", [] { return ComWrite('x'); }},
               {"ComClose", ComClose},   {"ComBreak", ComBreak}, {"ComUnbreak", ComUnbreak}};
  for (const auto& c : aCall) {
    const auto t0 = Clock::now();
    EXPECT_NE(c.call(), NO_ERROR) << c.pszName;
    EXPECT_LT(msSince(t0), 200) << c.pszName;
  }
  EXPECT_EQ(fake.cCalls, cCalls);
  EXPECT_EQ(ComError(), usWord);
}

TEST_F(ComIo, LineErrorsSinceTheLastReadMakeTheWord) {
  FakeDevice& fake = useFakeDevice();
  ASSERT_EQ(ComInit(settings()), NO_ERROR);
  static const struct {
    const char* pszName;
    os::serial::Counters added;
    USHORT usWord;
  } aStep[] = {
      {"QueueOverrun", {1, 0, 0, 0}, 0x0001},  {"HardwareOverrun", {0, 1, 0, 0}, 0x0002},
      {"Parity", {0, 0, 3, 0}, 0x0004},        {"Framing", {0, 0, 0, 1}, 0x0008},
      {"ParityAndFraming", {0, 0, 1, 1}, 0x000C}, {"Burst", {40, 2, 17, 9}, 0x000F},
      {"QuietAfterBurst", {0, 0, 0, 0}, 0},
  };
  for (const auto& step : aStep) {
    {
      std::lock_guard<std::mutex> lock(fake.lock);
      fake.counts.bufOverrun += step.added.bufOverrun;
      fake.counts.overrun += step.added.overrun;
      fake.counts.parity += step.added.parity;
      fake.counts.frame += step.added.frame;
    }
    ASSERT_TRUE(line.writeAndWait("p"));
    _LINEINFO li{};
    EXPECT_EQ(ComRead(&li), step.usWord) << step.pszName;
    // the characters read with the error still stand
    EXPECT_EQ(textOf(li), "p") << step.pszName;
    EXPECT_EQ(ComError(), step.usWord) << step.pszName;
  }
}

TEST_F(ComIo, ErrorWordIsKeptByBreakAndClose) {
  FakeDevice& fake = useFakeDevice();
  ASSERT_EQ(ComInit(settings()), NO_ERROR);
  {
    std::lock_guard<std::mutex> lock(fake.lock);
    fake.counts.parity = 1;
  }
  ASSERT_TRUE(line.writeAndWait("q"));
  _LINEINFO li{};
  ASSERT_EQ(ComRead(&li), CE_RXPARITY);
  {
    std::lock_guard<std::mutex> lock(fake.lock);
    fake.counts.frame = 1;  // seen around the break: reported by the next read, not lost
  }
  EXPECT_EQ(ComBreak(), NO_ERROR);
  EXPECT_EQ(ComUnbreak(), NO_ERROR);
  EXPECT_EQ(ComError(), CE_RXPARITY);
  ASSERT_TRUE(line.writeAndWait("r"));
  EXPECT_EQ(ComRead(&li), CE_FRAME);
  EXPECT_EQ(ComClose(), NO_ERROR);
  EXPECT_EQ(ComError(), CE_FRAME);
}

TEST_F(ComIo, DeviceWithoutCountersIsAskedOnceOnly) {
  FakeDevice& fake = useFakeDevice();
  fake.rCounters = -ENOTTY;
  ASSERT_EQ(ComInit(settings()), NO_ERROR);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(line.writeAndWait("c"));
    _LINEINFO li{};
    EXPECT_EQ(ComRead(&li), NO_ERROR);
    EXPECT_EQ(li.cch, 1);
  }
  EXPECT_EQ(fake.cCounterCalls, 1);
}

}  // namespace
