// The cell font and its glyph atlases, and the rendering of a row of cells from them.
#include "os/vio/glyphs.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "os/vio/boxglyphs.h"
#include "os/vio/combined.h"
#include "os/vio/cp850.h"
#include "os/vio/glyphset.h"
#include "os/vio/palette.h"

namespace os::vio {
namespace {

// Characters whose lowest pels the baseline must keep inside the cell: the underscore and descenders.
constexpr char kLowest[] = "_gjpqy|,;";

// The cell in pels of the window (ratio 1), and the font's pixel size there.
struct Base {
  int cx = 0;
  int cy = 0;
  int pixelSize = 0;
};

// A page of an atlas's glyphs in the two colours of one attribute, with its flags: laid out as the
// coverage, a pel each; cGlyphs of the page's glyphs are in it.
struct Tiles {
  std::vector<QRgb> pels;
  int cGlyphs = 0;
};
// ratio key, page, and the attribute with its flags
using TilesKey = std::pair<int, std::uint32_t>;

// Tiles kept at most: a stream of many colours on many pages makes them again rather than pile up.
constexpr std::size_t kMaxTiles = 64;

// window thread only, like every call of this file
Base* gBase = nullptr;
std::map<int, GlyphAtlas> gAtlases;  // by device pixel ratio in thousandths
// each made on first use: rendering a row is then a copy per glyph line
std::map<TilesKey, Tiles> gTiles;

QFont cellFont(int pixelSize) {
  // looked up once: each call would build the font database's whole family list again
  static const QString family = [] {
    const QString name = QStringLiteral("DejaVu Sans Mono");
    if (!QFontDatabase::families().contains(name))
      QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
    return name;
  }();
  QFont font(family);
  font.setStyleHint(QFont::Monospace);
  // greyscale edges: colour fringes would show in every attribute colour but the one they were made for
  font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
  font.setHintingPreference(QFont::PreferFullHinting);  // stems on whole pels
  font.setPixelSize(pixelSize);
  return font;
}

const Base& base() {
  if (gBase) return *gBase;
  gBase = new Base;  // one cell size for the life of the program
  // the pixel size whose cell comes nearest 8 x 16
  int bestDistance = 1 << 30;
  for (int px = 10; px <= 20; ++px) {
    const QFontMetrics fm(cellFont(px));
    const int cx = fm.horizontalAdvance(QLatin1Char('M'));
    const int distance = std::abs(cx - 8) * 2 + std::abs(fm.height() - 16);
    if (distance < bestDistance) {
      bestDistance = distance;
      *gBase = Base{std::max(1, cx), std::max(1, fm.height()), px};
    }
  }
  return *gBase;
}

int ratioKey(double dpr) { return static_cast<int>(std::lround(std::max(dpr, 0.25) * 1000)); }

// The lowest lit pel of the characters in kLowest, counted from the baseline (0 is the baseline's row).
int lowestBelowBaseline(const QFont& font, int cy) {
  const QFontMetrics fm(font);
  const int baseline = cy;
  QImage probe(fm.horizontalAdvance(QLatin1Char('M')) * 2, cy * 3, QImage::Format_ARGB32_Premultiplied);
  probe.fill(Qt::transparent);
  QPainter painter(&probe);
  painter.setFont(font);
  painter.setPen(Qt::white);
  for (const char* p = kLowest; *p; ++p) painter.drawText(0, baseline, QString(QLatin1Char(*p)));
  painter.end();
  for (int y = probe.height() - 1; y >= baseline; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(probe.constScanLine(y));
    for (int x = 0; x < probe.width(); ++x)
      if (qAlpha(line[x]) >= 64) return y - baseline;
  }
  return 0;
}

GlyphAtlas makeAtlas(double dpr) {
  const Base& b = base();
  GlyphAtlas at;
  at.cx = std::max(1, static_cast<int>(std::lround(b.cx * dpr)));
  at.cy = std::max(1, static_cast<int>(std::lround(b.cy * dpr)));
  // the largest size whose glyphs fit the cell's width in whole pels
  int px = std::max(1, static_cast<int>(std::lround(b.pixelSize * dpr)));
  while (px > 1 && QFontMetrics(cellFont(px)).horizontalAdvance(QLatin1Char('M')) > at.cx) --px;
  const QFont font = cellFont(px);
  const QFontMetrics fm(font);
  // the baseline as high as the underscore and the descenders need, never lower than the ascent puts it
  const int baseline = std::max(1, std::min(fm.ascent(), at.cy - 1 - lowestBelowBaseline(font, at.cy)));
  at.pixelSize = px;
  at.baseline = baseline;
  at.underline = std::min(at.cy - 1, baseline + std::max(1, at.cy / 16));
  // the font is drawn white on transparent pels, so that each pel's alpha is the glyph's coverage
  QImage image(256 * at.cx, at.cy, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::white);
  for (int ch = 1; ch < 256; ++ch) {
    if (drawsBoxGlyph(static_cast<unsigned char>(ch))) continue;
    const char32_t cp = cp850::toUnicode(static_cast<unsigned char>(ch));
    const QRect cell(ch * at.cx, 0, at.cx, at.cy);
    painter.setClipRect(cell);
    painter.drawText(cell.x(), baseline, QString::fromUcs4(&cp, 1));
  }
  painter.end();
  const int width = 256 * at.cx;
  at.coverage.resize(static_cast<std::size_t>(width) * at.cy);
  for (int y = 0; y < at.cy; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    std::uint8_t* out = at.coverage.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) out[x] = static_cast<std::uint8_t>(qAlpha(line[x]));
  }
  // lines and blocks are drawn on the pel grid, so that they meet their neighbours' without a seam
  for (int ch = 0; ch < 256; ++ch)
    if (drawsBoxGlyph(static_cast<unsigned char>(ch)))
      drawBoxGlyph(static_cast<unsigned char>(ch), at.cx, at.cy, at.coverage.data() + ch * at.cx, width);
  return at;
}

// Draws the glyphs of a page from cFrom up to those given into its coverage: a wide character's two
// halves are drawn on two cells' width and cut in two.
void drawPage(GlyphAtlas& at, int page, int cFrom, int cTo) {
  std::vector<std::uint8_t>& coverage = at.pages[page];
  const int width = 256 * at.cx;
  if (coverage.empty()) coverage.assign(static_cast<std::size_t>(width) * at.cy, 0);
  QImage image(2 * at.cx, at.cy, QImage::Format_ARGB32_Premultiplied);
  const QFont font = cellFont(at.pixelSize);
  for (int slot = cFrom; slot < cTo; ++slot) {
    const GlyphSource src = glyphSource(static_cast<std::uint16_t>(page * 256 + slot));
    if (src.cp == kGlyphNone) continue;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // a character with marks Unicode composes to none: the font's shaping sets the marks over the base
    const std::u32string text = combinedText(src.cp);
    painter.drawText(0, at.baseline, QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())));
    painter.end();
    const int x0 = src.half == 2 ? at.cx : 0;
    for (int y = 0; y < at.cy; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      std::uint8_t* out = coverage.data() + static_cast<std::size_t>(y) * width + slot * at.cx;
      for (int x = 0; x < at.cx; ++x) out[x] = static_cast<std::uint8_t>(qAlpha(line[x0 + x]));
    }
  }
  at.drawn[page] = cTo;
}

// bg to fg by a coverage of 0-255, channel by channel
QRgb blend(QRgb bg, QRgb fg, unsigned a) {
  const auto mix = [a](unsigned b, unsigned f) { return (b * (255 - a) + f * a + 127) / 255; };
  return qRgb(static_cast<int>(mix(qRed(bg), qRed(fg))), static_cast<int>(mix(qGreen(bg), qGreen(fg))),
              static_cast<int>(mix(qBlue(bg), qBlue(fg))));
}

// One pel line of a whole glyph: the widths of the common ratios are copies of a known size, which the
// compiler makes a few moves instead of a call.
inline void copyGlyphLine(QRgb* out, const QRgb* glyph, int cx) {
  switch (cx) {
    case 8: std::memcpy(out, glyph, 8 * sizeof(QRgb)); break;
    case 10: std::memcpy(out, glyph, 10 * sizeof(QRgb)); break;
    case 12: std::memcpy(out, glyph, 12 * sizeof(QRgb)); break;
    case 16: std::memcpy(out, glyph, 16 * sizeof(QRgb)); break;
    default: std::memcpy(out, glyph, static_cast<std::size_t>(cx) * sizeof(QRgb)); break;
  }
}

// The tiles of a page in an attribute with its flags at an atlas, made on first use and brought up to
// the glyphs given since.
const Tiles& tilesFor(GlyphAtlas& at, int key, int page, std::uint8_t attr, std::uint8_t flags) {
  if (page >= kGlyphPages) page = 0;  // no index is given there
  const int cGiven = page == 0 ? 256 : glyphsGiven(page);
  if (page > 0 && (at.pages[page].empty() || at.drawn[page] < cGiven)) drawPage(at, page, at.drawn[page], cGiven);
  Tiles& tiles = gTiles[{key, static_cast<std::uint32_t>(page << 16 | flags << 8 | attr)}];
  if (tiles.cGlyphs >= cGiven) return tiles;
  const std::vector<std::uint8_t>& coverage = page == 0 ? at.coverage : at.pages[page];
  const QRgb fg = kCellPalette[attr & 0x0F];
  const QRgb bg = kCellPalette[attr >> 4];
  const int width = 256 * at.cx;
  tiles.pels.resize(coverage.size());
  for (int y = 0; y < at.cy; ++y) {
    const bool fLine = (flags & kUnderline) && y == at.underline;
    for (int x = tiles.cGlyphs * at.cx; x < cGiven * at.cx; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      const unsigned a = fLine ? 255 : coverage[i];
      tiles.pels[i] = a == 0 ? bg : a == 255 ? fg : blend(bg, fg, a);
    }
  }
  tiles.cGlyphs = cGiven;
  return tiles;
}

}  // namespace

int glyphWidth() { return base().cx; }
int glyphHeight() { return base().cy; }

namespace {

GlyphAtlas& atlasAt(int key) {
  auto it = gAtlases.find(key);
  if (it == gAtlases.end()) it = gAtlases.emplace(key, makeAtlas(key / 1000.0)).first;
  return it->second;
}

}  // namespace

const GlyphAtlas& glyphAtlas(double dpr) { return atlasAt(ratioKey(dpr)); }

void renderGlyphRow(QImage& image, int left, int top, const Cell* cells, double dpr) {
  const int key = ratioKey(dpr);
  GlyphAtlas& at = atlasAt(key);
  const std::size_t width = static_cast<std::size_t>(256) * at.cx;
  // the cells and the part of each that lie inside the image: whole cells but at its edges
  const int colFirst = std::max(0, -left / at.cx);
  const int colEnd = std::min(kCols, (image.width() - left + at.cx - 1) / at.cx);
  const int yFirst = std::max(0, -top);
  const int yEnd = std::min(at.cy, image.height() - top);
  if (colFirst >= colEnd || yFirst >= yEnd) return;
  // before any tile of this row is looked up: a clear would leave the row's pointers hanging
  if (gTiles.size() > kMaxTiles) gTiles.clear();
  // the row's cells' tiles, looked up once per run of one attribute, flags and page
  const QRgb* tiles[kCols];
  for (int col = colFirst; col < colEnd; ++col) {
    const Cell& c = cells[col];
    const bool fSame = col > colFirst && c.attr == cells[col - 1].attr && c.flags == cells[col - 1].flags &&
                       c.ch >> 8 == cells[col - 1].ch >> 8;
    tiles[col] = fSame ? tiles[col - 1] : tilesFor(at, key, c.ch >> 8, c.attr, c.flags).pels.data();
  }
  const qsizetype cbLine = image.bytesPerLine();
  const int cxImage = image.width();
  uchar* line = image.scanLine(top + yFirst);
  for (int y = yFirst; y < yEnd; ++y, line += cbLine) {
    auto* out = reinterpret_cast<QRgb*>(line);
    const std::size_t iLine = static_cast<std::size_t>(y) * width;
    for (int col = colFirst; col < colEnd; ++col) {
      const int x0 = left + col * at.cx;
      const QRgb* glyph = tiles[col] + iLine + (cells[col].ch & 0xFF) * at.cx;
      if (x0 >= 0 && x0 + at.cx <= cxImage) {
        copyGlyphLine(out + x0, glyph, at.cx);
        continue;
      }
      const int xFirst = std::max(0, -x0);
      const int xEnd = std::min(at.cx, cxImage - x0);
      std::memcpy(out + x0 + xFirst, glyph + xFirst, static_cast<std::size_t>(xEnd - xFirst) * sizeof(QRgb));
    }
  }
}

}  // namespace os::vio
