// The far end of a test's line: what it receives, read on a thread of its own while the window thread
// pumps (a pseudo-terminal holds only a few kilobytes), each byte with the time it came. One reader.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace shelltest {

class FarEnd {
 public:
  using Clock = std::chrono::steady_clock;
  // Reads fd until cb bytes came or stop() is called.
  FarEnd(int fd, std::size_t cb) : thread_([this, fd, cb] { run(fd, cb); }) {}
  ~FarEnd() { stop(); }
  FarEnd(const FarEnd&) = delete;
  FarEnd& operator=(const FarEnd&) = delete;

  bool done() const { return fDone_; }
  // Ends the reading; what was received.
  const std::string& stop() {
    fStop_ = true;
    if (thread_.joinable()) thread_.join();
    return bytes_;
  }
  // Once stopped: when each byte came.
  const std::vector<Clock::time_point>& when() const { return when_; }

 private:
  void run(int fd, std::size_t cb) {
    while (!fStop_ && bytes_.size() < cb) {
      pollfd pfd{fd, POLLIN, 0};
      if (::poll(&pfd, 1, 20) <= 0) continue;
      char buf[65536];
      const ssize_t n = ::read(fd, buf, std::min(sizeof buf, cb - bytes_.size()));
      if (n <= 0) continue;
      bytes_.append(buf, static_cast<std::size_t>(n));
      when_.insert(when_.end(), static_cast<std::size_t>(n), Clock::now());
    }
    fDone_ = true;
  }
  std::string bytes_;
  std::vector<Clock::time_point> when_;
  std::atomic<bool> fStop_{false};
  std::atomic<bool> fDone_{false};
  std::thread thread_;
};

}  // namespace shelltest
