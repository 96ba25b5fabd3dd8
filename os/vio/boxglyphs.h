// The line-drawing, shade and block glyphs of code page 850, drawn on the pel grid rather than taken
// from the font, so that a line meets the line of the next cell, and a block the next block, exactly.
// Pure functions for the glyph atlas; any thread.
#pragma once

#include <cstdint>

namespace os::vio {

// True for the bytes drawn here: the light and double lines, the three shades and the three blocks.
bool drawsBoxGlyph(unsigned char ch);

// Writes the glyph's coverage (0 background to 255 glyph) into a cell of cx by cy pels at out, whose
// lines are stride pels apart. A byte not drawn here leaves the cell as it is.
void drawBoxGlyph(unsigned char ch, int cx, int cy, std::uint8_t* out, int stride);

}  // namespace os::vio
