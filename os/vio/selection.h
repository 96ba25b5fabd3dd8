// The selection: the cells of a bound space that the mouse marked, and their text as they showed it
// when it was marked. Owned by os/vio; the window layer makes it from mouse events, the view draws it
// inverted and tells it of every change to the space. Window thread only.
#pragma once

#include <cstdint>
#include <string>

#include "os/vio/viospace.h"

namespace os::vio {

// What a press selects: the cell under it (one click), the word around it (two), its row (three).
enum class SelectBy { Cell, Word, Row };

struct CellAt {
  int row;
  int col;
};

// A new selection of space from the cell at (a position outside the space is taken to its edge),
// widened to the word or row; any earlier selection ends.
void selectFrom(const Space* space, CellAt at, SelectBy by);
// The selection now reaches from its start to the cell to, by the unit it began with; nothing when
// there is no selection or it has been dropped.
void selectTo(CellAt to);
void selectNone();

// The columns first..last of a row of space that the selection holds; false when it holds none there.
bool selectedColumns(const Space& space, int row, int* pFirst, int* pLast);
// The rows of space the selection holds, one bit a row; 0 when it holds none.
std::uint32_t selectedRows(const Space& space);

// The selected text as it showed when selected, the glyphs as Unicode (a character with marks as its
// base and marks): the rows joined by LF, each without its trailing blanks; empty when there is none.
std::u32string selectedText();

// The view's call after every change of a space: a selection whose cells now show something else is
// dropped. Returns the rows it held then (to be drawn again), or 0 when it stays or was not there.
std::uint32_t dropChangedSelection(const Space& space);

}  // namespace os::vio
