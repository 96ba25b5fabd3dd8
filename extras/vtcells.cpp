// The emulator's cells as the space's cells.
#include "extras/vtcells.h"

#include "extras/vt.h"

#include <utility>

#include "os/vio/glyphset.h"
#include "os/vio/palette.h"
#include "os/vio/vio.h"

namespace {

// The ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white) as the CGA's nibbles.
constexpr std::uint8_t kAnsiToNibble[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Takes the smallest squared RGB distance over the 16 palette entries, each read as 0xRRGGBB. The
// strict comparison keeps the lowest index on a tie, and a bestDistance of -1 marks that nothing
// has been measured yet.
std::uint8_t nearestNibble(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t c = os::vio::kCellPalette[i];
    const long dr = static_cast<long>((c >> 16) & 0xFF) - r;
    const long dg = static_cast<long>((c >> 8) & 0xFF) - g;
    const long db = static_cast<long>(c & 0xFF) - b;
    const long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

std::uint8_t VtNibble(const VTermColor& colour, const VTermState* state, bool fFore) {
  // Tested first, since a default also carries an ordinary colour that the steps below would map
  // instead.
  if (fFore ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return fFore ? 7 : 0;
  if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
    const std::uint8_t idx = colour.indexed.idx;
    // The low three bits are reordered and bit 3 stays as the bright bit: index 9 gives 4 | 8 =
    // 12.
    return static_cast<std::uint8_t>(kAnsiToNibble[idx & 7] | (idx & 8));
  }
  // Indices from 16 up and direct RGB end here; the conversion works in place, so it gets a copy.
  VTermColor rgb = colour;
  vterm_state_convert_color_to_rgb(state, &rgb);
  return nearestNibble(rgb.rgb.red, rgb.rgb.green, rgb.rgb.blue);
}

VtPacked VtPenBits(const VTermColor& fg, const VTermColor& bg, bool fBold, bool fUnderline, bool fReverse,
                   const VTermState* state) {
  std::uint8_t nFg = VtNibble(fg, state, true);
  std::uint8_t nBg = VtNibble(bg, state, false);
  // Must come before the swap, so that the brightness travels with the foreground: bold reversed
  // red on black goes 4, 12, then attribute 0xC0.
  if (fBold && nFg < 8) nFg |= 8;  // bold as the bright colour, as the console shows it
  if (fReverse) std::swap(nFg, nBg);
  return static_cast<VtPacked>(nBg << 4 | nFg) << 24 | (fUnderline ? VtUnderlineBit : 0);
}

void VtUnpackRow(const VtPacked* packed, os::vio::Cell* cells) {
  for (int col = 0; col < os::vio::kCols; ++col) {
    const VtPacked p = packed[col];
    const char32_t cp = p & 0x1FFFFF;
    const std::uint32_t half = (p >> 21) & 3;
    std::uint16_t ch = half == 0 ? os::vio::glyphOf(cp) : os::vio::wideGlyphOf(cp);
    // Both halves carry the same code point, so the right one is derived from the glyph index just
    // looked up.
    if (half == 2) ch = os::vio::rightHalfOf(ch);
    cells[col] = os::vio::Cell{ch, static_cast<std::uint8_t>(p >> 24),
                               static_cast<std::uint8_t>((p >> 23) & 1 ? os::vio::kUnderline : 0)};
  }
}

void VtShowCursor(HVPS hvps, int row, int col) {
  const os::vio::Space* space = os::vio::spaceOf(hvps);
  if (space == nullptr) return;
  // Starting from the space's own cursor keeps its shape; only attr is changed, and 0xFFFF there
  // hides it.
  VIOCURSORINFO vci = space->cursor;
  const USHORT attr = row < 0 ? 0xFFFF : 0;
  if (vci.attr != attr) {
    vci.attr = attr;
    VioSetCurType(&vci, hvps);
  }
  if (row >= 0) VioSetCurPos(static_cast<USHORT>(row), static_cast<USHORT>(col), hvps);
}

// Writes no terminator and expects cp to be at most 0x10FFFF. For example, 0x20AC takes the
// three-byte branch and gives E2 82 AC.
int VtUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | cp >> 6);
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | cp >> 12);
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | cp >> 18);
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}
