// The screen on the offscreen window layer: a writer thread stores lines at a steady high rate while
// the window catches up about once a millisecond; counts paints per second and measures how long a
// stored line waits until the client window has painted (from the first line stored since the last
// paint to the end of that paint).
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "os/win/winregistry.h"
#include "ring/circleq.h"
#include "screen/avio.h"
#include "tests/support/lineinfo.h"

namespace {

using Clock = std::chrono::steady_clock;

long NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

std::atomic<long> tFirstUnpainted{0};  // when the first line since the last paint was stored; 0 none
std::vector<long> latencies;           // window thread only
long cPaints = 0;                      // window thread only

class PaintClock : public QObject {
 protected:
  bool eventFilter(QObject* obj, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    static_cast<QWidget*>(obj)->removeEventFilter(this);
    QApplication::sendEvent(obj, event);  // the paint itself, then the clock
    static_cast<QWidget*>(obj)->installEventFilter(this);
    ++cPaints;
    if (const long t = tFirstUnpainted.exchange(0)) latencies.push_back(NowNs() - t);
    return true;
  }
};

MRESULT BenchClientWndProc(HWND hWnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_SIZE: return AvioSize(hWnd, msg, mp1, mp2);
    case WM_PAINT: AvioPaint(hWnd); return MRESULT(nullptr);
    default: return WinDefWindowProc(hWnd, msg, mp1, mp2);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  HAB hab = WinInitialize(0);
  if (hab == NULLHANDLE || WinCreateMsgQueue(hab, 0) == NULLHANDLE) return 1;
  WinRegisterClass(hab, "AvioBench", BenchClientWndProc, CS_SYNCPAINT, 0);
  ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_VERTSCROLL | FCF_HORZSCROLL;
  HWND hWndClient = NULLHANDLE;
  const HWND hWndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fl, "AvioBench", "", 0, 0, 0, &hWndClient);
  AvioInit(hWndFrame, hWndClient);
  pfnOldFrameWndProc = WinSubclassWindow(hWndFrame, NewFrameWndProc);
  AvioStartup(hWndClient);
  PaintClock clock;
  os::win::widgetOf(hWndClient)->installEventFilter(&clock);

  const int linesPerSec = argc > 1 ? std::atoi(argv[1]) : 20000;
  std::atomic<bool> fStop{false};
  std::atomic<long> cStored{0};
  std::thread writer([&] {
    const auto period = std::chrono::nanoseconds(1000000000L / linesPerSec);
    auto next = Clock::now();
    for (int n = 0; !fStop; ++n) {
      const _LINEINFO li = support::LineOf("line " + std::to_string(n) + " arriving on the benchmark's line", true);
      if (QueInsertLine(&li)) {
        long zero = 0;
        tFirstUnpainted.compare_exchange_strong(zero, NowNs());
        ++cStored;
      }
      next += period;
      std::this_thread::sleep_until(next);
    }
  });

  QElapsedTimer t;
  t.start();
  long cUpdates = 0;
  USHORT fPaging = FALSE;
  while (t.elapsed() < 3000) {
    QApplication::processEvents();
    AvioUpdateLines(FALSE, &fPaging);
    fPaging = FALSE;  // keep following, as with Page Mode turned off
    ++cUpdates;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double secs = t.elapsed() / 1000.0;
  fStop = true;
  writer.join();

  std::sort(latencies.begin(), latencies.end());
  const auto at = [](double q) { return latencies.empty() ? 0L : latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
  std::printf("%d lines/s offered, %.0f stored/s, %.0f catch-ups/s, %.0f paints/s\n", linesPerSec, cStored / secs,
              cUpdates / secs, cPaints / secs);
  std::printf("stored -> painted: median %.2f ms, p99 %.2f ms, max %.2f ms (%zu paints)\n", at(0.5) / 1e6,
              at(0.99) / 1e6, at(1.0) / 1e6, latencies.size());
  AvioClose();
  WinDestroyWindow(hWndFrame);
  return 0;
}
