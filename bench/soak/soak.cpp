// Soak: a large volume of numbered lines of random length through the real engine on a pseudo-terminal,
// while the window side pages up and down, turns Page Mode on and off and closes and reopens the port
// every few seconds. Each connection is sent a known stream, kept open until all of it has reached the
// ring, then closed; a line is lost when it never shows complete and intact in the ring.
// Prints bytes sent and lost, threads and descriptors before and after, RSS, and the longest the window
// thread was held by one engine or ring call.
//   bench_soak [MiB, default 1024] [MiB per connection, default 6: about 3 s on a 2 MB/s line]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "os/dos/doscalls.h"
#include "os/win/msgqueue.h"
#include "ring/circleq.h"
#include "tests/support/lineinfo.h"
#include "tests/threads/harness.h"
#include "threads/threads.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr HWND kHwnd = 0x50AC0001;  // a made-up client window, drained by main
constexpr SHORT kRows = 25;

// A line: "<8-digit number> <text> <4-digit hex sum of the text>", then CR LF or LF; at most 80 shown.
std::string MakeLine(std::uint32_t ulNumber, std::mt19937& rng) {
  std::uniform_int_distribution<int> cchText(0, 80 - 15), chText(0x20, 0x7E), crlf(0, 1);
  std::string sText;
  for (int i = cchText(rng); i > 0; --i) sText += static_cast<char>(chText(rng));
  unsigned uSum = 0;
  for (unsigned char c : sText) uSum = (uSum * 31 + c) & 0xFFFF;
  char sz[128];
  std::snprintf(sz, sizeof sz, "%08" PRIu32 " %s %04x%s", ulNumber, sText.c_str(), uSum, crlf(rng) ? "\r\n" : "\n");
  return sz;
}

// The number of an intact line, or -1.
long LineNumber(const _LINEINFO& li) {
  if (!li.fComplete || li.cch < 14) return -1;
  const std::string s(li.szText, li.cch);
  unsigned uSum = 0;
  for (std::size_t i = 9; i + 5 < s.size(); ++i) uSum = (uSum * 31 + static_cast<unsigned char>(s[i])) & 0xFFFF;
  char szSum[8];
  std::snprintf(szSum, sizeof szSum, "%04x", uSum);
  if (s[8] != ' ' || s[s.size() - 5] != ' ' || s.compare(s.size() - 4, 4, szSum) != 0) return -1;
  return std::strtol(s.substr(0, 8).c_str(), nullptr, 10);
}

long RssKiB() {
  long cPages = 0, cResident = 0;
  FILE* pf = std::fopen("/proc/self/statm", "r");
  if (pf == nullptr) return -1;
  if (std::fscanf(pf, "%ld %ld", &cPages, &cResident) != 2) cResident = -1;
  std::fclose(pf);
  return cResident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The window thread's side: its queue, the lines it has seen, and how long engine calls held it.
struct WindowSide {
  os::PostQueue queue{CMSG_QUEUE_DEFAULT};
  std::vector<bool> afSeen;   // by line number, this connection
  std::size_t cSeen = 0;
  bool fPaging = false;
  Clock::duration dLongest{};
  const char* pszLongest = "";
  long cOverflows = 0, cUpdates = 0;

  // Runs one call on the window thread and keeps the longest.
  template <typename F>
  auto timed(const char* pszWhat, F f) {
    const auto t = Clock::now();
    struct Keep {
      WindowSide* p;
      const char* psz;
      Clock::time_point t;
      ~Keep() {
        const auto d = Clock::now() - t;
        if (d > p->dLongest) {
          p->dLongest = d;
          p->pszLongest = psz;
        }
      }
    } keep{this, pszWhat, t};
    return f();
  }

  // Every complete line from the page's top to the newest, before the head moves past it.
  void scan() {
    _LINEINFO li;
    for (SHORT k = 0; k < RING_LINES; ++k) {
      timed("QueCopyLinesForDraw", [&] { return support::CopyForDraw(k, TRUE, &li); });
      if (!li.fComplete) break;  // the newest line: the rest of the ring is older or empty
      const long l = LineNumber(li);
      if (l >= 0 && static_cast<std::size_t>(l) < afSeen.size() && !afSeen[l]) {
        afSeen[l] = true;
        ++cSeen;
      }
    }
  }

  void handle(const QMSG& qmsg) {
    if (qmsg.msg == WM_THDUPDATE) {
      ++cUpdates;
      scan();
      timed("QueUpdateHead", [&] { return QueUpdateHead(kRows, FALSE, fPaging); });
      fNoUpdate = TRUE;
    } else if (qmsg.msg == WM_THDMESSAGE && SHORT1FROMMP(qmsg.mp1) == THDMSG_OVERFLOW) {
      ++cOverflows;
      scan();
      timed("QueUpdateHead", [&] { return QueUpdateHead(kRows, TRUE, TRUE); });
      fPaging = true;
      timed("ThdReset", [] { ThdReset(); return 0; });
    } else if (qmsg.msg == WM_THDMESSAGE) {
      std::fprintf(stderr, "report %u value %u\n", SHORT1FROMMP(qmsg.mp1), SHORT1FROMMP(qmsg.mp2));
    }
  }

  // The user's paging: up, down, Page Mode off again, in turn.
  void page(int iStep) {
    scan();
    switch (iStep % 3) {
      case 0:
        fPaging = true;
        timed("QuePageUp", [] { return QuePageUp(kRows); });
        break;
      case 1:
        timed("QueUpdateHead", [] { return QueUpdateHead(kRows, TRUE, TRUE); });
        break;
      default:
        fPaging = false;
        break;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  const long cMiB = argc > 1 ? std::atol(argv[1]) : 1024;
  // connections of one size, so that the soak's own buffers are the same from the first on
  const std::size_t cbPerConnection = static_cast<std::size_t>((argc > 2 ? std::atof(argv[2]) : 6.0) * (1 << 20));
  const std::uint64_t cbTotal = static_cast<std::uint64_t>(cMiB) << 20;

  support::ScratchDir dir;
  support::PtyLine line{harness::kPort};
  WindowSide win;
  os::bindWindowQueue(kHwnd, &win.queue);
  // the window thread sleeps until a post wakes it, as the real one sleeps in its event loop
  std::mutex lockWoken;
  std::condition_variable cvWoken;
  bool fWoken = false;  // guarded by lockWoken
  win.queue.setWakeup([&] {
    std::lock_guard<std::mutex> guard(lockWoken);
    fWoken = true;
    cvWoken.notify_one();
  });

  const int cThreadsStart = harness::runningThreads();
  const int cFdsStart = harness::openDescriptors();
  const long kibStart = RssKiB();
  long kibMax = kibStart, kibFirst = kibStart;
  std::mt19937 rng(20261222);
  std::uint64_t cbSent = 0, cbLost = 0;
  long cConnections = 0, cLinesLost = 0;
  double secLongestConnection = 0;
  const auto tStart = Clock::now();

  while (cbSent < cbTotal) {
    // the stream for this connection, line by line, with the size of each line
    std::string sStream;
    sStream.reserve(cbPerConnection + 128);
    std::vector<std::uint16_t> acbLine;
    while (sStream.size() < std::min<std::uint64_t>(cbPerConnection, cbTotal - cbSent)) {
      std::string s = MakeLine(static_cast<std::uint32_t>(acbLine.size()), rng);
      acbLine.push_back(static_cast<std::uint16_t>(s.size()));
      sStream += s;
    }
    win.afSeen.assign(acbLine.size(), false);
    win.cSeen = 0;

    QueInit();
    win.timed("ThdInitialize", [&] { ThdInitialize(kHwnd, line.settings()); return 0; });
    if (ThdOpenError() != NO_ERROR) {
      std::fprintf(stderr, "open failed: %u\n", ThdOpenError());
      return 1;
    }
    std::atomic<bool> fWritten{false};
    std::thread writer([&] {
      line.write(sStream);
      fWritten = true;
    });
    const auto tOpen = Clock::now();
    auto tNextPage = tOpen;
    int iStep = 0;
    // until every line has shown, or nothing new has come for 10 s
    auto tProgress = tOpen;
    std::size_t cSeenBefore = 0;
    while (win.cSeen < acbLine.size() && Clock::now() - tProgress < std::chrono::seconds(10)) {
      QMSG qmsg;
      while (win.queue.take(qmsg)) win.handle(qmsg);
      if (Clock::now() >= tNextPage) {
        win.page(iStep++);
        tNextPage += std::chrono::milliseconds(40);
      }
      if (win.cSeen != cSeenBefore) {
        cSeenBefore = win.cSeen;
        tProgress = Clock::now();
      }
      std::unique_lock<std::mutex> guard(lockWoken);
      cvWoken.wait_until(guard, std::min(tNextPage, Clock::now() + std::chrono::milliseconds(10)), [&] { return fWoken; });
      fWoken = false;
    }
    win.scan();
    const double secConnection = std::chrono::duration<double>(Clock::now() - tOpen).count();
    win.timed("ThdTerminate", [] { ThdTerminate(); return 0; });
    // a stream the engine stopped taking is drained here, so that the writer can finish
    char achDrop[4096];
    while (!fWritten) {
      if (read(line.slave(), achDrop, sizeof achDrop) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    writer.join();
    QMSG qmsg;
    while (win.queue.take(qmsg)) {
    }

    for (std::size_t i = 0; i < acbLine.size(); ++i) {
      if (!win.afSeen[i]) {
        ++cLinesLost;
        cbLost += acbLine[i];
      }
    }
    cbSent += sStream.size();
    ++cConnections;
    secLongestConnection = std::max(secLongestConnection, secConnection);
    kibMax = std::max(kibMax, RssKiB());
    if (cConnections == 1) kibFirst = RssKiB();  // the soak's own buffers have reached their size
    std::fprintf(stderr, "connection %ld: %zu bytes in %.2f s, %zu of %zu lines seen\n", cConnections, sStream.size(),
                 secConnection, win.cSeen, acbLine.size());
  }

  const double secTotal = std::chrono::duration<double>(Clock::now() - tStart).count();
  os::unbindWindowQueue(kHwnd);
  std::printf("sent %" PRIu64 " bytes in %ld connections over %.1f s (%.1f MB/s), longest connection %.2f s\n", cbSent,
              cConnections, secTotal, static_cast<double>(cbSent) / secTotal / 1e6, secLongestConnection);
  std::printf("lost %" PRIu64 " bytes (%ld lines)\n", cbLost, cLinesLost);
  std::printf("updates %ld, overflow reports %ld, posts refused %zu\n", win.cUpdates, win.cOverflows,
              win.queue.refused());
  std::printf("threads %d at start, %d at end; descriptors %d at start, %d at end; engine threads outstanding %lu\n",
              cThreadsStart, harness::runningThreads(), cFdsStart, harness::openDescriptors(),
              static_cast<unsigned long>(DosThreadsOutstanding()));
  std::printf("RSS %ld KiB at start, %ld KiB after the first connection, %ld KiB at most, %ld KiB at end\n", kibStart,
              kibFirst, kibMax, RssKiB());
  std::printf("window thread held longest %.3f ms, by %s\n",
              std::chrono::duration<double, std::milli>(win.dLongest).count(), win.pszLongest);
  return cbLost == 0 ? 0 : 1;
}
