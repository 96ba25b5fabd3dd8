// What the engine's tests and benchmarks stand on: the test thread acting as the client window (its
// posted-message queue, the ring follower, the report answers), beside the shared test line.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/win/msgqueue.h"
#include "port/comdef.h"
#include "tests/support/procinfo.h"
#include "tests/support/ptyline.h"
#include "tests/support/scratchdir.h"

namespace harness {

// The engine's line: a pseudo-terminal linked as "tpty" in the scratch directory made before it.
inline constexpr const char* kPort = "tpty";

using support::openDescriptors;
using support::processCpuMs;
using support::runningThreads;

// The client window as the engine sees it: a bound queue of the default size, drained by pump().
class Window {
 public:
  static constexpr HWND kHwnd = 0x1234;
  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Page Mode: updates do not move the head.
  bool fPaging = false;
  // Whether a catch-up that moves a whole page turns Page Mode on, as the client window does.
  bool fPagingRule = false;
  // Whether an overflow report is answered at once (page forward, ThdReset) or left for the test.
  bool fAnswerOverflow = true;

  // Open Port as the window does it: the ring emptied, then ThdInitialize.
  void open(const _COM& com);
  // Waits up to msTimeout for messages, then handles all that wait.
  void pump(int msTimeout);
  // Pumps until pred() holds or msTimeout passes; returns pred().
  template <typename Pred>
  bool pumpUntil(Pred pred, int msTimeout);
  // The window's answer to an overflow report: page forward, then release the screen writer.
  void answerOverflow();

  // Reports taken so far, by code.
  int reports(USHORT usCode) const { return usCode < 4 ? acReports_[usCode] : 0; }
  // Values of the code-2 reports, in order.
  const std::vector<USHORT>& readErrors() const { return ausReadErrors_; }
  int updates() const { return cUpdates_; }
  // Catch-ups that moved a whole page and so turned Page Mode on (with fPagingRule).
  int pageJumps() const { return cPageJumps_; }
  // Text of every complete ring line seen, each followed by '\n'.
  const std::string& lines() const { return sLines_; }
  // The ring from the page's top to the newest line: text, and '|' ending each complete line.
  static std::string ringImage();

  os::PostQueue& queue() { return queue_; }

 private:
  void handle(const QMSG& qmsg);
  void follow();
  void moveHead(SHORT n);

  os::PostQueue queue_;
  std::mutex lock_;
  std::condition_variable cv_;
  bool fWoken_ = false;  // guarded by lock_
  int acReports_[4] = {};
  std::vector<USHORT> ausReadErrors_;
  int cUpdates_ = 0;
  int cPageJumps_ = 0;
  std::string sLines_;
  SHORT iNext_ = 0;  // view line of the next ring line not yet collected
};

template <typename Pred>
bool Window::pumpUntil(Pred pred, int msTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(msTimeout);
  while (!pred()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return pred();
    pump(static_cast<int>(std::min<long long>(left.count(), 20)));
  }
  return true;
}

// A benchmark's size argument: a count of bytes, or with a suffix K or M of KiB or MiB.
std::size_t parseSize(const char* psz);

// n lines made by pszFormat from their numbers: as the far end sends them, each ended by pszEnd, and as
// the window collects them, each ended by a line feed.
std::pair<std::string, std::string> NumberedLines(int n, const char* pszFormat, const char* pszEnd = "\r\n");

// Milliseconds that f takes.
template <typename F>
double elapsedMs(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace harness
