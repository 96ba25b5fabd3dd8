// The emulator's cells as the space's: colours mapped to the 16 the cells show, attributes folded in,
// code points to glyph indices; and UTF-8. Owned by extras (the --vt module); VtPenBits on either thread
// under the emulator's lock, VtUnpackRow and VtShowCursor on the window thread.
#pragma once

#include <vterm.h>

#include <cstdint>

#include "os/os2def.h"
#include "os/vio/viospace.h"

// A cell in 32 bits: the code point (bits 0-20), its half (21-22: 0 whole, 1 left, 2 right of a
// wide character), underline (23) and the attribute byte (24-31).
using VtPacked = std::uint32_t;

constexpr VtPacked VtUnderlineBit = 1u << 23;

// The attribute nibble nearest a colour of the emulator's (fFore: a default stands for the light grey
// foreground, else for the black background).
std::uint8_t VtNibble(const VTermColor& colour, const VTermState* state, bool fFore);
// A cell drawn with this pen, its code point and half left 0: the attribute byte (bold as the bright
// colour, reverse swapping the two) and the underline.
VtPacked VtPenBits(const VTermColor& fg, const VTermColor& bg, bool fBold, bool fUnderline, bool fReverse,
                   const VTermState* state);
// A row of packed cells as the space's cells, glyph indices given as needed (glyphset.h).
void VtUnpackRow(const VtPacked* packed, os::vio::Cell* cells);
// The cursor at (row, col) of the space, or hidden for row -1.
void VtShowCursor(HVPS hvps, int row, int col);
