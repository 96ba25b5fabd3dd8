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
#include <utility>
#include <vector>

#include "os/vio/boxglyphs.h"
#include "os/vio/cp850.h"

namespace os::vio {
namespace {

// The 16 colours of the attribute nibbles, as the CGA shows them.
constexpr QRgb kPalette[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

// Characters whose lowest pels the baseline must keep inside the cell: the underscore and descenders.
constexpr char kLowest[] = "_gjpqy|,;";

// The cell in pels of the window (ratio 1), and the font's pixel size there.
struct Base {
  int cx = 0;
  int cy = 0;
  int pixelSize = 0;
};

// An atlas's glyphs in the two colours of one attribute: laid out as the coverage, a pel each.
using Tiles = std::vector<QRgb>;

// window thread only, like every call of this file
Base* gBase = nullptr;
std::map<int, GlyphAtlas> gAtlases;  // by device pixel ratio in thousandths
// by ratio key and attribute, each made on first use: rendering a row is then a copy per glyph line
std::map<std::pair<int, std::uint8_t>, Tiles> gTiles;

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

// The tiles of an attribute at an atlas, made on first use.
const Tiles& tilesFor(const GlyphAtlas& at, int key, std::uint8_t attr) {
  auto it = gTiles.find({key, attr});
  if (it != gTiles.end()) return it->second;
  const QRgb fg = kPalette[attr & 0x0F];
  const QRgb bg = kPalette[attr >> 4];
  Tiles tiles(at.coverage.size());
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const unsigned a = at.coverage[i];
    tiles[i] = a == 0 ? bg : a == 255 ? fg : blend(bg, fg, a);
  }
  return gTiles.emplace(std::make_pair(key, attr), std::move(tiles)).first->second;
}

}  // namespace

int glyphWidth() { return base().cx; }
int glyphHeight() { return base().cy; }

const GlyphAtlas& glyphAtlas(double dpr) {
  const int key = ratioKey(dpr);
  auto it = gAtlases.find(key);
  if (it == gAtlases.end()) it = gAtlases.emplace(key, makeAtlas(key / 1000.0)).first;
  return it->second;
}

void renderGlyphRow(QImage& image, int left, int top, const Cell* cells, double dpr) {
  const GlyphAtlas& at = glyphAtlas(dpr);
  const int key = ratioKey(dpr);
  const std::size_t width = static_cast<std::size_t>(256) * at.cx;
  // the cells and the part of each that lie inside the image: whole cells but at its edges
  const int colFirst = std::max(0, -left / at.cx);
  const int colEnd = std::min(kCols, (image.width() - left + at.cx - 1) / at.cx);
  const int yFirst = std::max(0, -top);
  const int yEnd = std::min(at.cy, image.height() - top);
  if (colFirst >= colEnd || yFirst >= yEnd) return;
  // the row's cells' tiles, looked up once per run of one attribute
  const QRgb* tiles[kCols];
  for (int col = colFirst; col < colEnd; ++col) {
    const std::uint8_t attr = cells[col].attr;
    tiles[col] = col > colFirst && attr == cells[col - 1].attr ? tiles[col - 1] : tilesFor(at, key, attr).data();
  }
  const qsizetype cbLine = image.bytesPerLine();
  const int cxImage = image.width();
  uchar* line = image.scanLine(top + yFirst);
  for (int y = yFirst; y < yEnd; ++y, line += cbLine) {
    auto* out = reinterpret_cast<QRgb*>(line);
    const std::size_t iLine = static_cast<std::size_t>(y) * width;
    for (int col = colFirst; col < colEnd; ++col) {
      const int x0 = left + col * at.cx;
      const QRgb* glyph = tiles[col] + iLine + cells[col].ch * at.cx;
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
