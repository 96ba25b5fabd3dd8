// Lines, shades and blocks on the pel grid. A line glyph is four arms (up, right, down, left), each
// none, light or double; a light arm is one stroke through the cell's middle, a double arm two strokes
// either side of it. Where double arms meet, each stroke runs on to the stroke it turns into.
#include "os/vio/boxglyphs.h"

#include <algorithm>
#include <cmath>

#include "os/vio/cp850.h"

namespace os::vio {
namespace {

enum Arm : std::uint8_t { kNone, kLight, kDouble };

struct Lines {
  char32_t cp;
  Arm up, right, down, left;
};

constexpr Lines kLines[] = {
    {0x2500, kNone, kLight, kNone, kLight},     {0x2502, kLight, kNone, kLight, kNone},
    {0x250C, kNone, kLight, kLight, kNone},     {0x2510, kNone, kNone, kLight, kLight},
    {0x2514, kLight, kLight, kNone, kNone},     {0x2518, kLight, kNone, kNone, kLight},
    {0x251C, kLight, kLight, kLight, kNone},    {0x2524, kLight, kNone, kLight, kLight},
    {0x252C, kNone, kLight, kLight, kLight},    {0x2534, kLight, kLight, kNone, kLight},
    {0x253C, kLight, kLight, kLight, kLight},   {0x2550, kNone, kDouble, kNone, kDouble},
    {0x2551, kDouble, kNone, kDouble, kNone},   {0x2554, kNone, kDouble, kDouble, kNone},
    {0x2557, kNone, kNone, kDouble, kDouble},   {0x255A, kDouble, kDouble, kNone, kNone},
    {0x255D, kDouble, kNone, kNone, kDouble},   {0x2560, kDouble, kDouble, kDouble, kNone},
    {0x2563, kDouble, kNone, kDouble, kDouble}, {0x2566, kNone, kDouble, kDouble, kDouble},
    {0x2569, kDouble, kDouble, kNone, kDouble}, {0x256C, kDouble, kDouble, kDouble, kDouble},
};

const Lines* linesOf(char32_t cp) {
  for (const Lines& l : kLines)
    if (l.cp == cp) return &l;
  return nullptr;
}

// The strokes across one axis of the cell: a light one at single, a double pair at first and second;
// each stroke is thick pels wide.
struct Axis {
  int thick, single, first, second;
};

Axis axisOf(int extent, int thick, int gap) {
  const int pair = 2 * thick + gap;
  const int first = std::max(0, (extent - pair) / 2);
  return Axis{thick, std::max(0, (extent - thick) / 2), first, std::min(extent - thick, first + thick + gap)};
}

class Cell {
 public:
  Cell(int cx, int cy, std::uint8_t* out, int stride) : cx_(cx), cy_(cy), out_(out), stride_(stride) {}

  void fill(int x0, int y0, int x1, int y1, std::uint8_t value) {
    x0 = std::clamp(x0, 0, cx_), x1 = std::clamp(x1, 0, cx_);
    y0 = std::clamp(y0, 0, cy_), y1 = std::clamp(y1, 0, cy_);
    for (int y = y0; y < y1; ++y) std::fill(out_ + y * stride_ + x0, out_ + y * stride_ + x1, value);
  }
  // A horizontal stroke at pel line y from x0 up to x1, and a vertical one at pel column x.
  void across(int y, int thick, int x0, int x1) { fill(x0, y, x1, y + thick, 255); }
  void down(int x, int thick, int y0, int y1) { fill(x, y0, x + thick, y1, 255); }
  int cx() const { return cx_; }
  int cy() const { return cy_; }

 private:
  int cx_, cy_;
  std::uint8_t* out_;
  int stride_;
};

void drawLines(Cell& cell, const Lines& l, const Axis& h, const Axis& v) {
  const int cx = cell.cx(), cy = cell.cy(), t = h.thick;
  // h places vertical strokes (x), v horizontal ones (y)
  if (l.right == kLight) cell.across(v.single, t, h.single, cx);
  if (l.left == kLight) cell.across(v.single, t, 0, h.single + t);
  if (l.up == kLight) cell.down(h.single, t, 0, v.single + t);
  if (l.down == kLight) cell.down(h.single, t, v.single, cy);
  // a double stroke turning into a perpendicular arm stops at the stroke it meets: the inner one on
  // the same side, the outer one across; with a straight continuation it runs on through the middle
  const auto stop = [](bool fNear, bool fStraight, bool fFar, int inner, int outer, int middle) {
    return fNear ? inner : fStraight ? middle : fFar ? outer : middle;
  };
  const bool up = l.up == kDouble, right = l.right == kDouble, down = l.down == kDouble, left = l.left == kDouble;
  if (right) {
    cell.across(v.first, t, stop(up, left, down, h.second, h.first, h.single), cx);
    cell.across(v.second, t, stop(down, left, up, h.second, h.first, h.single), cx);
  }
  if (left) {
    cell.across(v.first, t, 0, stop(up, right, down, h.first, h.second, h.single) + t);
    cell.across(v.second, t, 0, stop(down, right, up, h.first, h.second, h.single) + t);
  }
  if (up) {
    cell.down(h.first, t, 0, stop(left, down, right, v.first, v.second, v.single) + t);
    cell.down(h.second, t, 0, stop(right, down, left, v.first, v.second, v.single) + t);
  }
  if (down) {
    cell.down(h.first, t, stop(left, up, right, v.second, v.first, v.single), cy);
    cell.down(h.second, t, stop(right, up, left, v.second, v.first, v.single), cy);
  }
}

// The shades are even tints, so that a run of them is one even area whatever the cell size.
std::uint8_t shadeOf(char32_t cp) {
  switch (cp) {
    case 0x2591: return 64;
    case 0x2592: return 128;
    case 0x2593: return 191;
    default: return 0;
  }
}

bool isBlock(char32_t cp) { return cp == 0x2588 || cp == 0x2584 || cp == 0x2580; }

}  // namespace

bool drawsBoxGlyph(unsigned char ch) {
  const char32_t cp = cp850::toUnicode(ch);
  return linesOf(cp) != nullptr || shadeOf(cp) != 0 || isBlock(cp);
}

void drawBoxGlyph(unsigned char ch, int cx, int cy, std::uint8_t* out, int stride) {
  const char32_t cp = cp850::toUnicode(ch);
  if (!drawsBoxGlyph(ch)) return;
  Cell cell(cx, cy, out, stride);
  cell.fill(0, 0, cx, cy, shadeOf(cp));
  if (cp == 0x2588) cell.fill(0, 0, cx, cy, 255);
  if (cp == 0x2580) cell.fill(0, 0, cx, cy / 2, 255);
  if (cp == 0x2584) cell.fill(0, cy / 2, cx, cy, 255);
  if (const Lines* l = linesOf(cp)) {
    const int thick = std::max(1, static_cast<int>(std::lround(cy / 16.0)));
    const int gap = std::max(thick, static_cast<int>(std::lround(cx / 4.0)));
    drawLines(cell, *l, axisOf(cx, thick, gap), axisOf(cy, thick, gap));
  }
}

}  // namespace os::vio
