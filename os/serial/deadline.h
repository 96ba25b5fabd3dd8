// A time limit for the waits in os/serial: what is left of it, in the milliseconds poll() takes.
// Owned by os/serial; each wait makes its own and reads it on its own thread.
#pragma once

#include <chrono>

namespace os::serial {

// Milliseconds left until ms from when it was made, never below 0; -1 throughout for a negative ms
// (no limit).
class Deadline {
 public:
  explicit Deadline(int ms) : fNone_(ms < 0), end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
  int msLeft() const {
    if (fNone_) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }

 private:
  bool fNone_;
  std::chrono::steady_clock::time_point end_;
};

}  // namespace os::serial
