// The port's input buffer: one device read per buffer-full.
#include "os/serial/inbuf.h"

#include <algorithm>
#include <cstring>

namespace os::serial {

long InputBuffer::read(const DeviceOps& ops, int fd, void* pv, std::size_t cb) {
  std::lock_guard<std::mutex> lock(lock_);
  if (iFirst_ == iEnd_) {
    // the device is non-blocking, so the lock is held only for the one read's copy
    const long n = ops.read(fd, ab_, kSize);
    if (n <= 0) return n;
    iFirst_ = 0;
    iEnd_ = static_cast<std::size_t>(n);
    fRefilled_ = true;
  }
  const std::size_t n = std::min(cb, iEnd_ - iFirst_);
  std::memcpy(pv, ab_ + iFirst_, n);
  iFirst_ += n;
  return static_cast<long>(n);
}

int InputBuffer::flush(const DeviceOps& ops, int fd) {
  std::lock_guard<std::mutex> lock(lock_);
  iFirst_ = iEnd_ = 0;
  return ops.flush(fd, Queue::Input);
}

void InputBuffer::clear() {
  std::lock_guard<std::mutex> lock(lock_);
  iFirst_ = iEnd_ = 0;
  fRefilled_ = true;
}

bool InputBuffer::takeRefilled() {
  std::lock_guard<std::mutex> lock(lock_);
  const bool f = fRefilled_;
  fRefilled_ = false;
  return f;
}

}  // namespace os::serial
