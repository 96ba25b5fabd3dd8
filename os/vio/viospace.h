// Inside view of a presentation space, for the window layer that draws it and for tests.
// Owned by os/; read on the window thread only.
// The space only records: every change marks its rows dirty and counts itself. The view looks at the
// marks when the window thread has handled a message, and takes them; nothing calls back into it.
#pragma once

#include <cstdint>

#include "os/vio/vio.h"

namespace os::vio {

constexpr int kRows = 25;
constexpr int kCols = 80;

// A cell's glyph: a code-page-850 byte (0-255), or from 256 up a glyph of glyphset.h; its attribute:
// the foreground colour in the low nibble, the background in the high; and its flags.
struct Cell {
  std::uint16_t ch;
  std::uint8_t attr;
  std::uint8_t flags = 0;
};
constexpr std::uint8_t kUnderline = 1;  // Cell::flags: a line under the glyph in its colour

struct Space {
  Cell cells[kRows][kCols];
  int originRow = 0;
  int originCol = 0;
  int cursorRow = 0;
  int cursorCol = 0;
  VIOCURSORINFO cursor{0, 15, 0, 0};
  std::uint32_t dirtyRows = 0;  // bit r: row r changed since the view last took the mask
  bool fRedrawAll = false;      // the whole window is to be drawn again (VioShowPS, an origin move,
                                // a binding); the view takes it with the mask
  bool cursorMoved = false;
  std::uint32_t cChanges = 0;   // calls that changed the space, for tests and benchmarks of callers
  HDC hdc = NULLHANDLE;         // bound device context, or none
};

// Handles are 1 to kMaxSpaces: the program needs one, tests may hold a few at once.
constexpr int kMaxSpaces = 4;

// The space behind a handle, or nullptr.
Space* spaceOf(HVPS hvps);
// The space bound to a device context, or nullptr.
Space* boundSpace(HDC hdc);
// Cells with their glyphs, attributes and flags into (row, col) onwards, cut at the row's end; 0 or
// the error of the Vio calls.
USHORT writeCells(HVPS hvps, USHORT row, USHORT col, const Cell* cells, USHORT n);

}  // namespace os::vio
