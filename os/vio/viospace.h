// Inside view of a presentation space, for the window layer that draws it and for tests.
// Owned by os/; read on the window thread only.
// Every change marks its rows dirty and calls the space's change hook once per call.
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
  bool cursorMoved = false;
  HDC hdc = NULLHANDLE;         // bound device context, or none
};

// The space behind a handle, or nullptr.
Space* spaceOf(HVPS hvps);

// Called after every change to a bound space (rows that changed, cursor or origin moves) and on
// VioAssociate / VioShowPS, so that the window layer can schedule a repaint of what changed.
using ChangeHook = void (*)(HVPS hvps, Space& space, bool fullRepaint);
void setChangeHook(ChangeHook hook);

}  // namespace os::vio
