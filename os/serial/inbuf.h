// The input buffer of an open port: one device read takes what the driver holds (up to 4 KiB), and
// reads of any size are then served from it, so that a fast line costs one system call per
// buffer-full rather than one per caller's block. Owned by os/serial; serial.cpp calls it from any
// thread (each call takes the buffer's own lock, never held while waiting for the device).
#pragma once

#include <cstddef>
#include <mutex>

#include "os/serial/serialdev.h"

namespace os::serial {

class InputBuffer {
 public:
  static constexpr std::size_t kSize = 4096;

  // Up to cb bytes: first what is buffered; only when nothing is, one device read refills the
  // buffer. Returns the count handed out, or what the device read returned when it brought nothing
  // (0: the device has gone; -EAGAIN: nothing has arrived; another -errno).
  // fUnlessDrained: when the last device read left the driver empty, -EAGAIN at once with no read,
  // since a line whose bytes come further apart than the reads would make one read in vain each time.
  long read(const DeviceOps& ops, int fd, void* pv, std::size_t cb, bool fUnlessDrained);
  // The count buffered; only when it is 0, one device read refills the buffer first (fUnlessDrained as
  // for read). Returns what that read returned when it brought nothing.
  long fill(const DeviceOps& ops, int fd, bool fUnlessDrained);
  // Flushes the device's input queue and drops what is buffered, as one step: no read in between
  // can keep bytes the flush was to discard. Returns what the device's flush returned.
  int flush(const DeviceOps& ops, int fd);
  // Drops what is buffered (a new connection starts empty).
  void clear();
  // Whether a device read has brought bytes since the last call: the line's error counters can have
  // moved only then, so a fetch of them before the next block can wait for it.
  bool takeRefilled();

 private:
  long fillLocked(const DeviceOps& ops, int fd, bool fUnlessDrained);

  std::mutex lock_;
  std::size_t iFirst_ = 0;  // guarded by lock_: the next byte to hand out
  std::size_t iEnd_ = 0;    // guarded by lock_: one past the last byte read
  bool fRefilled_ = true;   // guarded by lock_: a device read brought bytes since takeRefilled
  bool fDrained_ = false;   // guarded by lock_: the last device read took less than a buffer-full
  unsigned char ab_[kSize];
};

}  // namespace os::serial
