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
constexpr std::uint32_t kAllRows = (1u << kRows) - 1;
// A display shows at most one frame in this time; painting more often only burns the window thread.
constexpr qint64 kFrameMs = 16;

// A space bound to a window: the space rendered at cell size, and what it last showed.
struct View {
  QPointer<QWidget> widget;
  QImage image;                 // kCols * cx by kRows * cy device pels of the atlas, rendered from the space
  double dpr = 1.0;             // the device pixel ratio of image, that of the last paint
  vio::Cell rendered[kRows][kCols] = {};  // what each row of the image shows, for renderedRows
  std::uint32_t renderedRows = 0;        // rows of the image drawn since it was made
  std::uint32_t pendingRows = kAllRows;  // rows of the image older than the space
  int originRow = 0;
  int originCol = 0;
  int cursorRow = -1;
  int cursorCol = -1;
  QRegion unrequested;          // changed since the last update request, held back to the frame's end
  QElapsedTimer sinceRequest;   // since the last update request
  bool fFrameTimer = false;     // a timer will request the update of `unrequested`
  // on an X display: puts the frames on the window itself, and Qt does not paint it
  std::unique_ptr<vio::Presenter> presenter;
  bool fWaitingForImage = false;  // `unrequested` is due, and both images were still being read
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
QRect cellRect(const View& view, int row, int col, int rows, int cols) {
  const vio::GlyphAtlas& at = vio::glyphAtlas(view.dpr);
  const double x0 = (col - view.originCol) * at.cx / view.dpr, x1 = (col + cols - view.originCol) * at.cx / view.dpr;
  const double y0 = (row - view.originRow) * at.cy / view.dpr, y1 = (row + rows - view.originRow) * at.cy / view.dpr;
  const QPoint topLeft(static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)));
  return QRect(topLeft, QPoint(static_cast<int>(std::ceil(x1)) - 1, static_cast<int>(std::ceil(y1)) - 1));
}

// Brings a row of the image up to the space. A scroll moves every row, so most rows show what another
// row of the image shows already: their pels are copied, and only rows new to the image are rendered.
void refreshRow(View& view, const vio::Space& space, int row) {
  const std::size_t cbRow = sizeof space.cells[row];
  const auto shows = [&](int other) {
    return (view.renderedRows & (1u << other)) && std::memcmp(view.rendered[other], space.cells[row], cbRow) == 0;
  };
  if (shows(row)) return;
  int source = -1;
  for (int other = 0; other < kRows && source < 0; ++other)
    if (other != row && shows(other)) source = other;
  const int cy = vio::glyphAtlas(view.dpr).cy;
  if (source < 0) {
    vio::renderGlyphRow(view.image, 0, row * cy, space.cells[row], view.dpr);
  } else {
    const qsizetype cbLine = view.image.bytesPerLine();
    std::memcpy(view.image.scanLine(row * cy), view.image.constScanLine(source * cy), cbLine * cy);
  }
  std::memcpy(view.rendered[row], space.cells[row], cbRow);
  view.renderedRows |= 1u << row;
}

// The ratio of the pels painted to the window's: the screen's, or the image's that a grab renders into.
double paintRatio(QPainter& painter) {
  const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
  return device ? device->devicePixelRatio() : 1.0;
}

// Draws the image in device pels, so that each pel of a cell lands on one pel of the screen.
void draw(View& view, const vio::Space& space, QPainter& painter, const QRegion& region) {
  const double dpr = paintRatio(painter);
  const vio::GlyphAtlas& at = vio::glyphAtlas(dpr);
  if (view.image.isNull() || view.dpr != dpr) {
    view.dpr = dpr;
    view.image = QImage(kCols * at.cx, kRows * at.cy, QImage::Format_RGB32);
    view.pendingRows = kAllRows;
    view.renderedRows = 0;
  }
  for (int row = 0; row < kRows; ++row)
    if (view.pendingRows & (1u << row)) refreshRow(view, space, row);
  view.pendingRows = 0;
  const QPoint offset(-view.originCol * at.cx, -view.originRow * at.cy);
  const QRect logical = region.boundingRect();
  const QRect bounds(QPoint(static_cast<int>(std::floor(logical.left() * dpr)), static_cast<int>(std::floor(logical.top() * dpr))),
                     QPoint(static_cast<int>(std::ceil((logical.right() + 1) * dpr)) - 1,
                            static_cast<int>(std::ceil((logical.bottom() + 1) * dpr)) - 1));
  painter.save();
  painter.setClipRegion(region);
  painter.scale(1 / dpr, 1 / dpr);
  painter.drawImage(bounds.topLeft(), view.image, bounds.translated(-offset));
  // beyond the space's last row or column (a window larger than the space) stays black
  const QRegion outside = QRegion(bounds) - QRegion(QRect(offset, view.image.size()));
  for (const QRect& r : outside) painter.fillRect(r, Qt::black);
  // the selection shows inverted, the cursor over it
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  int first = 0, last = 0;
  for (int row = 0; row < kRows; ++row)
    if (vio::selectedColumns(space, row, &first, &last))
      painter.fillRect(QRect(offset + QPoint(first * at.cx, row * at.cy), QSize((last - first + 1) * at.cx, at.cy)),
                       Qt::white);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  const VIOCURSORINFO& vci = space.cursor;
  const int cy = vio::glyphHeight();
  if (vci.attr != 0xFFFF && view.cursorRow >= 0) {
    const int top = std::min<int>(vci.yStart, cy - 1);
    const int bottom = std::min<int>(vci.cEnd, cy - 1);
    if (bottom >= top) {
      // the scan lines of a cell of the window's pels, on the cell of device pels
      const QPoint cell((view.cursorCol - view.originCol) * at.cx, (view.cursorRow - view.originRow) * at.cy);
      const int width = vci.cx != 0 ? static_cast<int>(std::lround(vci.cx * dpr)) : at.cx;
      const QRect cursor(cell.x(), cell.y() + top * at.cy / cy, width, (bottom + 1) * at.cy / cy - top * at.cy / cy);
      painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      painter.fillRect(cursor, Qt::white);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }
  painter.restore();
  if (vio::spacePainted) vio::spacePainted(space);  // only the test build defines it
}

// Composes what changed in an image of the presenter and puts it on the window. With both images
// still being read, the frame waits for the first to come free.
void present(HVPS hvps, View& view) {
  const vio::Space* space = vio::spaceOf(hvps);
  QRegion stale;
  QImage* image = space ? view.presenter->frame(&stale) : nullptr;
  view.fWaitingForImage = space != nullptr && image == nullptr;
  if (image == nullptr) return;
  const QRegion region = (view.unrequested + stale) & view.widget->rect();
  view.unrequested = QRegion();
  view.sinceRequest.start();
  if (region.isEmpty()) return;
  {
    QPainter painter(image);
    draw(view, *space, painter, region);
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
    view.pendingRows = kAllRows;
    view.unrequested = QRegion();
    view.fFrameTimer = false;
    view.presenter = vio::Presenter::create(widget, [hvps] {
      const auto it = gViews.find(hvps);
      if (it != gViews.end() && it->second.fWaitingForImage) present(hvps, it->second);
    });
  }
  if (widget == nullptr) return;
  view.pendingRows |= rows;
  // a selection whose cells changed is gone: its rows are drawn again without it
  const std::uint32_t unselected = vio::dropChangedSelection(*space);
  const bool fCursorShown = space->cursor.attr != 0xFFFF;
  const int cursorRow = fCursorShown ? space->cursorRow : -1;
  const int cursorCol = fCursorShown ? space->cursorCol : -1;
  QRegion changed;
  if (fAll || view.originRow != space->originRow || view.originCol != space->originCol) {
    view.originRow = space->originRow;
    view.originCol = space->originCol;
    changed = widget->rect();
  } else {
    for (int row = 0; row < kRows; ++row)
      if ((rows | unselected) & (1u << row)) changed += cellRect(view, row, 0, 1, kCols);
    if (cursorRow != view.cursorRow || cursorCol != view.cursorCol) {
      if (view.cursorRow >= 0) changed += cellRect(view, view.cursorRow, view.cursorCol, 1, 1);
      if (cursorRow >= 0) changed += cellRect(view, cursorRow, cursorCol, 1, 1);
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
