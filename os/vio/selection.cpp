// The selection as a start and an end cell in reading order, with a copy of the cells it showed.
#include "os/vio/selection.h"

#include <algorithm>
#include <cstring>

#include "os/vio/combined.h"
#include "os/vio/glyphset.h"

namespace os::vio {
namespace {

struct Selection {
  const Space* space = nullptr;  // nullptr: no selection
  SelectBy by = SelectBy::Cell;
  CellAt anchor{0, 0};           // where the press was
  CellAt first{0, 0};            // the selection's first and last cells, in reading order
  CellAt last{0, 0};
  Cell shown[kRows][kCols] = {}; // the space's cells when the selection was last made
};

// window thread only, like every call of this file
Selection gSel;

bool isBlank(const Cell& cell) { return cell.ch == ' ' || cell.ch == 0x00 || cell.ch == 0xFF; }

bool before(CellAt a, CellAt b) { return a.row < b.row || (a.row == b.row && a.col < b.col); }

CellAt clamped(CellAt at) { return CellAt{std::clamp(at.row, 0, kRows - 1), std::clamp(at.col, 0, kCols - 1)}; }

// The selection's bounds from its anchor to a cell, widened to the unit it selects by.
void span(CellAt to) {
  CellAt a = gSel.anchor, b = clamped(to);
  if (before(b, a)) std::swap(a, b);
  const Cell* cells = &gSel.space->cells[0][0];
  if (gSel.by == SelectBy::Word) {
    // a blank cell is a word of its own; a non-blank one runs on to the nearest blanks of its row
    const auto blank = [&](CellAt at) { return isBlank(cells[at.row * kCols + at.col]); };
    if (!blank(a))
      while (a.col > 0 && !blank(CellAt{a.row, a.col - 1})) --a.col;
    if (!blank(b))
      while (b.col < kCols - 1 && !blank(CellAt{b.row, b.col + 1})) ++b.col;
  } else if (gSel.by == SelectBy::Row) {
    a.col = 0;
    b.col = kCols - 1;
  }
  gSel.first = a;
  gSel.last = b;
  std::memcpy(gSel.shown, gSel.space->cells, sizeof gSel.shown);
}

bool columnsOf(int row, int* pFirst, int* pLast) {
  if (gSel.space == nullptr || row < gSel.first.row || row > gSel.last.row) return false;
  *pFirst = row == gSel.first.row ? gSel.first.col : 0;
  *pLast = row == gSel.last.row ? gSel.last.col : kCols - 1;
  return true;
}

std::uint32_t rowsHeld() {
  if (gSel.space == nullptr) return 0;
  return ((1u << gSel.last.row) << 1) - (1u << gSel.first.row);
}

}  // namespace

void selectFrom(const Space* space, CellAt at, SelectBy by) {
  gSel.space = space;
  gSel.by = by;
  gSel.anchor = clamped(at);
  span(at);
}

void selectTo(CellAt to) {
  if (gSel.space != nullptr) span(to);
}

void selectNone() { gSel.space = nullptr; }

bool selectedColumns(const Space& space, int row, int* pFirst, int* pLast) {
  return gSel.space == &space && columnsOf(row, pFirst, pLast);
}

std::uint32_t selectedRows(const Space& space) { return gSel.space == &space ? rowsHeld() : 0; }

std::u32string selectedText() {
  std::u32string text;
  int first = 0, last = 0;
  for (int row = 0; row < kRows; ++row) {
    if (!columnsOf(row, &first, &last)) continue;
    if (row > gSel.first.row) text += U'\n';
    const Cell* cells = gSel.shown[row];
    while (last >= first && isBlank(cells[last])) --last;  // trailing blanks are no text
    for (int col = first; col <= last; ++col) {
      const GlyphSource src = glyphSource(cells[col].ch);
      if (src.half != 2 && src.cp != kGlyphNone) text += combinedText(src.cp);  // a wide character once
    }
  }
  return text;
}

std::uint32_t dropChangedSelection(const Space& space) {
  if (gSel.space != &space) return 0;
  int first = 0, last = 0;
  for (int row = 0; row < kRows; ++row) {
    if (!columnsOf(row, &first, &last)) continue;
    for (int col = first; col <= last; ++col) {
      if (space.cells[row][col].ch == gSel.shown[row][col].ch) continue;
      const std::uint32_t rows = rowsHeld();
      selectNone();
      return rows;
    }
  }
  return 0;
}

}  // namespace os::vio
