// The input buffer of an open port: one device read takes what the driver holds (up to 4 KiB), and
// reads of any size are then served from it, so that a fast line costs one system call per
// buffer-full rather than one per caller's block. Owned by os/serial; serial.cpp calls it from any
// thread (each call takes the buffer's own lock, never held while waiting for the device).
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>

#include "os/serial/serialdev.h"

namespace os::serial {

class InputBuffer {
 public:
  static constexpr std::size_t kSize = 4096;
  // How long a reader lets a busy line run before its next device read: a far end that writes every
  // 100 us or every 1 ms (a UART, a USB adapter's frames) would otherwise cost a wake-up of the reader
  // and of everything behind it per write; let run this long, one read takes several writes' bytes.
  // A USB serial adapter batches the same way (its latency timer: 1 to 16 ms). Well inside a frame of
  // the display (16 ms), and the first byte after a quiet spell is read at once.
  static constexpr int kSettleMs = 2;
  // A line is busy while its reads bring bytes less than kSettleMs apart; once busy, it stays so while
  // they come less than this apart (a settle itself spaces them kSettleMs and a wake-up).
  static constexpr auto kBusyGap = std::chrono::milliseconds(kSettleMs * 3 / 2);
  // A settle never lets more than this pile up in the driver at the line's rate: half a tty's own 4 KiB.
  static constexpr std::size_t kSettleBytes = 2048;
  // Nor more line feeds than this: the screen writer waits for the window once it is 20 lines ahead,
  // and a read that brings that many at once makes every read wait (short lines at a fast rate).
  static constexpr std::size_t kSettleLines = 12;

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
  // Whether bytes are buffered, not handed out yet.
  bool holds();
  // Drops what is buffered (a new connection starts empty).
  void clear();
  // Whether a device read has brought bytes since the last call: the line's error counters can have
  // moved only then, so a fetch of them before the next block can wait for it.
  bool takeRefilled();
  // How long, in ms, to let the line run before the next device read (0: read at once): kSettleMs
  // while the line is busy, less when its rate would bring kSettleBytes or kSettleLines sooner.
  int settleMs();
  // A settle brought nothing: the line is quiet, and its next byte is read as soon as it comes.
  void settledEmpty();

 private:
  long fillLocked(const DeviceOps& ops, int fd, bool fUnlessDrained);

  std::mutex lock_;
  std::size_t iFirst_ = 0;  // guarded by lock_: the next byte to hand out
  std::size_t iEnd_ = 0;    // guarded by lock_: one past the last byte read
  bool fRefilled_ = true;   // guarded by lock_: a device read brought bytes since takeRefilled
  bool fDrained_ = false;   // guarded by lock_: the last device read took less than a buffer-full
  // guarded by lock_: when the last device read that brought bytes came, how many it brought, how long
  // after the one before, and whether the line counts as busy
  std::chrono::steady_clock::time_point tRefill_{};
  std::size_t cbRefill_ = 0;
  std::size_t cLfRefill_ = 0;  // its line feeds
  std::chrono::steady_clock::duration gapRefill_{};
  bool fBusy_ = false;
  unsigned char ab_[kSize];
};

}  // namespace os::serial
