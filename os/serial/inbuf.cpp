// The port's input buffer: one device read per buffer-full.
#include "os/serial/inbuf.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "os/serial/receivehook.h"

namespace os::serial {

namespace {
std::atomic<ReceiveHook> gpfnReceived{nullptr};  // set by an addition before a port opens
}  // namespace

void setReceiveHook(ReceiveHook pfn) { gpfnReceived = pfn; }

long InputBuffer::fillLocked(const DeviceOps& ops, int fd, bool fUnlessDrained) {
  if (iFirst_ == iEnd_) {
    if (fUnlessDrained && fDrained_) return -EAGAIN;
    // the device is non-blocking, so the lock is held only for the one read's copy
    const long n = ops.read(fd, ab_, kSize);
    fDrained_ = n != static_cast<long>(kSize);
    if (n <= 0) return n;
    iFirst_ = 0;
    iEnd_ = static_cast<std::size_t>(n);
    fRefilled_ = true;
    const auto now = std::chrono::steady_clock::now();
    gapRefill_ = now - tRefill_;
    fBusy_ = gapRefill_ < (fBusy_ ? std::chrono::steady_clock::duration(kBusyGap)
                                  : std::chrono::milliseconds(kSettleMs));
    tRefill_ = now;
    cbRefill_ = iEnd_;
    cLfRefill_ = static_cast<std::size_t>(std::count(ab_, ab_ + iEnd_, '\n'));
    if (const ReceiveHook pfn = gpfnReceived) pfn(reinterpret_cast<const char*>(ab_), iEnd_);
  }
  return static_cast<long>(iEnd_ - iFirst_);
}

long InputBuffer::fill(const DeviceOps& ops, int fd, bool fUnlessDrained) {
  std::lock_guard<std::mutex> lock(lock_);
  return fillLocked(ops, fd, fUnlessDrained);
}

long InputBuffer::read(const DeviceOps& ops, int fd, void* pv, std::size_t cb, bool fUnlessDrained) {
  std::lock_guard<std::mutex> lock(lock_);
  const long cbBuffered = fillLocked(ops, fd, fUnlessDrained);
  if (cbBuffered <= 0) return cbBuffered;
  // With 100 bytes buffered, two reads of 64 give 64 and then 36: a short count does not start
  // another device read.
  const std::size_t n = std::min(cb, static_cast<std::size_t>(cbBuffered));
  std::memcpy(pv, ab_ + iFirst_, n);
  iFirst_ += n;
  return static_cast<long>(n);
}

int InputBuffer::flush(const DeviceOps& ops, int fd) {
  std::lock_guard<std::mutex> lock(lock_);
  iFirst_ = iEnd_ = 0;
  fDrained_ = false;
  return ops.flush(fd, Queue::Input);
}

bool InputBuffer::holds() {
  std::lock_guard<std::mutex> lock(lock_);
  return iFirst_ != iEnd_;
}

void InputBuffer::clear() {
  std::lock_guard<std::mutex> lock(lock_);
  iFirst_ = iEnd_ = 0;
  fRefilled_ = true;
  fDrained_ = false;
  // the next connection's first read is timed from nothing: the last one's reads say nothing of its line
  tRefill_ = {};
  fBusy_ = false;
}

int InputBuffer::settleMs() {
  std::lock_guard<std::mutex> lock(lock_);
  // a line that has been quiet since is read as soon as its next byte comes
  if (!fBusy_ || iFirst_ != iEnd_ || !fDrained_ || std::chrono::steady_clock::now() - tRefill_ >= kBusyGap) return 0;
  // the rate of the last read: its bytes (and line feeds) over the time since the one before
  const auto usGap = std::chrono::duration_cast<std::chrono::microseconds>(gapRefill_).count();
  long long ms = std::min<long long>(kSettleMs, static_cast<long long>(kSettleBytes) * usGap / 1000 /
                                                    static_cast<long long>(cbRefill_));
  if (cLfRefill_ > 0)
    ms = std::min(ms, static_cast<long long>(kSettleLines) * usGap / 1000 / static_cast<long long>(cLfRefill_));
  return static_cast<int>(ms);
}

void InputBuffer::settledEmpty() {
  std::lock_guard<std::mutex> lock(lock_);
  fBusy_ = false;
}

bool InputBuffer::takeRefilled() {
  std::lock_guard<std::mutex> lock(lock_);
  const bool f = fRefilled_;
  fRefilled_ = false;
  return f;
}

}  // namespace os::serial
