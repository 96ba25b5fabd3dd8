/*
 * Wraps the real tty's operations in a table of functions that count each call, then answer from a
 * knob or pass the call on to the tty. The functions carry no context argument, so they reach the
 * knobs through one file-wide pointer. A test calls useFakeDevice first, which resets the knobs
 * and installs the table, then sets knobs on the returned object while the code under test runs.
 * Counters and knobs are atomics; the two structs are guarded by the mutex.
 */
#include "fake_device.h"

#include <algorithm>
#include <poll.h>

#include "os/serial/inbuf.h"

using os::serial::Control;
using os::serial::Counters;
using os::serial::DeviceOps;
using os::serial::Queue;
using os::serial::ttyDevice;

namespace {

FakeDevice* gpFake = nullptr;

// Dereferences gpFake unchecked, so useFakeDevice must have run before any operation in the table
// is called.
FakeDevice& counted() {
  ++gpFake->cCalls;
  return *gpFake;
}

int fakeOpen(const char* path) { return counted(), ttyDevice().open(path); }
long fakeRead(int fd, void* pv, std::size_t cb) {
  ++counted().cReads;
  return ttyDevice().read(fd, pv, cb);
}
long fakeWrite(int fd, const void* pv, std::size_t cb) { return counted(), ttyDevice().write(fd, pv, cb); }

int fakeWait(int fd, int wakeFd, short events, int msTimeout) {
  FakeDevice& fake = counted();
  // Stored before any cap is applied, so a test sees the time-out that was asked for.
  if (events == POLLIN) fake.msLastReadWait = msTimeout;
  // the other waits for nothing (a pause before looking again) are kRecheckMs long
  if (events == 0 && msTimeout <= os::serial::InputBuffer::kSettleMs) {
    ++fake.cSettles;
    // The exchange clears the knob as it reads it, so one setting affects one settle only.
    if (const int rHangUp = fake.rSettleHangUp.exchange(0); rHangUp != 0) {
      const int r = ttyDevice().wait(fd, wakeFd, POLLIN, fake.msWaitCap);
      // Only a result of 1 is replaced by the error; a time-out or failure is returned unchanged.
      return r == 1 ? rHangUp : r;
    }
    if (fake.msSettleHold >= 0) msTimeout = fake.msSettleHold;
    fake.fSettling = true;
    const int r = ttyDevice().wait(fd, wakeFd, events, msTimeout);
    fake.fSettling = false;
    return r;
  }
  const int msCap = fake.msWaitCap;
  // A negative time-out would outlast any cap, so it becomes the cap: with a cap of 50, -1 and
  // 655000 both give 50, while 20 stays 20.
  if (msCap >= 0) msTimeout = msTimeout < 0 ? msCap : std::min(msTimeout, msCap);
  return ttyDevice().wait(fd, wakeFd, events, msTimeout);
}

int fakeSetRate(int fd, std::uint32_t ulBaud) {
  const int r = counted().rSetRate;
  return r != 0 ? r : ttyDevice().setRate(fd, ulBaud);
}

int fakeSetLine(int fd, int cDataBits, int iParity, int iStop) {
  FakeDevice& fake = counted();
  // Recorded before the tty answers, so refused values can be checked too.
  fake.aiLastLine[0] = cDataBits;
  fake.aiLastLine[1] = iParity;
  fake.aiLastLine[2] = iStop;
  return ttyDevice().setLine(fd, cDataBits, iParity, iStop);
}

int fakeSetControl(int fd, const Control& control) {
  FakeDevice& fake = counted();
  {
    std::lock_guard<std::mutex> lock(fake.lock);
    fake.control = control;
  }
  return ttyDevice().setControl(fd, control);
}

int fakeDsrOn(int fd) {
  const int iDsr = counted().iDsr;
  return iDsr >= 0 ? iDsr : ttyDevice().dsrOn(fd);
}

int fakeModemLines(int fd) {
  FakeDevice& fake = counted();
  ++fake.cModemCalls;
  const int iLines = fake.iModemLines;
  return iLines >= 0 ? iLines : ttyDevice().modemLines(fd);
}

int fakeCounters(int, Counters* pCounters) {
  FakeDevice& fake = counted();
  ++fake.cCounterCalls;
  if (fake.rCounters != 0) return fake.rCounters;
  std::lock_guard<std::mutex> lock(fake.lock);
  *pCounters = fake.counts;
  return 0;
}

int fakeSetBreak(int fd, bool fOn) { return counted(), ttyDevice().setBreak(fd, fOn); }

int fakeFlush(int fd, Queue queue) {
  const int r = counted().rFlush;
  return r != 0 ? r : ttyDevice().flush(fd, queue);
}

int fakeClose(int fd) {
  ++counted().cCloses;
  return ttyDevice().close(fd);
}

// Initialized by position: the order must match the members of DeviceOps.
const DeviceOps kFake{fakeOpen,  fakeRead,     fakeWrite,    fakeWait,  fakeSetRate, fakeSetLine, fakeSetControl,
                      fakeDsrOn, fakeCounters, fakeSetBreak, fakeFlush, fakeClose, fakeModemLines};

}  // namespace

FakeDevice& useFakeDevice() {
  static FakeDevice fake;
  fake.cCalls = 0;
  fake.cCounterCalls = 0;
  fake.cCloses = 0;
  fake.rSetRate = 0;
  fake.rFlush = 0;
  fake.rCounters = 0;
  fake.iDsr = -1;
  fake.iModemLines = -1;
  fake.cModemCalls = 0;
  fake.msWaitCap = -1;
  fake.msLastReadWait = 0;
  fake.cSettles = 0;
  fake.msSettleHold = -1;
  fake.rSettleHangUp = 0;
  for (auto& iLine : fake.aiLastLine) iLine = -1;
  {
    std::lock_guard<std::mutex> lock(fake.lock);
    fake.counts = Counters{};
    fake.control = Control{};
  }
  // Set before the table is installed, since the table's functions need it.
  gpFake = &fake;
  os::serial::setDevice(&kFake);
  return fake;
}
