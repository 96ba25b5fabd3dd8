// Pushes a large text stream through a pseudo-terminal into the ring, with this thread as the window,
// and reports the rate and whether every byte arrived.
// Usage: bench_engine [bytes]   (default 64 MiB; a suffix K or M counts KiB or MiB)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/threads/harness.h"
#include "threads/threads.h"

namespace {

std::uint64_t Fnv1a(const std::string& s) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

struct Stream {
  std::string sSent;   // lines of 10 to 120 printable bytes, each ended by CR LF
  std::string sRing;   // the same as complete ring lines: wrapped at 80, each ended by '\n'
  std::size_t cLines;  // ring lines
};

Stream MakeStream(std::size_t cbWanted) {
  Stream st{};
  st.sSent.reserve(cbWanted + 128);
  st.sRing.reserve(cbWanted);
  std::uint64_t x = 0x9E3779B97F4A7C15ull;  // xorshift64: the same stream on every run
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  std::string sLine;
  while (st.sSent.size() < cbWanted) {
    const std::size_t cch = 10 + next() % 111;
    sLine.clear();
    for (std::size_t i = 0; i < cch; ++i) sLine += static_cast<char>(' ' + next() % 95);
    st.sSent += sLine;
    st.sSent += "\r\n";
    for (std::size_t i = 0; i < cch; i += LINE_WIDTH) {
      st.sRing.append(sLine, i, LINE_WIDTH);
      st.sRing += '\n';
      ++st.cLines;
    }
  }
  return st;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t cbWanted = argc > 1 ? harness::parseSize(argv[1]) : std::size_t{64} << 20;
  const Stream st = MakeStream(cbWanted);

  support::ScratchDir dir;
  support::PtyLine line{harness::kPort};
  harness::Window window;
  window.open(line.settings(TRUE));
  if (ThdOpenError() != 0) {
    std::fprintf(stderr, "bench_engine: the pseudo-terminal did not open (%u)\n", ThdOpenError());
    ThdTerminate();
    return 1;
  }

  const auto start = std::chrono::steady_clock::now();
  std::thread feeder([&] { line.write(st.sSent); });
  // the window's part: follow the ring until every line is in, or nothing more comes for 5 s
  std::size_t cbSeen = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  while (window.lines().size() < st.sRing.size()) {
    window.pump(20);
    const auto now = std::chrono::steady_clock::now();
    if (window.lines().size() != cbSeen) {
      cbSeen = window.lines().size();
      lastProgress = now;
    } else if (now - lastProgress > std::chrono::seconds(5)) {
      break;
    }
  }
  const double s = std::chrono::duration<double>(lastProgress - start).count();
  feeder.join();
  ThdTerminate();

  const bool fAll = window.lines() == st.sRing;
  std::printf("bench_engine: %zu bytes in %zu ring lines, %.2f s\n", st.sSent.size(), st.cLines, s);
  std::printf("  %.2f MB/s, %.0f lines/s; %d updates, %d overflow reports, %d read errors\n",
              static_cast<double>(st.sSent.size()) / 1e6 / s, static_cast<double>(st.cLines) / s,
              window.updates(), window.reports(THDMSG_OVERFLOW), window.reports(THDMSG_READ));
  std::printf("  checksum sent %016llx received %016llx: %s\n",
              static_cast<unsigned long long>(Fnv1a(st.sRing)),
              static_cast<unsigned long long>(Fnv1a(window.lines())),
              fAll ? "every byte arrived" : "BYTES LOST OR CHANGED");
  return fAll ? 0 : 1;
}
