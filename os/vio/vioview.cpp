// The character-cell view: draws a bound presentation space into its window from the glyph atlas,
// repaints only the rows that changed, and answers the paint and device calls of a space's window.
#include <QElapsedTimer>
#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstring>
#include <map>

#include "os/vio/glyphs.h"
#include "os/vio/selection.h"
#include "os/vio/present.h"
#include "os/vio/testhook.h"
#include "os/vio/viospace.h"
#include "os/win/winint.h"
#include "os/win/winregistry.h"

namespace os::win {
namespace {

using vio::kCols;
using vio::kRows;
// A display shows at most one frame in this time; painting more often only burns the window thread.
constexpr qint64 kFrameMs = 16;

// A space bound to a window, and what it last showed there.
struct View {
  QPointer<QWidget> widget;
  // the rows of the presenter's image that show their cells and nothing over them (no selection, no
  // cursor), at the ratio dpr: a frame keeps them, or copies them to a row that is to show the same
  vio::Cell shown[kRows][kCols] = {};
  std::uint32_t shownRows = 0;
  double dpr = 1.0;
  QImage row;                   // one row rendered, for a paint of Qt's
  int originRow = 0;
  int originCol = 0;
  int cursorRow = -1;
  int cursorCol = -1;
  QRegion unrequested;          // changed since the last update request, held back to the frame's end
  QElapsedTimer sinceRequest;   // since the last update request
  bool fFrameTimer = false;     // a timer will request the update of `unrequested`
  // on an X display: puts the frames on the window itself, and Qt does not paint it
  std::unique_ptr<vio::Presenter> presenter;
  bool fWaitingForImage = false;  // `unrequested` is due, and the image was still being read
};

struct PaintContext {
  QWidget* widget = nullptr;
  QRegion region;
};

// window thread only, like every call of this file
std::map<HVPS, View> gViews;
PaintContext gPaint;

// The cells' rectangle in the window's pels, from their rectangle in device pels: whole device pels
// per cell need not be whole window pels at every ratio, so the window's rectangle is taken outward.
QRect cellRect(const View& view, double dpr, int row, int col, int rows, int cols) {
  const vio::GlyphAtlas& at = vio::glyphAtlas(dpr);
  const double x0 = (col - view.originCol) * at.cx / dpr, x1 = (col + cols - view.originCol) * at.cx / dpr;
  const double y0 = (row - view.originRow) * at.cy / dpr, y1 = (row + rows - view.originRow) * at.cy / dpr;
  const QPoint topLeft(static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)));
  return QRect(topLeft, QPoint(static_cast<int>(std::ceil(x1)) - 1, static_cast<int>(std::ceil(y1)) - 1));
}

// The top left device pel of a cell.
QPoint cellPel(const View& view, const vio::GlyphAtlas& at, int row, int col) {
  return QPoint((col - view.originCol) * at.cx, (row - view.originRow) * at.cy);
}

// The ratio of the pels painted to the window's: the screen's, or the image's that a grab renders into.
double paintRatio(QPainter& painter) {
  const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
  return device ? device->devicePixelRatio() : 1.0;
}

// A row's device pels in the presenter's image.
QRect rowPels(const View& view, const vio::GlyphAtlas& at, const QImage& image, int row) {
  return QRect(cellPel(view, at, row, 0), QSize(kCols * at.cx, at.cy)) & image.rect();
}

// Writes a row of the image: copied from row source, or rendered from its cells when source is -1.
void writeRow(const View& view, const vio::Space& space, QImage& image, int row, int source) {
  const vio::GlyphAtlas& at = vio::glyphAtlas(view.dpr);
  if (source < 0) {
    const QPoint topLeft = cellPel(view, at, row, 0);
    vio::renderGlyphRow(image, topLeft.x(), topLeft.y(), space.cells[row], view.dpr);
    return;
  }
  const QRect target = rowPels(view, at, image, row);
  const int from = rowPels(view, at, image, source).top();
  const std::size_t cb = static_cast<std::size_t>(target.width()) * 4;
  for (int y = 0; y < target.height(); ++y) {
    const std::size_t left = static_cast<std::size_t>(target.left()) * 4;
    std::memcpy(image.scanLine(target.top() + y) + left, image.constScanLine(from + y) + left, cb);
  }
}

// Brings the rows of the presenter's image that region touches up to their cells, with nothing over
// them. A row the image shows already stays; a row whose cells another row shows (a scroll) is copied
// from it; only a row new to the image is rendered. `shown` then tells what the image holds.
void composeRows(View& view, const vio::Space& space, QImage& image, const QRegion& region) {
  const double dpr = image.devicePixelRatio();
  if (dpr != view.dpr) view.shownRows = 0;
  view.dpr = dpr;
  const vio::GlyphAtlas& at = vio::glyphAtlas(dpr);
  const auto shows = [&](int other, int row) {
    return (view.shownRows & (1u << other)) &&
           std::memcmp(view.shown[other], space.cells[row], sizeof space.cells[row]) == 0;
  };
  int source[kRows];  // the row each row is copied from, or -1: rendered
  std::uint32_t pending = 0;
  for (int row = 0; row < kRows; ++row) {
    const QRect target = rowPels(view, at, image, row);
    if (target.isEmpty() || !region.intersects(cellRect(view, dpr, row, 0, 1, kCols)) || shows(row, row)) continue;
    source[row] = -1;
    for (int other = 0; other < kRows && source[row] < 0; ++other)
      if (other != row && shows(other, row) && rowPels(view, at, image, other).height() >= target.height())
        source[row] = other;
    pending |= 1u << row;
  }
  const std::uint32_t brought = pending;
  // a row is written once no row still to be copied reads it; rows that would each wait for another
  // (rows swapped) wait no more once one of them is rendered instead
  while (pending != 0) {
    int next = -1, copied = -1;
    for (int row = 0; row < kRows && next < 0; ++row) {
      if (!(pending & (1u << row))) continue;
      if (source[row] >= 0) copied = row;
      bool fRead = false;
      for (int other = 0; other < kRows && !fRead; ++other)
        fRead = (pending & (1u << other)) && other != row && source[other] == row;
      if (!fRead) next = row;
    }
    if (next < 0) {
      source[copied] = -1;
      continue;
    }
    writeRow(view, space, image, next, source[next]);
    pending &= ~(1u << next);
  }
  for (int row = 0; row < kRows; ++row)
    if (brought & (1u << row)) std::memcpy(view.shown[row], space.cells[row], sizeof space.cells[row]);
  view.shownRows |= brought;
}

// Draws what lies over the cells, in the device pels of the painter's device: black beyond the
// space's last row or column, the selection inverted, the cursor over it. Returns the rows that show
// the selection or the cursor within region.
std::uint32_t drawOver(const View& view, const vio::Space& space, QPainter& painter, const QRegion& region,
                       double dpr) {
  const vio::GlyphAtlas& at = vio::glyphAtlas(dpr);
  const QRect logical = region.boundingRect();
  const QRect bounds(QPoint(static_cast<int>(std::floor(logical.left() * dpr)),
                            static_cast<int>(std::floor(logical.top() * dpr))),
                     QPoint(static_cast<int>(std::ceil((logical.right() + 1) * dpr)) - 1,
                            static_cast<int>(std::ceil((logical.bottom() + 1) * dpr)) - 1));
  std::uint32_t over = 0;
  const auto invert = [&](int row, const QRect& r) {
    painter.fillRect(r, Qt::white);
    if (region.intersects(cellRect(view, dpr, row, 0, 1, kCols))) over |= 1u << row;
  };
  painter.save();
  painter.setClipRegion(region);
  painter.scale(1 / dpr, 1 / dpr);
  const QRect cells(cellPel(view, at, 0, 0), QSize(kCols * at.cx, kRows * at.cy));
  const QRegion outside = QRegion(bounds) - QRegion(cells);
  for (const QRect& r : outside) painter.fillRect(r, Qt::black);
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  int first = 0, last = 0;
  for (int row = 0; row < kRows; ++row)
    if (vio::selectedColumns(space, row, &first, &last))
      invert(row, QRect(cellPel(view, at, row, first), QSize((last - first + 1) * at.cx, at.cy)));
  const VIOCURSORINFO& vci = space.cursor;
  const int cy = vio::glyphHeight();
  if (vci.attr != 0xFFFF && view.cursorRow >= 0) {
    const int top = std::min<int>(vci.yStart, cy - 1);
    const int bottom = std::min<int>(vci.cEnd, cy - 1);
    if (bottom >= top) {
      // the scan lines of a cell of the window's pels, on the cell of device pels
      const QPoint cell = cellPel(view, at, view.cursorRow, view.cursorCol);
      const int width = vci.cx != 0 ? static_cast<int>(std::lround(vci.cx * dpr)) : at.cx;
      invert(view.cursorRow,
             QRect(cell.x(), cell.y() + top * at.cy / cy, width, (bottom + 1) * at.cy / cy - top * at.cy / cy));
    }
  }
  painter.restore();
  if (vio::spacePainted) vio::spacePainted(space);  // only the test build defines it
  return over;
}

// Paints region of the window with Qt's painter: each row it touches rendered and drawn in device
// pels, so that each pel of a cell lands on one pel of the screen.
void draw(View& view, const vio::Space& space, QPainter& painter, const QRegion& region) {
  const double dpr = paintRatio(painter);
  view.dpr = dpr;
  const vio::GlyphAtlas& at = vio::glyphAtlas(dpr);
  if (view.row.width() != kCols * at.cx || view.row.height() != at.cy)
    view.row = QImage(kCols * at.cx, at.cy, QImage::Format_RGB32);
  painter.save();
  painter.setClipRegion(region);
  painter.scale(1 / dpr, 1 / dpr);
  for (int row = 0; row < kRows; ++row) {
    if (!region.intersects(cellRect(view, dpr, row, 0, 1, kCols))) continue;
    vio::renderGlyphRow(view.row, 0, 0, space.cells[row], dpr);
    painter.drawImage(cellPel(view, at, row, 0), view.row);
  }
  painter.restore();
  drawOver(view, space, painter, region, dpr);
}

// Composes what changed in the presenter's image and puts it on the window. While the server still
// reads the image, the frame waits for it to come free.
void present(HVPS hvps, View& view) {
  const vio::Space* space = vio::spaceOf(hvps);
  bool fNew = false;
  QImage* image = space ? view.presenter->frame(&fNew) : nullptr;
  view.fWaitingForImage = space != nullptr && image == nullptr;
  if (image == nullptr) return;
  if (fNew) view.shownRows = 0;
  const QRegion region = (fNew ? QRegion(view.widget->rect()) : view.unrequested) & view.widget->rect();
  view.unrequested = QRegion();
  view.sinceRequest.start();
  if (region.isEmpty()) return;
  composeRows(view, *space, *image, region);
  {
    QPainter painter(image);
    view.shownRows &= ~drawOver(view, *space, painter, region, view.dpr);
  }
  view.presenter->put(region);
}

void requestNow(HVPS hvps, View& view) {
  if (view.presenter) {
    present(hvps, view);
    return;
  }
  view.widget->update(view.unrequested);
  view.unrequested = QRegion();
  view.sinceRequest.start();
}

// Asks Qt to repaint region: at once when the last request is a frame old, else when the frame ends,
// so that a flood of changes costs one paint per frame while a lone change shows without delay.
void requestUpdate(HVPS hvps, View& view, const QRegion& region) {
  view.unrequested += region;
  if (view.fFrameTimer) return;
  const qint64 msLeft = view.sinceRequest.isValid() ? kFrameMs - view.sinceRequest.elapsed() : 0;
  if (msLeft <= 0) {
    requestNow(hvps, view);
    return;
  }
  view.fFrameTimer = true;
  QTimer::singleShot(std::chrono::milliseconds(msLeft), Qt::PreciseTimer, view.widget.data(), [hvps] {
    const auto it = gViews.find(hvps);
    if (it == gViews.end() || !it->second.fFrameTimer) return;
    it->second.fFrameTimer = false;
    requestNow(hvps, it->second);
  });
}

// Brings one view up to its space: takes the space's marks and asks for a repaint of what they cover,
// at most one request per frame. A space shown inside its window's paint (VioShowPS) is drawn at once.
void follow(HVPS hvps, vio::Space* space) {
  if (space == nullptr || space->hdc == NULLHANDLE) {
    if (auto it = gViews.find(hvps); it != gViews.end() && it->second.widget) it->second.widget->update();
    gViews.erase(hvps);
    return;
  }
  const std::uint32_t rows = space->dirtyRows;
  const bool fAll = space->fRedrawAll;
  if (rows == 0 && !fAll && gViews.count(hvps) != 0) return;
  space->dirtyRows = 0;
  space->fRedrawAll = false;
  View& view = gViews[hvps];
  QWidget* widget = widgetOf(space->hdc);  // a window's device context is named by its handle
  if (view.widget != widget) {
    view.widget = widget;
    view.shownRows = 0;
    view.unrequested = QRegion();
    view.fFrameTimer = false;
    view.presenter = vio::Presenter::create(widget, [hvps] {
      const auto it = gViews.find(hvps);
      if (it != gViews.end() && it->second.fWaitingForImage) present(hvps, it->second);
    });
  }
  if (widget == nullptr) return;
  // a selection whose cells changed is gone: its rows are drawn again without it
  const std::uint32_t unselected = vio::dropChangedSelection(*space);
  const bool fCursorShown = space->cursor.attr != 0xFFFF;
  const int cursorRow = fCursorShown ? space->cursorRow : -1;
  const int cursorCol = fCursorShown ? space->cursorCol : -1;
  QRegion changed;
  if (fAll || view.originRow != space->originRow || view.originCol != space->originCol) {
    // the rows' places in the image move with the origin
    if (view.originRow != space->originRow || view.originCol != space->originCol) view.shownRows = 0;
    view.originRow = space->originRow;
    view.originCol = space->originCol;
    changed = widget->rect();
  } else {
    for (int row = 0; row < kRows; ++row)
      if ((rows | unselected) & (1u << row)) changed += cellRect(view, view.dpr, row, 0, 1, kCols);
    if (cursorRow != view.cursorRow || cursorCol != view.cursorCol) {
      if (view.cursorRow >= 0) changed += cellRect(view, view.dpr, view.cursorRow, view.cursorCol, 1, 1);
      if (cursorRow >= 0) changed += cellRect(view, view.dpr, cursorRow, cursorCol, 1, 1);
    }
  }
  view.cursorRow = cursorRow;
  view.cursorCol = cursorCol;
  if (fAll && gPaint.widget == widget) {
    // an exposure, or a paint Qt was asked for: shown now, not at the frame's end
    if (view.presenter) {
      view.unrequested += gPaint.region;
      present(hvps, view);
    } else {
      QPainter painter(widget);
      draw(view, *space, painter, gPaint.region);
    }
    return;
  }
  if (!changed.isEmpty()) requestUpdate(hvps, view, changed);
}

}  // namespace

int cellWidth() { return vio::glyphWidth(); }
int cellHeight() { return vio::glyphHeight(); }

void beginViewPaint(QWidget* widget, const QPaintEvent* event) { gPaint = PaintContext{widget, event->region()}; }

void endViewPaint() { gPaint = PaintContext{}; }

void followSpaces() {
  for (HVPS hvps = 1; hvps <= vio::kMaxSpaces; ++hvps) {
    vio::Space* space = vio::spaceOf(hvps);
    if ((space != nullptr && space->hdc != NULLHANDLE) || gViews.count(hvps) != 0) follow(hvps, space);
  }
}

}  // namespace os::win

using namespace os::win;

HDC WinOpenWindowDC(HWND hwnd) { return widgetOf(hwnd) ? static_cast<HDC>(hwnd) : NULLHANDLE; }

HPS WinBeginPaint(HWND hwnd, HPS, RECTL* prclPaint) {
  QWidget* widget = widgetOf(hwnd);
  if (widget == nullptr) return NULLHANDLE;
  if (prclPaint) {
    const QRect r = gPaint.widget == widget ? gPaint.region.boundingRect() : widget->rect();
    // counted up from the window's bottom, as the platform does
    *prclPaint = RECTL{r.left(), widget->height() - r.bottom() - 1, r.right() + 1, widget->height() - r.top()};
  }
  return static_cast<HPS>(hwnd);
}

BOOL WinEndPaint(HPS hps) { return hps != NULLHANDLE; }

BOOL DevQueryCaps(HDC hdc, LONG lStart, LONG lCount, LONG* alArray) {
  if (widgetOf(hdc) == nullptr || alArray == nullptr) return FALSE;
  for (LONG i = 0; i < lCount; ++i) {
    switch (lStart + i) {
      case CAPS_CHAR_WIDTH: alArray[i] = cellWidth(); break;
      case CAPS_CHAR_HEIGHT: alArray[i] = cellHeight(); break;
      default: alArray[i] = 0; break;
    }
  }
  return TRUE;
}

// The view draws the space's origin and extent itself, so a new size needs nothing more here.
MRESULT WinDefAVioWindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_SIZE) return MRFROMSHORT(0);
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
