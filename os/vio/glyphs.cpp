// The cell font and its glyph atlas, and the rendering of a row of cells from it.
#include "os/vio/glyphs.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <vector>

#include "os/vio/cp850.h"

namespace os::vio {
namespace {

// The 16 colours of the attribute nibbles, as the CGA shows them.
constexpr QRgb kPalette[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

// The 256 glyphs of the font, side by side, one word per pel: all ones where the glyph is drawn.
struct Atlas {
  int cx = 0;
  int cy = 0;
  std::vector<std::uint32_t> masks;  // cy rows of 256 * cx pels
};

// window thread only, like every call of this file
Atlas* gAtlas = nullptr;

QFont cellFont() {
  const QString family = QStringLiteral("DejaVu Sans Mono");
  if (!QFontDatabase::families().contains(family))
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
  QFont font(family);
  font.setStyleHint(QFont::Monospace);
  font.setStyleStrategy(QFont::NoAntialias);  // crisp cells, as a character display shows them
  // the pixel size whose cell comes nearest 8 x 16
  int best = 14;
  int bestDistance = 1 << 30;
  for (int px = 10; px <= 20; ++px) {
    font.setPixelSize(px);
    const QFontMetrics fm(font);
    const int distance = std::abs(fm.horizontalAdvance(QLatin1Char('M')) - 8) * 2 + std::abs(fm.height() - 16);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = px;
    }
  }
  font.setPixelSize(best);
  return font;
}

const Atlas& atlas() {
  if (gAtlas) return *gAtlas;
  gAtlas = new Atlas;  // one font size for the life of the program
  const QFont font = cellFont();
  const QFontMetrics fm(font);
  gAtlas->cx = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
  gAtlas->cy = std::max(1, fm.height());
  QImage image(256 * gAtlas->cx, gAtlas->cy, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::white);
  for (int ch = 1; ch < 256; ++ch) {
    const char32_t cp = cp850::toUnicode(static_cast<unsigned char>(ch));
    const QRect cell(ch * gAtlas->cx, 0, gAtlas->cx, gAtlas->cy);
    painter.setClipRect(cell);
    painter.drawText(cell.x(), fm.ascent(), QString::fromUcs4(&cp, 1));
  }
  painter.end();
  // the font is drawn without antialiasing, so a pel is either the glyph's or the background's
  const int width = 256 * gAtlas->cx;
  gAtlas->masks.resize(static_cast<std::size_t>(width) * gAtlas->cy);
  for (int y = 0; y < gAtlas->cy; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    std::uint32_t* masks = gAtlas->masks.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x) masks[x] = qGray(line[x]) >= 128 ? ~0u : 0u;
  }
  return *gAtlas;
}

}  // namespace

int glyphWidth() { return atlas().cx; }
int glyphHeight() { return atlas().cy; }

void renderGlyphRow(QImage& image, int top, const Cell* cells) {
  const Atlas& at = atlas();
  const std::size_t width = static_cast<std::size_t>(256) * at.cx;
  for (int y = 0; y < at.cy; ++y) {
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(top + y));
    const std::uint32_t* glyphs = at.masks.data() + static_cast<std::size_t>(y) * width;
    for (int col = 0; col < kCols; ++col) {
      const Cell cell = cells[col];
      const QRgb fg = kPalette[cell.attr & 0x0F];
      const QRgb bg = kPalette[cell.attr >> 4];
      const std::uint32_t* glyph = glyphs + cell.ch * at.cx;
      QRgb* px = out + col * at.cx;
      for (int x = 0; x < at.cx; ++x) px[x] = bg ^ ((fg ^ bg) & glyph[x]);
    }
  }
}

}  // namespace os::vio
