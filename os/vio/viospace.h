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

struct Cell {
  std::uint8_t ch;
  std::uint8_t attr;
};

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

}  // namespace os::vio
