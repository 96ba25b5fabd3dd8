// The cell view: a client's picture after known cells are written, against the colours and glyphs
// the cells must show; the cursor and the origin column; the picture at device pixel ratios 1 and 2.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "os/win/pmwin.h"
#include "os/vio/glyphs.h"
#include "os/vio/viospace.h"
#include "os/win/winregistry.h"
#include "viewtest.h"

namespace {

using viewtest::ViewTest;
using viewtest::gHvps;

constexpr QRgb kBlack = 0xFF000000, kGrey = 0xFFAAAAAA, kYellow = 0xFFFFFF55, kRed = 0xFFAA0000,
               kBlue = 0xFF0000AA, kWhite = 0xFFFFFFFF;

TEST_F(ViewTest, CellSizeIsNearEightBySixteen) {
  EXPECT_GE(cx, 7);
  EXPECT_LE(cx, 9);
  EXPECT_GE(cy, 14);
  EXPECT_LE(cy, 18);
}

TEST_F(ViewTest, CellsShowTheirGlyphsInTheirAttributeColours) {
  const VIOCURSORINFO hidden{0, 0, 0, 0xFFFF};
  VioSetCurType(&hidden, gHvps);
  put(0, 0, 0xDB, 0x1E);  // full block, yellow on blue
  put(0, 1, ' ', 0x47);   // blank, red background
  put(0, 2, 'A', 0x07);
  put(3, 40, 'A', 0x07);
  put(0, 3, 'A', 0x70);   // the same glyph, colours swapped
  put(0, 4, 0x00, 0x1F);  // NUL shows blank
  put(0, 5, 0xC4, 0x07);  // box drawing: a horizontal line reaches both edges of its cell
  VioShowPS(25, 80, 0, gHvps);
  const QImage pic = picture();
  EXPECT_TRUE(onlyColours(cell(pic, 0, 0), kYellow, kBlue, false));
  EXPECT_TRUE(onlyColours(cell(pic, 0, 1), kRed, kWhite, false));
  EXPECT_TRUE(onlyColours(cell(pic, 0, 4), kBlue, kWhite, false));
  const QImage a = cell(pic, 0, 2);
  EXPECT_EQ(a, cell(pic, 3, 40));
  QImage inverse = cell(pic, 0, 3);
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) {
      const QRgb p = a.pixel(x, y) | 0xFF000000;
      if (p == kBlack) {
        EXPECT_EQ(inverse.pixel(x, y) | 0xFF000000, kGrey);
      } else if (p == kGrey) {
        EXPECT_EQ(inverse.pixel(x, y) | 0xFF000000, kBlack);
      }
    }
  int greyPels = 0;  // glyph edges are antialiased: a pel counts when it is at least half-way to grey
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x) greyPels += qGray(a.pixel(x, y)) >= qGray(kGrey) / 2;
  EXPECT_GT(greyPels, 5);  // "A" is drawn at all
  const QImage line = cell(pic, 0, 5);
  bool fRowAcross = false;
  for (int y = 0; y < cy; ++y)
    if ((line.pixel(0, y) | 0xFF000000) == kGrey && (line.pixel(cx - 1, y) | 0xFF000000) == kGrey) fRowAcross = true;
  EXPECT_TRUE(fRowAcross);
}

TEST_F(ViewTest, CursorIsABlockOverItsScanLines) {
  const VIOCURSORINFO block{0, static_cast<USHORT>(cy - 1), 0, 0};
  VioSetCurType(&block, gHvps);
  VioSetCurPos(2, 7, gHvps);  // a blank cell, black
  QImage pic = picture();
  EXPECT_TRUE(onlyColours(cell(pic, 2, 7), kWhite, kBlack, false));
  EXPECT_TRUE(onlyColours(cell(pic, 2, 8), kBlack, kWhite, false));
  const VIOCURSORINFO hidden{0, static_cast<USHORT>(cy - 1), 0, 0xFFFF};
  VioSetCurType(&hidden, gHvps);
  pic = picture();
  EXPECT_TRUE(onlyColours(cell(pic, 2, 7), kBlack, kWhite, false));
}

TEST_F(ViewTest, OriginColumnIsTheWindowsLeftColumn) {
  const VIOCURSORINFO hidden{0, 0, 0, 0xFFFF};
  VioSetCurType(&hidden, gHvps);
  put(1, 10, 0xDB, 0x0C);
  VioShowPS(25, 80, 0, gHvps);
  VioSetOrg(0, 10, gHvps);
  const QImage pic = picture();
  EXPECT_TRUE(onlyColours(cell(pic, 1, 0), 0xFFFF5555, kBlack, false));
  // past the space's last column the window stays black
  EXPECT_TRUE(onlyColours(cell(pic, 1, 75), kBlack, kWhite, false));
}

TEST_F(ViewTest, AWriteRepaintsItsRow) {
  const VIOCURSORINFO hidden{0, 0, 0, 0xFFFF};
  VioSetCurType(&hidden, gHvps);
  picture();
  put(5, 0, ' ', 0x22);  // green background: shown only once the row is redrawn
  const char ch = static_cast<char>(0xDB);
  VioWrtCharStr(&ch, 1, 5, 0, gHvps);
  const QImage pic = picture();
  EXPECT_TRUE(onlyColours(cell(pic, 5, 0), 0xFF00AA00, kBlack, false));
}

// A scroll moves every row; each must then show, pel for pel, what the row it came from showed, and
// the rows that came in must show blanks. Rows 0-24 hold text that differs from row to row, except
// that rows 10-12 are alike (a row may be drawn from any row that shows the same).
struct ScrollCase {
  const char* name;
  bool fUp;
  USHORT cLines;
};

class ViewScrollTest : public ViewTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ViewScrollTest, RowsShowWhatTheirCellsShowedBefore) {
  const VIOCURSORINFO hidden{0, 0, 0, 0xFFFF};
  VioSetCurType(&hidden, gHvps);
  for (int row = 0; row < 25; ++row) {
    const int k = row >= 10 && row <= 12 ? 10 : row;
    char ach[80];
    for (int col = 0; col < 80; ++col) {
      put(row, col, ' ', static_cast<unsigned char>(k % 15 + 1));
      ach[col] = static_cast<char>('!' + (k * 7 + col) % 90);
    }
    VioWrtCharStr(ach, 80, row, 0, gHvps);
  }
  const QImage before = picture();
  const unsigned char blank[2] = {' ', 0x07};
  const ScrollCase& c = GetParam();
  if (c.fUp) VioScrollUp(0, 0, 0xFFFF, 0xFFFF, c.cLines, blank, gHvps);
  else VioScrollDn(0, 0, 0xFFFF, 0xFFFF, c.cLines, blank, gHvps);
  const QImage after = picture();
  for (int row = 0; row < 25; ++row) {
    const int from = c.fUp ? row + c.cLines : row - c.cLines;
    const QImage shown = after.copy(0, row * cy, 80 * cx, cy);
    if (from >= 0 && from < 25) {
      EXPECT_EQ(before.copy(0, from * cy, 80 * cx, cy), shown) << "row " << row << " should show row " << from;
    } else {
      EXPECT_TRUE(onlyColours(shown, kBlack, kGrey, false)) << "row " << row << " should be blank";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(View, ViewScrollTest,
                         ::testing::Values(ScrollCase{"UpOne", true, 1}, ScrollCase{"UpFour", true, 4},
                                           ScrollCase{"DownTwo", false, 2}, ScrollCase{"UpAPageLess1", true, 24}),
                         [](const auto& info) { return std::string(info.param.name); });

// The view painted into an image of a device pixel ratio, as the screen's backing store is: each cell
// of "old_root" and of a box's top edge on whole device pels, pel for pel the atlas' glyph.
class ViewRatioTest : public ViewTest, public ::testing::WithParamInterface<double> {
 protected:
  QImage paint(double dpr) {
    QWidget* widget = os::win::widgetOf(hwndClient);
    QImage image(widget->size() * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::red);  // a pel the view leaves unpainted shows
    widget->render(&image);
    return image;
  }
};

// The lowest pel line of a glyph with a pel at least half covered.
int lowestLit(const os::vio::GlyphAtlas& a, unsigned char ch) {
  for (int y = a.cy - 1; y >= 0; --y)
    for (int x = 0; x < a.cx; ++x)
      if (a.coverage[static_cast<std::size_t>(y) * 256 * a.cx + ch * a.cx + x] >= 128) return y;
  return -1;
}

TEST_P(ViewRatioTest, EachCellShowsItsGlyphOnWholeDevicePels) {
  const double dpr = GetParam();
  const VIOCURSORINFO hidden{0, 0, 0, 0xFFFF};
  VioSetCurType(&hidden, gHvps);
  const char text[] = "old_root \xDA\xC4\xC4\xBF";
  VioWrtCharStr(text, sizeof text - 1, 0, 0, gHvps);
  const QImage pic = paint(dpr);
  const os::vio::GlyphAtlas& a = os::vio::glyphAtlas(dpr);
  ASSERT_EQ(pic.width(), 80 * a.cx);
  // every pel of the row's cells is the atlas' coverage between black and light grey
  for (int col = 0; col < static_cast<int>(sizeof text - 1); ++col) {
    const auto ch = static_cast<unsigned char>(text[col]);
    for (int y = 0; y < a.cy; ++y)
      for (int x = 0; x < a.cx; ++x) {
        const int coverage = a.coverage[static_cast<std::size_t>(y) * 256 * a.cx + ch * a.cx + x];
        ASSERT_NEAR(qRed(pic.pixel(col * a.cx + x, y)), coverage * 0xAA / 255, 1)
            << "column " << col << " pel " << x << "," << y;
      }
  }
  // the underscore's line is lit, and the box's top edge is one unbroken line
  const int underscore = lowestLit(a, '_');
  ASSERT_GE(underscore, 0);
  int lit = 0;
  for (int x = 0; x < a.cx; ++x) lit += qRed(pic.pixel(3 * a.cx + x, underscore)) >= 0x55;
  EXPECT_GE(lit, a.cx / 2);
  const int edge = lowestLit(a, 0xC4);
  for (int x = 10 * a.cx - 1; x < 12 * a.cx + 1; ++x) EXPECT_EQ(qRed(pic.pixel(x, edge)), 0xAA) << "pel " << x;
}

INSTANTIATE_TEST_SUITE_P(View, ViewRatioTest, ::testing::Values(1.0, 2.0),
                         [](const auto& info) { return info.param == 1.0 ? std::string("One") : std::string("Two"); });

}  // namespace
