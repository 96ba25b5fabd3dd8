// The cell font and its glyph atlases: the 256 glyphs of code page 850 drawn once per device pixel
// ratio, greyscale-antialiased, on a cell of whole device pels; and a row of cells rendered from them
// in the 16 attribute colours. Owned by the cell view (os/vio); window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "os/vio/glyphset.h"
#include "os/vio/viospace.h"

class QImage;

namespace os::vio {

// The character cell's size in the window's pels (device pixel ratio 1); the font is chosen on the
// first call of any function here.
int glyphWidth();
int glyphHeight();

// The 256 glyphs side by side at one device pixel ratio: cx and cy are the cell in device pels,
// round(glyphWidth() * ratio) by round(glyphHeight() * ratio); each pel holds the glyph's coverage.
// The glyphs beyond code page 850 (glyphset.h) are further pages laid out the same, drawn as given.
struct GlyphAtlas {
  int cx = 0;
  int cy = 0;
  std::vector<std::uint8_t> coverage;  // cy lines of 256 * cx pels, 0 (background) to 255 (glyph)
  int pixelSize = 0;                   // the font's, and its baseline's pel line
  int baseline = 0;
  int underline = 0;                   // the pel line of an underline
  std::vector<std::uint8_t> pages[kGlyphPages];  // [0] unused: that is coverage
  int drawn[kGlyphPages] = {};                   // the glyphs of each page drawn so far
};

// The atlas for a device pixel ratio, made on first use and kept.
const GlyphAtlas& glyphAtlas(double dpr);

// Renders kCols cells (any glyph, attribute and flags) at a device pixel ratio into image (Format_RGB32), the first cell's top left
// pel at (left, top); the pels that fall outside the image are left out.
void renderGlyphRow(QImage& image, int left, int top, const Cell* cells, double dpr);

}  // namespace os::vio
