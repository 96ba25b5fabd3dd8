// The glyph atlas at the device pixel ratios of today's screens: whole-pel cells, the underscore and
// the descenders inside the cell, line and block glyphs that meet their neighbours without a seam.
#include <gtest/gtest.h>


#include <QColor>
#include <QImage>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "os/vio/cp850.h"
#include "os/vio/glyphs.h"

namespace {

using os::vio::GlyphAtlas;

constexpr int kLit = 128;  // a pel at least half covered
// the colours of attribute nibbles 0, 1, 7 and 14, as the CGA shows them
const std::map<int, QColor> kCga = {{0x0, QColor(0, 0, 0)}, {0x1, QColor(0, 0, 0xAA)}, {0x7, QColor(0xAA, 0xAA, 0xAA)},
                                    {0xE, QColor(0xFF, 0xFF, 0x55)}};

int at(const GlyphAtlas& a, unsigned char ch, int x, int y) {
  return a.coverage[static_cast<std::size_t>(y) * 256 * a.cx + ch * a.cx + x];
}

// The lowest pel line of the glyph with a lit pel, or -1 for an empty glyph.
int lowestLit(const GlyphAtlas& a, unsigned char ch) {
  for (int y = a.cy - 1; y >= 0; --y)
    for (int x = 0; x < a.cx; ++x)
      if (at(a, ch, x, y) >= kLit) return y;
  return -1;
}

int litInLine(const GlyphAtlas& a, unsigned char ch, int y) {
  int n = 0;
  for (int x = 0; x < a.cx; ++x) n += at(a, ch, x, y) >= kLit;
  return n;
}

struct Ratio {
  const char* name;
  double dpr;
};

class GlyphRatioTest : public ::testing::TestWithParam<Ratio> {
 protected:
  const GlyphAtlas& atlas() { return os::vio::glyphAtlas(GetParam().dpr); }
};

TEST_P(GlyphRatioTest, CellIsWholeDevicePelsOfTheWindowsCell) {
  const double dpr = GetParam().dpr;
  EXPECT_EQ(atlas().cx, std::lround(os::vio::glyphWidth() * dpr));
  EXPECT_EQ(atlas().cy, std::lround(os::vio::glyphHeight() * dpr));
  EXPECT_EQ(atlas().coverage.size(), static_cast<std::size_t>(256 * atlas().cx * atlas().cy));
}

TEST_P(GlyphRatioTest, UnderscoreAndDescendersStayInsideTheCell) {
  const GlyphAtlas& a = atlas();
  const int underscore = lowestLit(a, '_');
  ASSERT_GE(underscore, 0) << "the underscore is drawn";
  EXPECT_GE(litInLine(a, '_', underscore), a.cx / 2) << "its line runs across the cell";
  const int baseline = lowestLit(a, 'x');  // x stands on the baseline
  EXPECT_GT(underscore, baseline);
  for (unsigned char ch : {'g', 'j', 'p', 'q', 'y'}) {
    // a descender reaches well below the baseline, and ends before the last line (not cut by it)
    const int lowest = lowestLit(a, ch);
    EXPECT_GE(lowest - baseline, std::lround(2 * GetParam().dpr)) << ch;
    EXPECT_LT(litInLine(a, ch, a.cy - 1), a.cx / 2 + 1) << ch;
  }
}

// The four arms of the line glyphs, light (1) or double (2), from their Unicode names.
struct Arms {
  unsigned char ch;
  int up, right, down, left;
};

std::vector<Arms> lineGlyphs() {
  struct ByCode {
    char32_t cp;
    int up, right, down, left;
  };
  static constexpr ByCode kCodes[] = {
      {0x2500, 0, 1, 0, 1}, {0x2502, 1, 0, 1, 0}, {0x250C, 0, 1, 1, 0}, {0x2510, 0, 0, 1, 1},
      {0x2514, 1, 1, 0, 0}, {0x2518, 1, 0, 0, 1}, {0x251C, 1, 1, 1, 0}, {0x2524, 1, 0, 1, 1},
      {0x252C, 0, 1, 1, 1}, {0x2534, 1, 1, 0, 1}, {0x253C, 1, 1, 1, 1}, {0x2550, 0, 2, 0, 2},
      {0x2551, 2, 0, 2, 0}, {0x2554, 0, 2, 2, 0}, {0x2557, 0, 0, 2, 2}, {0x255A, 2, 2, 0, 0},
      {0x255D, 2, 0, 0, 2}, {0x2560, 2, 2, 2, 0}, {0x2563, 2, 0, 2, 2}, {0x2566, 0, 2, 2, 2},
      {0x2569, 2, 2, 0, 2}, {0x256C, 2, 2, 2, 2},
  };
  std::vector<Arms> arms;
  for (int b = 0xB0; b <= 0xDF; ++b)
    for (const ByCode& c : kCodes)
      if (os::cp850::toUnicode(static_cast<unsigned char>(b)) == c.cp)
        arms.push_back(Arms{static_cast<unsigned char>(b), c.up, c.right, c.down, c.left});
  return arms;
}

TEST_P(GlyphRatioTest, LinesMeetTheirNeighboursWithoutASeam) {
  const GlyphAtlas& a = atlas();
  const std::vector<Arms> lines = lineGlyphs();
  ASSERT_EQ(lines.size(), 22u) << "every light and double line of the code page";
  int pairs = 0;
  for (const Arms& l : lines) {
    for (const Arms& r : lines) {
      // l's right edge against r's left edge, and l's bottom edge against r's top edge
      if (l.right != 0 && l.right == r.left) {
        for (int y = 0; y < a.cy; ++y) {
          const int left = at(a, l.ch, a.cx - 1, y), right = at(a, r.ch, 0, y);
          ASSERT_TRUE(left == 0 || left == 255) << "crisp edge";
          ASSERT_EQ(left, right) << std::hex << int(l.ch) << " | " << int(r.ch) << " line " << std::dec << y;
        }
        ++pairs;
      }
      if (l.down != 0 && l.down == r.up) {
        for (int x = 0; x < a.cx; ++x)
          ASSERT_EQ(at(a, l.ch, x, a.cy - 1), at(a, r.ch, x, 0)) << std::hex << int(l.ch) << " over " << int(r.ch);
        ++pairs;
      }
    }
    // an arm reaches its edge, a missing arm leaves the edge blank
    EXPECT_EQ(litInLine(a, l.ch, 0) > 0, l.up != 0) << std::hex << int(l.ch);
    EXPECT_EQ(litInLine(a, l.ch, a.cy - 1) > 0, l.down != 0) << std::hex << int(l.ch);
  }
  EXPECT_GT(pairs, 100);
}

TEST_P(GlyphRatioTest, BlocksAndShadesFillTheirPartEvenly) {
  const GlyphAtlas& a = atlas();
  struct Fill {
    unsigned char ch;
    int top, bottom, value;  // lines top..bottom-1 hold value, the rest 0
  };
  const Fill fills[] = {
      {0xDB, 0, a.cy, 255},      {0xDF, 0, a.cy / 2, 255}, {0xDC, a.cy / 2, a.cy, 255},
      {0xB0, 0, a.cy, 64},       {0xB1, 0, a.cy, 128},     {0xB2, 0, a.cy, 191},
  };
  for (const Fill& f : fills)
    for (int y = 0; y < a.cy; ++y)
      for (int x = 0; x < a.cx; ++x)
        ASSERT_EQ(at(a, f.ch, x, y), y >= f.top && y < f.bottom ? f.value : 0)
            << std::hex << int(f.ch) << std::dec << " at " << x << "," << y;
}

TEST_P(GlyphRatioTest, TextGlyphsAreAntialiasedInGrey) {
  const GlyphAtlas& a = atlas();
  int partial = 0, full = 0;
  for (unsigned char ch : {'A', 'S', 'w', '@'})
    for (int y = 0; y < a.cy; ++y)
      for (int x = 0; x < a.cx; ++x) {
        const int c = at(a, ch, x, y);
        partial += c > 0 && c < 255;
        full += c == 255;
      }
  EXPECT_GT(partial, 10) << "edges in grey levels";
  EXPECT_GT(full, 5) << "and solid strokes";
}

// A row of cells in two attributes, rendered at offsets that put parts of it outside the image: each
// pel inside is the cell's background blended to its foreground by the glyph's coverage, and nothing
// outside the row is touched.
TEST_P(GlyphRatioTest, RowIsTheAttributesColoursBlendedByCoverageAndClipped) {
  const GlyphAtlas& a = atlas();
  os::vio::Cell cells[os::vio::kCols];
  for (int col = 0; col < os::vio::kCols; ++col)
    cells[col] = os::vio::Cell{static_cast<unsigned char>("Ag_|\xDB\xB1 w"[col % 8]), col < 40 ? std::uint8_t{0x07} : std::uint8_t{0x1E}};
  const QRgb kUntouched = 0xFF123456;
  // (left, top) in pels of the image, which is 37 cells by 1.5 rows
  const int aOffsets[][2] = {{0, 0}, {-5, -3}, {3, 2}, {-17 * a.cx / 8, a.cy / 2}, {30 * a.cx, -a.cy + 1}};
  for (const auto& offset : aOffsets) {
    const int left = offset[0], top = offset[1];
    QImage image(37 * a.cx, a.cy * 3 / 2, QImage::Format_RGB32);
    image.fill(kUntouched);
    os::vio::renderGlyphRow(image, left, top, cells, GetParam().dpr);
    int cWrong = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const int cy = y - top, cx = x - left;
        QRgb expected = kUntouched;
        if (cy >= 0 && cy < a.cy && cx >= 0 && cx < os::vio::kCols * a.cx) {
          const os::vio::Cell& cell = cells[cx / a.cx];
          const QColor fg = kCga.at(cell.attr & 0x0F), bg = kCga.at(cell.attr >> 4);
          const int c = at(a, cell.ch, cx % a.cx, cy);
          const auto mix = [c](int b, int f) { return (b * (255 - c) + f * c + 127) / 255; };
          expected = qRgb(mix(bg.red(), fg.red()), mix(bg.green(), fg.green()), mix(bg.blue(), fg.blue()));
        }
        cWrong += image.pixel(x, y) != expected;
      }
    EXPECT_EQ(cWrong, 0) << "at (" << left << ", " << top << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Ratios, GlyphRatioTest,
                         ::testing::Values(Ratio{"One", 1.0}, Ratio{"OneAndAQuarter", 1.25}, Ratio{"OneAndAHalf", 1.5},
                                           Ratio{"Two", 2.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
