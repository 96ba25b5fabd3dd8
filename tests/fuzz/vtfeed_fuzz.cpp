// Any byte stream through the terminal emulation's feed, whole in 80-byte blocks and again in blocks
// of any size, each taken in stops where the screen writer would hold, with the window's calls between
// them (paging back and forth, drawing, answers taken): no crash, no hang, nothing the sanitizers
// object to; and the mending of the bytes on their way in (extras/vtguard.cpp) gives the same bytes
// whatever the split, in room it was promised.
// libvterm 0.1.4 itself does not end on the same cells for every split (the letters of the DEC line
// drawing set after a non-ASCII character were one case, which VtFeed now mends), so the cells are
// not compared.
// Input: byte 0 bit 0 code page 850; byte 1 the split's seed; the rest is the stream.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "extras/vt.h"
#include "extras/vtguard.h"
#include "os/vio/viospace.h"
#include "os/win/pmwin.h"

namespace {

HVPS gHvps = 0;

// The answers not handed on yet: a key release takes them and sends nothing itself.
std::string TakeAnswers() {
  std::string out;
  VtKey(KC_KEYUP | KC_CHAR, 'a', 0, &out);
  return out;
}

// A block as the screen writer hands it over, taken in as many feeds as its stops at cHoldAt lines
// behind make (each must take something), then its answers taken as the window takes them.
void Feed(const char* pch, std::size_t cch, SHORT cHoldAt = SHRT_MAX) {
  _LINEINFO li{};
  std::memcpy(li.szText, pch, cch);
  li.cch = static_cast<USHORT>(cch);
  for (SHORT i = 0; i < li.cch;) {
    const SHORT iBefore = i;
    SHORT cBehind = 0;
    VtFeed(&li, &i, cHoldAt, &cBehind);
    if (cBehind < 0 || i <= iBefore || i > li.cch) std::abort();
  }
  TakeAnswers();
}

// The page drawn at the live screen, and a page back from there.
void End() {
  while (VtUpdateHead(VT_ROWS, FALSE, FALSE) > 0) {
  }
  VtDraw(0, VT_ROWS, 0, TRUE, gHvps);
  VtPageUp(VT_ROWS);
  VtDraw(0, VT_ROWS, 0, TRUE, gHvps);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  if (gHvps == 0 && VioCreatePS(&gHvps, VT_ROWS, VT_COLS, 0, 1, 0) != 0) std::abort();
  const bool fCp850 = data[0] & 1;
  std::uint32_t seed = data[1] * 2654435761u + 1;
  const char* stream = reinterpret_cast<const char*>(data + 2);
  const std::size_t cb = size - 2;

  VtStart(fCp850);
  for (std::size_t i = 0; i < cb; i += LINE_WIDTH) Feed(stream + i, std::min<std::size_t>(LINE_WIDTH, cb - i));
  End();

  VtStart(fCp850);
  for (std::size_t i = 0; i < cb;) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(1 + (seed >> 16) % LINE_WIDTH, cb - i);
    Feed(stream + i, n, static_cast<SHORT>((seed >> 4) % 40));
    i += n;
    switch ((seed >> 8) % 8) {
      case 0: VtPageUp(VT_ROWS); break;
      case 1: VtUpdateHead(VT_ROWS, TRUE, TRUE); break;
      case 2: VtUpdateHead(VT_ROWS, FALSE, FALSE); break;
      case 3: VtDraw(0, VT_ROWS, 0, FALSE, gHvps); break;
      default: break;
    }
  }
  End();


  // the guard alone: the same bytes for the whole stream and for the split, never past its room
  std::vector<char> out(3 * LINE_WIDTH + 4);
  std::string guardedWhole, guardedSplit;
  VtGuard guard;
  for (std::size_t i = 0; i < cb; i += LINE_WIDTH) {
    const std::size_t n = std::min<std::size_t>(LINE_WIDTH, cb - i);
    const std::size_t cchOut = guard.pass(stream + i, n, out.data());
    if (cchOut > 3 * n + 4) std::abort();
    guardedWhole.append(out.data(), cchOut);
  }
  guard.reset();
  for (std::size_t i = 0; i < cb;) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(1 + (seed >> 16) % LINE_WIDTH, cb - i);
    const std::size_t cchOut = guard.pass(stream + i, n, out.data());
    if (cchOut > 3 * n + 4) std::abort();
    guardedSplit.append(out.data(), cchOut);
    i += n;
  }
  if (guardedWhole != guardedSplit) std::abort();
  return 0;
}
