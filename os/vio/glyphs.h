// The cell font and its glyph atlas: the 256 glyphs of code page 850 drawn once at the cell's size,
// and a row of cells rendered from them in the 16 attribute colours.
// Owned by the cell view (os/vio); window thread only.
#pragma once

#include "os/vio/viospace.h"

class QImage;

namespace os::vio {

// The character cell's size in pels; the font is chosen on the first call of either.
int glyphWidth();
int glyphHeight();

// Renders kCols cells into the glyphHeight() pel lines of image from line top, columns from pel 0;
// image is Format_RGB32 and at least kCols * glyphWidth() wide.
void renderGlyphRow(QImage& image, int top, const Cell* cells);

}  // namespace os::vio
