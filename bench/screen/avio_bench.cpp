// What a screen catch-up costs: AvioUpdateLines timed one call at a time (median and p99), with the
// number of presentation-space changes it makes, for an idle line, one changing line, bursts, and a
// writer thread storing lines as fast as it can while the window follows live.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "os/vio/viospace.h"
#include "ring/circleq.h"
#include "screen/avio.h"
#include "screen/aviostate.h"
#include "tests/support/lineinfo.h"

namespace {

using Clock = std::chrono::steady_clock;

// Vio calls that changed the space so far, as the space counts them
long Changes() { return os::vio::spaceOf(hVPS)->cChanges; }

USHORT Store(int n, bool fComplete) {
  const _LINEINFO li =
      support::LineOf("line " + std::to_string(n) + " of the benchmark, padded to a typical length", fComplete);
  return QueInsertLine(&li);
}

struct Result {
  std::vector<long> ns;
  long lChanges = 0;
};

void Report(const char* name, Result& r) {
  std::sort(r.ns.begin(), r.ns.end());
  const auto at = [&](double q) { return r.ns[static_cast<size_t>(q * (r.ns.size() - 1))]; };
  std::printf("%-34s %8zu calls  median %7ld ns  p99 %7ld ns  Vio changes/call %6.2f\n", name, r.ns.size(),
              at(0.5), at(0.99), static_cast<double>(r.lChanges) / r.ns.size());
}

// Times AvioUpdateLines after prepare() has put the ring in shape, for n calls.
template <typename Prepare>
Result Measure(int n, Prepare prepare) {
  Result r;
  USHORT fPaging = FALSE;
  for (int i = 0; i < n; ++i) {
    prepare(i);
    fPaging = FALSE;  // the window keeps following, as after the user turns Page Mode off
    const long before = Changes();
    const auto t0 = Clock::now();
    AvioUpdateLines(FALSE, &fPaging);
    const auto t1 = Clock::now();
    r.lChanges += Changes() - before;
    r.ns.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
  }
  return r;
}

void Fresh() {
  QueInit();
  for (int i = 0; i < 25; ++i) Store(i, true);
  USHORT fPaging = FALSE;
  AvioRedraw();
  AvioUpdateLines(FALSE, &fPaging);
}

}  // namespace

int main() {
  VioCreatePS(&hVPS, 25, 80, 0, 1, 0);
  VioAssociate(1, hVPS);
  cchPgHeight = 25;
  cchPgWidth = 80;
  constexpr int kCalls = 100000;

  Fresh();
  Result idle = Measure(kCalls, [](int) {});
  Report("nothing new", idle);

  Fresh();
  Store(25, false);
  Result one = Measure(kCalls, [](int i) { Store(i, false); });
  Report("one line changed", one);

  Fresh();
  int next = 25;
  Result ten = Measure(kCalls / 10, [&](int) {
    for (int k = 0; k < 10; ++k) Store(next++, true);
  });
  Report("burst of 10 lines", ten);

  Fresh();
  Result burst = Measure(kCalls / 10, [&](int) {
    for (int k = 0; k < 30; ++k) Store(next++, true);
  });
  Report("burst of 30 lines (one page moves)", burst);

  // a writer storing lines flat out while the window follows
  Fresh();
  std::atomic<bool> fStop{false};
  std::atomic<long> lStored{0};
  std::thread writer([&] {
    for (int n = 0; !fStop; ++n) {
      // a line arrives in two parts, as line assembly stores it while incomplete and when complete
      while (!Store(n, false) && !fStop) std::this_thread::sleep_for(std::chrono::microseconds(50));
      while (!Store(n, true) && !fStop) std::this_thread::sleep_for(std::chrono::microseconds(50));
      ++lStored;
    }
  });
  const auto t0 = Clock::now();
  Result live = Measure(kCalls, [](int) {});
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  fStop = true;
  writer.join();
  Report("live: writer flat out", live);
  std::printf("%-34s %8.0f lines/s stored, %8.0f catch-ups/s\n", "", lStored / secs, kCalls / secs);
  return 0;
}
