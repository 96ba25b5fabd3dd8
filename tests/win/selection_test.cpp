// Selecting cells with the mouse on the real client widget, and Ctrl+Insert putting the text on the
// clipboard: words, rows, several rows, trailing blanks, line glyphs; drawn inverted; and a selection
// whose cells change, as when text scrolls, is dropped rather than copying what it did not show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <cstring>
#include <string>
#include <vector>

#include "os/vio/combined.h"
#include "os/vio/glyphset.h"
#include "os/vio/vio.h"
#include "os/vio/viospace.h"
#include "os/win/winregistry.h"
#include "viewtest.h"

namespace {

using viewtest::gHvps;

constexpr char kUnchanged[] = "(clipboard before the test)";

struct At {
  int row;
  int col;
};

class SelectionTest : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    const VIOCURSORINFO hidden{0, 0, 0, 0xFFFF};
    VioSetCurType(&hidden, gHvps);
    write(2, "  the quick brown fox   ");
    write(3, "second row");
    write(4, "\xDA\xC4\xC4\xBF box \xB3");
    QApplication::clipboard()->setText(QString::fromLatin1(kUnchanged));
    picture();  // shown once, as the user sees it before selecting
  }
  void write(int row, const char* text) { VioWrtCharStr(text, static_cast<USHORT>(std::strlen(text)), row, 0, gHvps); }

  QWidget* client() const { return os::win::widgetOf(hwndClient); }
  QPointF middleOf(At at) const { return QPointF(at.col * cx + cx / 2.0, at.row * cy + cy / 2.0); }
  void mouse(QEvent::Type type, At at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, middleOf(at), client()->mapToGlobal(middleOf(at)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(client(), &event);
  }
  // A press and release far from at first, so that no earlier click makes the next one a double.
  void clicks(At at, int count) {
    mouse(QEvent::MouseButtonPress, At{24, 79}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, At{24, 79}, Qt::LeftButton, Qt::NoButton);
    for (int i = 0; i < count; ++i) {
      mouse(i == 1 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
      mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
  }
  void drag(At from, At to) {
    clicks(At{24, 0}, 0);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, At{(from.row + to.row) / 2, (from.col + to.col) / 2}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  }
  // Ctrl+Insert, then what the clipboard holds.
  std::u32string copied() {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Insert, Qt::ControlModifier);
    QCoreApplication::sendEvent(client(), &down);
    return QApplication::clipboard()->text().toStdU32String();
  }
};

struct SelectCase {
  const char* name;
  At from;
  At to;       // the same cell as from for clicks
  int clicks;  // 0: a drag from from to to
  std::u32string text;
  friend void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }
};

class SelectTextTest : public SelectionTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectTextTest, CopiesTheTextAsShown) {
  const SelectCase& c = GetParam();
  if (c.clicks == 0) drag(c.from, c.to);
  else clicks(c.from, c.clicks);
  EXPECT_EQ(copied(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Select, SelectTextTest,
    ::testing::Values(SelectCase{"DoubleClickAWord", {2, 8}, {2, 8}, 2, U"quick"},
                      SelectCase{"TripleClickARow", {2, 8}, {2, 8}, 3, U"  the quick brown fox"},
                      SelectCase{"DragOverSeveralRows", {2, 6}, {4, 1}, 0, U"quick brown fox\nsecond row\n\u250C\u2500"},
                      SelectCase{"DragBackwards", {3, 5}, {2, 18}, 0, U"fox\nsecond"},
                      SelectCase{"TrailingBlanksDropped", {2, 20}, {3, 2}, 0, U"x\nsec"},
                      SelectCase{"BlankRowBetween", {4, 9}, {6, 3}, 0, U"\u2502\n\n"},
                      SelectCase{"BoxGlyphsAsUnicode", {4, 0}, {4, 3}, 0, U"\u250C\u2500\u2500\u2510"},
                      SelectCase{"DoubleClickOnLineGlyphs", {4, 1}, {4, 1}, 2, U"\u250C\u2500\u2500\u2510"},
                      SelectCase{"OneClickSelectsNothing", {2, 8}, {2, 8}, 1, U"(clipboard before the test)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SelectionTest, SelectionIsDrawnInverted) {
  drag(At{3, 0}, At{3, 6});
  QImage pic = picture();
  // the selected blank after "second" shows white, a blank past the selection black
  EXPECT_TRUE(onlyColours(cell(pic, 3, 6), 0xFFFFFFFF, 0xFF000000, false));
  EXPECT_TRUE(onlyColours(cell(pic, 3, 12), 0xFF000000, 0xFFFFFFFF, false));
  drag(At{3, 0}, At{3, 3});
  pic = picture();
  EXPECT_TRUE(onlyColours(cell(pic, 3, 6), 0xFF000000, 0xFFFFFFFF, false)) << "a new selection replaces it";
  EXPECT_TRUE(onlyColours(cell(pic, 3, 3), 0xFFFFFFFF, 0xFF000000, false)) << "the o of second, inverted";
}

// A change of the space shows after the next call of a window procedure, as in the program.
TEST_F(SelectionTest, ChangedCellsDropTheSelectionOtherRowsKeepIt) {
  clicks(At{2, 8}, 2);
  write(10, "a line that arrives below, as in Page Mode");
  picture();
  EXPECT_EQ(copied(), U"quick");
  QApplication::clipboard()->setText(QString::fromLatin1(kUnchanged));
  const unsigned char blank[2] = {' ', 0x07};
  VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 1, blank, gHvps);  // a new line scrolls the page
  const QImage pic = picture();
  EXPECT_EQ(copied(), U"(clipboard before the test)") << "the selection went with its text";
  EXPECT_TRUE(onlyColours(cell(pic, 2, 8), 0xFF000000, 0xFFFFFFFF, false)) << "and is no longer drawn";
}

// Cells beyond the code page, as the terminal emulation writes them (a Greek letter, a wide character
// over two cells, an underlined one): drawn from the font in their colours, the line under the
// underlined one in its foreground, and copied as their characters, the wide one once.
TEST_F(SelectionTest, GlyphsBeyondTheCodePageDrawAndCopy) {
  const std::uint16_t chWide = os::vio::wideGlyphOf(U'\u2550' + 0x1000);  // U+3550, a CJK ideograph
  const os::vio::Cell cells[] = {{os::vio::glyphOf(U'\u03A9'), 0x0E}, {chWide, 0x07},
                                 {os::vio::rightHalfOf(chWide), 0x07}, {os::vio::glyphOf(U'\u0416'), 0x0C, os::vio::kUnderline}};
  ASSERT_EQ(NO_ERROR, os::vio::writeCells(gHvps, 6, 0, cells, 4));
  const QImage pic = picture();
  const auto pels = [](const QImage& img, QRgb rgb) {
    int c = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) c += (img.pixel(x, y) | 0xFF000000) == rgb;
    return c;
  };
  EXPECT_GT(pels(cell(pic, 6, 0), 0xFFFFFF55), 0) << "the Omega in yellow";
  EXPECT_GT(pels(cell(pic, 6, 1), 0xFFAAAAAA) + pels(cell(pic, 6, 2), 0xFFAAAAAA), 0) << "the wide one";
  // Zhe has no stroke across the whole cell: a row all red is the underline
  const QImage zhe = cell(pic, 6, 3);
  int cFullRows = 0;
  for (int y = 0; y < zhe.height(); ++y) cFullRows += pels(zhe.copy(0, y, zhe.width(), 1), 0xFFFF5555) == zhe.width();
  EXPECT_EQ(1, cFullRows) << "one line under it in its colour";
  drag(At{6, 0}, At{6, 3});
  EXPECT_EQ(copied(), U"\u03A9\u3550\u0416");
}

// A character with a mark Unicode composes to none, as the terminal emulation codes it: drawn as its
// base with the mark over it, in the base's own cell, and copied as the base and the mark.
TEST_F(SelectionTest, CharacterWithMarksDrawsThemOverItsBaseAndCopiesThem) {
  const std::uint16_t chMarked = os::vio::glyphOf(os::vio::combinedCode(U"x\u0301"));
  const os::vio::Cell cells[] = {{chMarked, 0x07}, {'x', 0x07}, {' ', 0x07}};
  ASSERT_EQ(NO_ERROR, os::vio::writeCells(gHvps, 7, 0, cells, 3));
  const QImage pic = picture();
  // the rows of a cell with a lit pel, from the top
  const auto litRows = [](const QImage& img) {
    std::vector<int> rows;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if ((img.pixel(x, y) & 0xFFFFFF) != 0) {
          rows.push_back(y);
          break;
        }
    return rows;
  };
  const std::vector<int> marked = litRows(cell(pic, 7, 0));
  const std::vector<int> plain = litRows(cell(pic, 7, 1));
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(marked.empty());
  EXPECT_LT(marked.front(), plain.front()) << "the acute above the x";
  const QImage below = cell(pic, 7, 0).copy(0, plain.front(), cx, cy - plain.front());
  EXPECT_EQ(below, cell(pic, 7, 1).copy(0, plain.front(), cx, cy - plain.front())) << "and the x itself below it";
  EXPECT_TRUE(litRows(cell(pic, 7, 2)).empty()) << "nothing of it in the next cell";
  drag(At{7, 0}, At{7, 1});
  EXPECT_EQ(copied(), U"x\u0301x");
}

}  // namespace
