// The character-cell presentation spaces: a small fixed table of 25 x 80 spaces kept in memory.
// Window thread only; each change is recorded in the space, where the window layer looks for it.
#include "os/vio/viospace.h"

#include <array>
#include <cstring>

namespace os::vio {
namespace {

constexpr USHORT kLast = 0xFFFF;      // "the last row / column", and "every line" for a scroll
// Bits 0 to 24 set, one a row; the shift needs kRows below 32.
constexpr std::uint32_t kAllRows = (1u << kRows) - 1;

// Destroying a space only clears used, so the old contents stay here until the slot is handed out
// again.
struct Slot {
  bool used = false;
  Space space;
};

// window thread only, like every call of this file
std::array<Slot, kMaxSpaces> slots;

// A handle is its slot's index plus one, so 0 never names a space. The range is checked before the
// table is indexed. A destroyed handle finds nothing until its slot is reused; from then on the
// same number names the new space.
Space* find(HVPS hvps) {
  if (hvps == 0 || hvps > kMaxSpaces) return nullptr;
  Slot& slot = slots[hvps - 1];
  return slot.used ? &slot.space : nullptr;
}

std::uint32_t rowBit(int row) { return 1u << row; }

// Both ends are included: rows 2 to 4 give (16 << 1) - 4 = 28, which is bits 2, 3 and 4.
std::uint32_t rowSpan(int top, int bottom) { return (rowBit(bottom) << 1) - rowBit(top); }

// Records the changed rows, and one change, per call.
void changed(Space& space, std::uint32_t rows, bool fRedrawAll) {
  // Marks are added to those already there, since several calls may come before the view takes
  // them; only the count tells the calls apart.
  space.dirtyRows |= rows;
  space.fRedrawAll = space.fRedrawAll || fRedrawAll;
  ++space.cChanges;
}

void fillRows(Space& space, int top, int bottom, int left, int right, Cell cell) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) space.cells[r][c] = cell;
}

void copyRow(Space& space, int from, int to, int left, int right) {
  std::memmove(&space.cells[to][left], &space.cells[from][left], sizeof(Cell) * (right - left + 1));
}

// The region of a scroll, with 0xFFFF as the last row or column; an edge outside the space fails.
struct Region {
  int top, left, bottom, right;
};

// Only the bottom and right edges take 0xFFFF as the last; a top or left of 0xFFFF fails as out of
// range. Edges are tested before their order, so a bad row is reported ahead of a bad column, and
// either ahead of a reversed region.
USHORT region(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol, Region* pr) {
  pr->top = usTopRow;
  pr->left = usLeftCol;
  pr->bottom = usBotRow == kLast ? kRows - 1 : usBotRow;
  pr->right = usRightCol == kLast ? kCols - 1 : usRightCol;
  if (pr->top >= kRows || pr->bottom >= kRows) return ERROR_VIO_ROW;
  if (pr->left >= kCols || pr->right >= kCols) return ERROR_VIO_COL;
  if (pr->top > pr->bottom || pr->left > pr->right) return ERROR_VIO_INVALID_PARMS;
  return NO_ERROR;
}

enum class Direction { Up, Down };

// All checks come before the first cell is moved, so a failing call leaves the space as it was.
// pbCell must point to two bytes, the character and then its attribute.
USHORT scroll(Direction dir, USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol,
              USHORT cbLines, const BYTE* pbCell, HVPS hvps) {
  Space* space = find(hvps);
  if (space == nullptr) return ERROR_VIO_INVALID_HANDLE;
  if (pbCell == nullptr) return ERROR_VIO_INVALID_PARMS;
  Region rg;
  if (USHORT rc = region(usTopRow, usLeftCol, usBotRow, usRightCol, &rg)) return rc;
  // Scrolling by nothing succeeds without a mark, but only with valid arguments.
  if (cbLines == 0) return NO_ERROR;
  // The flags take their default of 0, so the filled cells carry no underline.
  const Cell fill{pbCell[0], pbCell[1]};
  const int height = rg.bottom - rg.top + 1;
  // At the full height the copy loops below do not run and the fill covers the whole region.
  const int n = cbLines >= height ? height : cbLines;  // 0xFFFF is always >= the height
  if (dir == Direction::Up) {
    // Goes from the top down, so that each row is read before it is overwritten. For rows 0 to 4
    // and n = 2, rows 2, 3 and 4 go to 0, 1 and 2, then rows 3 and 4 are filled.
    for (int r = rg.top; r + n <= rg.bottom; ++r) copyRow(*space, r + n, r, rg.left, rg.right);
    fillRows(*space, rg.bottom - n + 1, rg.bottom, rg.left, rg.right, fill);
  } else {
    // The mirror case must go from the bottom up: with the same numbers, rows 2, 1 and 0 go to 4,
    // 3 and 2, then rows 0 and 1 are filled.
    for (int r = rg.bottom; r - n >= rg.top; --r) copyRow(*space, r - n, r, rg.left, rg.right);
    fillRows(*space, rg.top, rg.top + n - 1, rg.left, rg.right, fill);
  }
  changed(*space, rowSpan(rg.top, rg.bottom), false);
  return NO_ERROR;
}

}  // namespace

Space* spaceOf(HVPS hvps) { return find(hvps); }

// An unbound space holds NULLHANDLE, so that value is kept from matching one. If several spaces
// hold the same context, the lowest handle wins.
Space* boundSpace(HDC hdc) {
  for (Slot& slot : slots)
    if (slot.used && hdc != NULLHANDLE && slot.space.hdc == hdc) return &slot.space;
  return nullptr;
}

USHORT writeCells(HVPS hvps, USHORT row, USHORT col, const Cell* cells, USHORT n) {
  Space* space = find(hvps);
  if (space == nullptr) return ERROR_VIO_INVALID_HANDLE;
  if (row >= kRows) return ERROR_VIO_ROW;
  if (col >= kCols) return ERROR_VIO_COL;
  if (n == 0) return NO_ERROR;
  if (cells == nullptr) return ERROR_VIO_INVALID_PARMS;
  // Ten cells at column 75 write five; the rest are dropped and the call still succeeds.
  std::memcpy(&space->cells[row][col], cells, sizeof(Cell) * (n < kCols - col ? n : kCols - col));
  changed(*space, rowBit(row), false);
  return NO_ERROR;
}

}  // namespace os::vio

using namespace os::vio;

USHORT VioCreatePS(HVPS* phvps, SHORT sDepth, SHORT sWidth, SHORT sFormat, SHORT sAttrs, HVPS hvpsReserved) {
  if (phvps == nullptr || sDepth != kRows || sWidth != kCols || sFormat != 0 || sAttrs != 1 || hvpsReserved != 0)
    return ERROR_VIO_INVALID_PARMS;
  for (int i = 0; i < static_cast<int>(slots.size()); ++i) {
    if (slots[i].used) continue;
    slots[i].used = true;
    Space& space = slots[i].space;
    // Clears what an earlier space left in the slot, its binding, origin and cursor included.
    space = Space{};
    fillRows(space, 0, kRows - 1, 0, kCols - 1, Cell{0x20, 0x07});
    // Set directly, not through changed(), so a new space starts with cChanges at 0.
    space.dirtyRows = kAllRows;
    *phvps = static_cast<HVPS>(i + 1);
    return NO_ERROR;
  }
  return ERROR_NOT_ENOUGH_MEMORY;
}

USHORT VioDestroyPS(HVPS hvps) {
  if (find(hvps) == nullptr) return ERROR_VIO_INVALID_HANDLE;
  slots[hvps - 1].used = false;
  return NO_ERROR;
}

USHORT VioAssociate(HDC hdc, HVPS hvps) {
  Space* space = find(hvps);
  if (space == nullptr) return ERROR_VIO_INVALID_HANDLE;
  // an unbinding counts too: the window the space leaves stops showing it
  if (space->hdc == NULLHANDLE && hdc == NULLHANDLE) return NO_ERROR;
  space->hdc = hdc;
  changed(*space, kAllRows, true);
  return NO_ERROR;
}

// The arguments are only checked: whatever extent they name, the whole window is marked for
// redrawing.
USHORT VioShowPS(SHORT sDepth, SHORT sWidth, SHORT sCellOStart, HVPS hvps) {
  Space* space = find(hvps);
  if (space == nullptr) return ERROR_VIO_INVALID_HANDLE;
  if (sDepth <= 0 || sDepth > kRows || sWidth <= 0 || sWidth > kCols || sCellOStart < 0 ||
      sCellOStart >= kRows * kCols)
    return ERROR_VIO_INVALID_PARMS;
  changed(*space, kAllRows, true);
  return NO_ERROR;
}

USHORT VioSetOrg(SHORT sRow, SHORT sColumn, HVPS hvps) {
  Space* space = find(hvps);
  if (space == nullptr) return ERROR_VIO_INVALID_HANDLE;
  if (sRow < 0 || sRow >= kRows) return ERROR_VIO_ROW;
  if (sColumn < 0 || sColumn >= kCols) return ERROR_VIO_COL;
  // Setting the same origin again costs no redraw.
  if (space->originRow == sRow && space->originCol == sColumn) return NO_ERROR;
  space->originRow = sRow;
  space->originCol = sColumn;
  // every shown cell moves, so the whole window is drawn again
  changed(*space, kAllRows, true);
  return NO_ERROR;
}

USHORT VioScrollUp(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol, USHORT cbLines,
                   const BYTE* pbCell, HVPS hvps) {
  return scroll(Direction::Up, usTopRow, usLeftCol, usBotRow, usRightCol, cbLines, pbCell, hvps);
}

USHORT VioScrollDn(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol, USHORT cbLines,
                   const BYTE* pbCell, HVPS hvps) {
  return scroll(Direction::Down, usTopRow, usLeftCol, usBotRow, usRightCol, cbLines, pbCell, hvps);
}

USHORT VioWrtCharStr(PCCH pchString, USHORT cbString, USHORT usRow, USHORT usColumn, HVPS hvps) {
  Space* space = find(hvps);
  if (space == nullptr) return ERROR_VIO_INVALID_HANDLE;
  if (usRow >= kRows) return ERROR_VIO_ROW;
  if (usColumn >= kCols) return ERROR_VIO_COL;
  if (cbString == 0) return NO_ERROR;
  if (pchString == nullptr) return ERROR_VIO_INVALID_PARMS;
  const int n = cbString < kCols - usColumn ? cbString : kCols - usColumn;
  Cell* row = space->cells[usRow];
  // The cast keeps bytes from 0x80 up within 0 to 255; where char is signed, 0xE4 would otherwise
  // become 0xFFE4, a glyph index beyond the code page.
  for (int i = 0; i < n; ++i) row[usColumn + i].ch = static_cast<std::uint8_t>(pchString[i]);
  changed(*space, rowBit(usRow), false);
  return NO_ERROR;
}

USHORT VioSetCurPos(USHORT usRow, USHORT usColumn, HVPS hvps) {
  Space* space = find(hvps);
  if (space == nullptr) return ERROR_VIO_INVALID_HANDLE;
  if (usRow >= kRows) return ERROR_VIO_ROW;
  if (usColumn >= kCols) return ERROR_VIO_COL;
  if (space->cursorRow == usRow && space->cursorCol == usColumn) return NO_ERROR;
  // the row the cursor leaves and the row it enters both need drawing again
  const std::uint32_t rows = rowBit(space->cursorRow) | rowBit(usRow);
  // The mask above must be built first, as it needs the old row.
  space->cursorRow = usRow;
  space->cursorCol = usColumn;
  space->cursorMoved = true;
  changed(*space, rows, false);
  return NO_ERROR;
}

USHORT VioSetCurType(const VIOCURSORINFO* pvci, HVPS hvps) {
  Space* space = find(hvps);
  if (space == nullptr) return ERROR_VIO_INVALID_HANDLE;
  if (pvci == nullptr) return ERROR_VIO_INVALID_PARMS;
  // The shape is taken unchecked; the view limits the scan lines to the cell's height when it
  // draws.
  space->cursor = *pvci;
  space->cursorMoved = true;
  changed(*space, rowBit(space->cursorRow), false);
  return NO_ERROR;
}
