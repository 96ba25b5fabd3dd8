// How fast the terminal emulation's feed parses: VtFeed on 80-byte blocks, as the screen writer hands
// them over, of four streams, in MB/s of received bytes; and what a window's catch-up then costs.
// No window: the page is drawn into a presentation space in memory.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "extras/vt.h"
#include "os/vio/viospace.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Repeat(const std::string& unit, std::size_t cb) {
  std::string s;
  while (s.size() < cb) s += unit;
  return s;
}

// Feeds the stream in blocks of 80; every catchUpEvery blocks the window catches up. MB/s.
double Feed(const std::string& stream, int catchUpEvery, HVPS hvps, double* pUsPerCatchUp) {
  VtStart(FALSE);
  _LINEINFO li{};
  long cCatchUps = 0;
  Clock::duration dCatchUps{};
  const auto t0 = Clock::now();
  for (std::size_t i = 0, k = 0; i < stream.size(); i += LINE_WIDTH, ++k) {
    li.cch = static_cast<USHORT>(std::min<std::size_t>(LINE_WIDTH, stream.size() - i));
    std::memcpy(li.szText, stream.data() + i, li.cch);
    SHORT cBehind = 0;
    SHORT iFrom = 0;
    VtFeed(&li, &iFrom, SHRT_MAX, &cBehind);
    if (catchUpEvery > 0 && k % catchUpEvery == 0) {
      const auto tc = Clock::now();
      std::string answers;
      VtKey(0x0040 /* KC_KEYUP: only takes the answers */, 0, 0, &answers);
      VtUpdateHead(VT_ROWS, FALSE, FALSE);
      VtDraw(0, VT_ROWS, 0, FALSE, hvps);
      dCatchUps += Clock::now() - tc;
      ++cCatchUps;
    }
  }
  const double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (pUsPerCatchUp) *pUsPerCatchUp = cCatchUps ? std::chrono::duration<double, std::micro>(dCatchUps).count() / cCatchUps : 0;
  return stream.size() / s / 1e6;
}

}  // namespace

int main() {
  HVPS hvps = 0;
  if (VioCreatePS(&hvps, VT_ROWS, VT_COLS, 0, 1, 0) != 0) return 1;
  constexpr std::size_t kBytes = 64u << 20;
  // 60-byte lines as a coloured log shows them: a coloured level, the text, CR LF
  const std::string coloured = Repeat("\x1b[32mINFO\x1b[0m 12:00:01 service started, listening on port 8\r\n", kBytes);
  const std::string plain = Repeat("the quick brown fox jumps over the lazy dog, 0123456789 abc\r\n", kBytes);
  const std::string utf8 = Repeat("Gr\xc3\xbc\xc3\x9f" "e caf\xc3\xa9 \xce\xa9\xce\xbb \xd0\x96 \xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 \xe2\x96\x88\xe2\x96\x91 \r\n", kBytes);
  const std::string editor = Repeat("\x1b[5;1H\x1b[K\x1b[1;34m~\x1b[0m\x1b[24;70H\x1b[7m 12,34 \x1b[0m\x1b[H", kBytes);
  const struct {
    const char* name;
    const std::string& stream;
  } aCase[] = {{"coloured 60-byte lines", coloured}, {"plain 60-byte lines", plain}, {"UTF-8 text", utf8},
               {"an editor's cursor moves", editor}};
  std::printf("%-28s %12s %16s %18s\n", "stream (64 MiB, 80-byte blocks)", "feed MB/s", "feed+catch-up/25", "us per catch-up");
  for (const auto& c : aCase) {
    const double mbFeed = Feed(c.stream, 0, hvps, nullptr);
    double usCatchUp = 0;
    const double mbBoth = Feed(c.stream, 25, hvps, &usCatchUp);
    std::printf("%-31s %9.1f %16.1f %18.1f\n", c.name, mbFeed, mbBoth, usCatchUp);
  }
  return 0;
}
