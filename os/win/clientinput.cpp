// The client's mouse, wheel and clipboard keys, which the program gives no meaning: the left button
// selects cells (one click and a drag by cells, two by words, three by rows) and puts them on the
// primary selection; Ctrl+Insert copies them to the clipboard; Shift+Insert and the middle button
// paste through the paste sink, and so does a file dropped on the client; each notch of the wheel is
// the Page Up or Page Down accelerator.
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "os/vio/glyphs.h"
#include "os/vio/selection.h"
#include "os/win/paste.h"
#include "os/win/selread.h"
#include "os/win/winint.h"
#include "os/win/winregistry.h"

namespace os::win {
namespace {

constexpr int kWheelNotch = 120;  // wheel units of one notch, however a touchpad splits them
constexpr int kPumpMs = 5;        // a paste waiting for room tries again this soon

struct Drag {
  QPointer<QWidget> client;      // the client the left button is down in, or null
  vio::CellAt anchor{0, 0};      // where it went down
  bool fSelecting = false;       // a selection follows the drag (one click selects once it moves)
};

struct Clicks {
  QElapsedTimer since;  // since the last press of the left button
  QPoint at;
  int count = 0;        // 1 to 3: a press, a double and a triple click
};

// window thread only, like every call of this file
Drag gDrag;
Clicks gClicks;
int gWheel = 0;          // wheel units not yet a notch, signed
PasteSink gSink{};
QPointer<QTimer> gPump;   // runs while the sink has a paste left; goes with the application
QStringList gDragged;     // the local files of the drag over the client, from its entry to its drop

vio::Space* spaceIn(QWidget* client) { return vio::boundSpace(static_cast<HDC>(handleOf(client))); }

vio::CellAt cellAt(QWidget* client, const vio::Space& space, QPointF pos) {
  const double dpr = client->devicePixelRatioF();
  const vio::GlyphAtlas& at = vio::glyphAtlas(dpr);
  return vio::CellAt{space.originRow + static_cast<int>(std::floor(pos.y() * dpr / at.cy)),
                     space.originCol + static_cast<int>(std::floor(pos.x() * dpr / at.cx))};
}

void putOn(QClipboard::Mode mode) {
  const std::u32string text = vio::selectedText();
  if (text.empty()) return;
  QApplication::clipboard()->setText(QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())), mode);
}

// How soon the pump is next called: when the sink asks for it (to the millisecond), else kPumpMs.
int msUntilPump() { return gSink.msUntilNext != nullptr ? std::max(gSink.msUntilNext(), 1) : kPumpMs; }

void armPump() {
  gPump->setTimerType(gSink.msUntilNext != nullptr ? Qt::PreciseTimer : Qt::CoarseTimer);
  gPump->start(msUntilPump());
}

// Keeps pumping the sink until it has nothing left.
void keepPumping() {
  if (gPump == nullptr) {
    gPump = new QTimer(QApplication::instance());
    gPump->setObjectName(QStringLiteral("paste pump"));
    gPump->setSingleShot(true);
    QObject::connect(gPump.data(), &QTimer::timeout, [] {
      if (gSink.pump != nullptr && gSink.pump()) armPump();
    });
  }
  // a call armed for a paste dropped since (Close Port) may lie far beyond what this one needs
  if (gPump->isActive() && gPump->remainingTime() <= msUntilPump()) return;
  armPump();
}

void handOver(QWidget* client, const std::u32string& text) {
  if (text.empty() || gSink.start == nullptr) return;
  gSink.start(handleOf(client), text.data(), text.size());
  pumpPaste();  // what fits goes at once
}

void paste(QWidget* client, QClipboard::Mode mode) {
  if (gSink.start == nullptr) return;
  QClipboard* clipboard = QApplication::clipboard();
  const bool fOurs = mode == QClipboard::Clipboard ? clipboard->ownsClipboard() : clipboard->ownsSelection();
  if (QGuiApplication::platformName() != u"xcb" || fOurs) {
    handOver(client, clipboard->text(mode).toStdU32String());
    return;
  }
  // Qt would wait for another program's answer on this thread, 5 s for each of its requests
  QPointer<QWidget> target(client);
  readSelection(qEnvironmentVariable("DISPLAY").toStdString(), mode == QClipboard::Clipboard, kPasteAnswerMs,
                [target](SelectionRead outcome, const std::u32string& text) {
                  if (target == nullptr) return;
                  if (outcome == SelectionRead::Text) handOver(target, text);
                  else if (outcome == SelectionRead::NoAnswer && gSink.failed != nullptr) gSink.failed(handleOf(target));
                });
}

// The local files a drag holds, in order.
QStringList localFiles(const QMimeData* mime) {
  QStringList paths;
  if (mime == nullptr || !mime->hasUrls()) return paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}

int clickCount(QPoint at) {
  const bool fNear = (at - gClicks.at).manhattanLength() <= QApplication::startDragDistance();
  const bool fSoon = gClicks.since.isValid() && gClicks.since.elapsed() <= QApplication::doubleClickInterval();
  gClicks.count = fNear && fSoon ? gClicks.count % 3 + 1 : 1;
  gClicks.at = at;
  gClicks.since.start();
  return gClicks.count;
}

void press(QWidget* client, QMouseEvent* event) {
  vio::Space* space = spaceIn(client);
  if (space == nullptr) return;
  const vio::CellAt at = cellAt(client, *space, event->position());
  const int count = clickCount(event->position().toPoint());
  gDrag = Drag{client, at, count > 1};
  if (count == 1) vio::selectNone();
  else vio::selectFrom(space, at, count == 2 ? vio::SelectBy::Word : vio::SelectBy::Row);
  client->update();
}

void drag(QWidget* client, QMouseEvent* event) {
  vio::Space* space = spaceIn(client);
  if (space == nullptr || gDrag.client != client) return;
  const vio::CellAt at = cellAt(client, *space, event->position());
  if (!gDrag.fSelecting) {
    if (at.row == gDrag.anchor.row && at.col == gDrag.anchor.col) return;
    vio::selectFrom(space, gDrag.anchor, vio::SelectBy::Cell);
    gDrag.fSelecting = true;
  }
  vio::selectTo(at);
  client->update();
}

}  // namespace

void clientMouse(QWidget* client, QMouseEvent* event) {
  const bool fDown = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
  if (fDown && event->button() == Qt::MiddleButton) {
    paste(client, QClipboard::Selection);
  } else if (fDown && event->button() == Qt::LeftButton) {
    press(client, event);
  } else if (event->type() == QEvent::MouseMove && (event->buttons() & Qt::LeftButton)) {
    drag(client, event);
  } else if (event->type() == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton) {
    if (gDrag.client == client && gDrag.fSelecting) putOn(QClipboard::Selection);
    gDrag = Drag{};
  }
}

void clientWheel(HWND hwndFrame, QWheelEvent* event) {
  gWheel += event->angleDelta().y();
  for (; gWheel >= kWheelNotch; gWheel -= kWheelNotch)
    frameAccelerator(hwndFrame, KeyWords{KC_VIRTUALKEY, 1, 0, VK_PAGEUP});
  for (; gWheel <= -kWheelNotch; gWheel += kWheelNotch)
    frameAccelerator(hwndFrame, KeyWords{KC_VIRTUALKEY, 1, 0, VK_PAGEDOWN});
}

bool clientClipboardKey(QWidget* client, const KeyWords& kw) {
  if (!(kw.fs & KC_VIRTUALKEY) || kw.vkey != VK_INSERT) return false;
  const USHORT mods = kw.fs & (KC_SHIFT | KC_CTRL | KC_ALT);
  if (mods != KC_CTRL && mods != KC_SHIFT) return false;
  if (kw.fs & KC_KEYUP) return true;  // the release of a key this layer took
  if (mods == KC_CTRL) putOn(QClipboard::Clipboard);
  else paste(client, QClipboard::Clipboard);
  return true;
}

void clientDragEnter(QDragEnterEvent* event) {
  gDragged = localFiles(event->mimeData());
  if (gSink.drop != nullptr && !gDragged.isEmpty()) event->acceptProposedAction();
}

void clientDrop(QWidget* client, QDropEvent* event) {
  // the files as the drag's entry fetched them: over XDND a fetch at the drop asks a source that may be
  // ending its drag, and comes back empty, or only after Qt's 5 s wait for an answer
  const QStringList paths = gDragged;
  gDragged.clear();
  if (gSink.drop == nullptr || paths.isEmpty()) return;
  event->acceptProposedAction();
  // after the drop has ended: the sink may open a box, whose loop must not run inside the drag's
  const HWND hwnd = handleOf(client);
  QTimer::singleShot(0, QApplication::instance(), [hwnd, paths] {
    for (const QString& path : paths)
      if (gSink.drop != nullptr) gSink.drop(hwnd, QFile::encodeName(path).constData());
    pumpPaste();
  });
}

void setPasteSink(const PasteSink& sink) { gSink = sink; }

void pumpPaste() {
  if (gSink.pump != nullptr && gSink.pump()) keepPumping();
}

}  // namespace os::win
