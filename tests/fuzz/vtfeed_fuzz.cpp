// Any byte stream through the terminal emulation's feed, whole in 80-byte blocks and again in blocks
// of any size with the window's calls between them (paging back and forth, drawing, keys): no crash,
// no hang, and both ways end on the same cells, the same scroll-back and the same answers, since the
// mending of the bytes (extras/vtguard.cpp) must not depend on where a block ends.
// Input: byte 0 bit 0 code page 850; byte 1 the split's seed; the rest is the stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "extras/vt.h"
#include "os/vio/viospace.h"
#include "os/win/pmwin.h"

namespace {

constexpr std::size_t kMaxAnswersSeen = 4000;  // the emulator keeps no more than 4096 unsent

HVPS gHvps = 0;

// The answers not handed on yet: a key release takes them and sends nothing itself.
std::string TakeAnswers() {
  std::string out;
  VtKey(KC_KEYUP | KC_CHAR, 'a', 0, &out);
  return out;
}

struct Run {
  std::string answers;
  bool fAnswersWhole = true;  // no take came near the emulator's bound
  std::vector<os::vio::Cell> live, back;
};

void Feed(const char* pch, std::size_t cch, Run* pRun) {
  _LINEINFO li{};
  std::memcpy(li.szText, pch, cch);
  li.cch = static_cast<USHORT>(cch);
  SHORT cBehind = 0;
  VtFeed(&li, &cBehind);
  const std::string more = TakeAnswers();
  if (more.size() > kMaxAnswersSeen) pRun->fAnswersWhole = false;
  pRun->answers += more;
}

std::vector<os::vio::Cell> Page() {
  VtDraw(0, VT_ROWS, 0, TRUE, gHvps);
  const os::vio::Space* ps = os::vio::spaceOf(gHvps);
  return std::vector<os::vio::Cell>(&ps->cells[0][0], &ps->cells[0][0] + VT_ROWS * VT_COLS);
}

// The page at the live screen, and a page back from there.
void End(Run* pRun) {
  while (VtUpdateHead(VT_ROWS, FALSE, FALSE) > 0) {
  }
  pRun->live = Page();
  VtPageUp(VT_ROWS);
  pRun->back = Page();
}

bool SameCells(const std::vector<os::vio::Cell>& a, const std::vector<os::vio::Cell>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(os::vio::Cell)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  if (gHvps == 0 && VioCreatePS(&gHvps, VT_ROWS, VT_COLS, 0, 1, 0) != 0) std::abort();
  const bool fCp850 = data[0] & 1;
  std::uint32_t seed = data[1] * 2654435761u + 1;
  const char* stream = reinterpret_cast<const char*>(data + 2);
  const std::size_t cb = size - 2;

  Run whole;
  VtStart(fCp850);
  for (std::size_t i = 0; i < cb; i += LINE_WIDTH) Feed(stream + i, std::min<std::size_t>(LINE_WIDTH, cb - i), &whole);
  End(&whole);

  Run split;
  VtStart(fCp850);
  for (std::size_t i = 0; i < cb;) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(1 + (seed >> 16) % LINE_WIDTH, cb - i);
    Feed(stream + i, n, &split);
    i += n;
    switch ((seed >> 8) % 8) {
      case 0: VtPageUp(VT_ROWS); break;
      case 1: VtUpdateHead(VT_ROWS, TRUE, TRUE); break;
      case 2: VtUpdateHead(VT_ROWS, FALSE, FALSE); break;
      case 3: VtDraw(0, VT_ROWS, 0, FALSE, gHvps); break;
      default: break;
    }
  }
  End(&split);

  if (!SameCells(whole.live, split.live) || !SameCells(whole.back, split.back)) std::abort();
  if (whole.fAnswersWhole && split.fAnswersWhole && whole.answers != split.answers) std::abort();
  return 0;
}
