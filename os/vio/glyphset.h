// The cells' glyphs beyond code page 850: each code point a cell shows (or character with marks, as
// os/vio/combined.h codes it) gets a glyph index of its own from 256 up, on first use, in pages of 256
// that the glyph atlas draws as they fill.
// Owned by os/vio; the terminal emulation's drawing and the cell view call it on the window thread only.
#pragma once

#include <cstdint>

namespace os::vio {

constexpr int kGlyphPages = 16;  // page 0 is code page 850; so 3 840 other glyphs at most
constexpr char32_t kGlyphNone = 0;

// The glyph index that shows cp: its code-page-850 byte where that has its glyph, else an index from
// 256 up given on first use; once every index is given, the byte of '?'.
std::uint16_t glyphOf(char32_t cp);
// A character two cells wide: the index of its left half; the right half is the next index.
// Where no two indices are left, the byte of '?' (and the right half a space).
std::uint16_t wideGlyphOf(char32_t cp);
// The index after a wide glyph's left half: its right half, or a space where it fell back to '?'.
std::uint16_t rightHalfOf(std::uint16_t left);

// What index ch draws: the code point, and 0 for the whole cell, 1 for the left half, 2 for the right.
struct GlyphSource {
  char32_t cp = kGlyphNone;
  int half = 0;
};
GlyphSource glyphSource(std::uint16_t ch);
// How many indices of page (1 to kGlyphPages - 1) are given: the atlas draws those.
int glyphsGiven(int page);

}  // namespace os::vio
