// Window classes, the standard frame window and its controls on Qt widgets: the client, both scroll
// bars, the menu bar with the system menu, the accelerator table and the icon; frame sizing and tracking.
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

#include <map>
#include <string>

#include "os/win/dlg.h"
#include "os/win/pmres.h"
#include "os/win/winint.h"
#include "os/win/winregistry.h"

namespace os::win {
namespace {

struct WindowClass {
  PFNWP proc;
  ULONG flStyle;
};

// window thread only, like every call of this file
std::map<std::string, WindowClass> gClasses;
int gMenuHeight = 0;  // the menu bar height of the frames, once one was built

class Frame;

// The client: its input and paint events become the messages its procedure is sent at once.
class Client : public QWidget {
 public:
  explicit Client(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // the client paints every pel; Qt must not erase first
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
  }
  HWND hwndFrame = NULLHANDLE;

 protected:
  // On an X display the view puts its frames on this window itself (WA_PaintOnScreen): Qt has no
  // engine to paint it with, and the paint events that come are exposures for the view.
  QPaintEngine* paintEngine() const override { return nullptr; }
  void paintEvent(QPaintEvent* event) override {
    beginViewPaint(this, event);
    WinSendMsg(handleOf(this), WM_PAINT, MPVOID, MPVOID);
    endViewPaint();
  }
  void resizeEvent(QResizeEvent* event) override {
    WinSendMsg(handleOf(this), WM_SIZE, MPFROM2SHORT(event->oldSize().width(), event->oldSize().height()),
               MPFROM2SHORT(event->size().width(), event->size().height()));
  }
  void mousePressEvent(QMouseEvent* event) override { clientMouse(this, event); }
  void mouseDoubleClickEvent(QMouseEvent* event) override { clientMouse(this, event); }
  void mouseMoveEvent(QMouseEvent* event) override { clientMouse(this, event); }
  void mouseReleaseEvent(QMouseEvent* event) override { clientMouse(this, event); }
  void wheelEvent(QWheelEvent* event) override { clientWheel(hwndFrame, event); }
  void dragEnterEvent(QDragEnterEvent* event) override { clientDragEnter(event); }
  void dropEvent(QDropEvent* event) override { clientDrop(this, event); }
  void keyPressEvent(QKeyEvent* event) override { key(event, false); }
  void keyReleaseEvent(QKeyEvent* event) override { key(event, true); }
  bool focusNextPrevChild(bool) override { return false; }  // Tab is the program's key
  bool event(QEvent* event) override {
    // F10 and the keys that Qt would take for shortcuts are the program's first
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    return QWidget::event(event);
  }

 private:
  void key(QKeyEvent* event, bool fKeyUp) {
    KeyWords kw;
    if (!keyWords(*event, fKeyUp, &kw)) return;
    if (clientClipboardKey(this, kw)) return;
    if (!fKeyUp && frameAccelerator(hwndFrame, kw)) return;
    // Alt+Space is the system menu's, as the frame takes it before its client
    if (!fKeyUp && (kw.fs & (KC_ALT | KC_CTRL | KC_SHIFT)) == KC_ALT && kw.vkey == VK_SPACE && openSystemMenu(hwndFrame))
      return;
    // Alt with a letter of the menu bar is the menu's, as the frame takes mnemonics before its client
    if (!fKeyUp && (kw.fs & (KC_ALT | KC_CTRL)) == KC_ALT && (kw.fs & KC_CHAR) &&
        menuMnemonic(WinWindowFromID(hwndFrame, FID_MENU), kw.ch))
      return;
    WinSendMsg(handleOf(this), WM_CHAR, MPFROM2SHORT(kw.fs, kw.repeatScan), MPFROM2SHORT(kw.ch, kw.vkey));
  }
};

LONG screenHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0;
}

// What y counts up from: the screen's bottom for a top-level window, else its parent's.
LONG baseHeightOf(const QWidget* widget) {
  if (widget->isWindow()) return screenHeight();
  return widget->parentWidget() ? widget->parentWidget()->height() : 0;
}

// The top-level frame; the window manager's title bar and border lie outside it.
class Frame : public QWidget {
 public:
  HWND hwnd = NULLHANDLE;
  Client* client = nullptr;
  QMenuBar* menuBar = nullptr;
  QScrollBar* vertBar = nullptr;
  QScrollBar* horzBar = nullptr;
  const ACCELTABLE* accel = nullptr;

  void layoutControls() {
    const int menuH = menuBar ? gMenuHeight : 0;
    const int vbarW = attached(vertBar) ? vertBar->width() : 0;
    const int hbarH = attached(horzBar) ? horzBar->height() : 0;
    const int clientW = std::max(0, width() - vbarW);
    const int clientH = std::max(0, height() - menuH - hbarH);
    if (menuBar) menuBar->setGeometry(0, 0, width(), menuH);
    if (vbarW) vertBar->setGeometry(clientW, menuH, vbarW, clientH);
    if (hbarH) horzBar->setGeometry(0, menuH + clientH, clientW, hbarH);
    if (client) client->setGeometry(0, menuH, clientW, clientH);
  }

  SWP swp(ULONG fs) const {
    const QRect g = geometry();
    return SWP{fs, g.height(), g.width(), screenHeight() - g.y() - g.height(), g.x(), NULLHANDLE, hwnd};
  }

  void applySwp(const SWP& swp) {
    setGeometry(swp.x, screenHeight() - swp.y - swp.cy, swp.cx, swp.cy);
  }

  // The frame procedure's tracking grid and limits become the window manager's size hints.
  void applyTrackInfo() {
    fTrackQueued = false;
    const QSize screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize();
    TRACKINFO ti{};
    ti.cxGrid = ti.cyGrid = 1;
    ti.ptlMaxTrackSize = POINTL{screen.width(), screen.height()};
    ti.fs = TF_STANDARD;
    WinSendMsg(hwnd, WM_QUERYTRACKINFO, MPFROMSHORT(TF_RIGHT | TF_BOTTOM), MPFROMP(&ti));
    if (ti.fs & TF_GRID) {
      setSizeIncrement(std::max<int>(1, ti.cxGrid), std::max<int>(1, ti.cyGrid));
      setBaseSize(width() - (client ? client->width() : 0), height() - (client ? client->height() : 0));
    }
    setMinimumSize(std::max<LONG>(0, ti.ptlMinTrackSize.x), std::max<LONG>(0, ti.ptlMinTrackSize.y));
    setMaximumSize(std::max<LONG>(1, ti.ptlMaxTrackSize.x), std::max<LONG>(1, ti.ptlMaxTrackSize.y));
  }

  void queueTrackInfo() {
    if (fTrackQueued) return;
    fTrackQueued = true;
    QMetaObject::invokeMethod(this, [this] { applyTrackInfo(); }, Qt::QueuedConnection);
  }

  // After creation, once the program has had its say (it subclasses the frame before its loop runs).
  void settle() {
    applyTrackInfo();
    adjust();
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (!fAdjusting) adjust();
    layoutControls();
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || client == nullptr) return;
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool wasMax = change->oldState() & Qt::WindowMaximized;
    const bool wasMin = change->oldState() & Qt::WindowMinimized;
    SWP pos{};
    if (isMinimized()) {
      pos = swp(SWP_MINIMIZE);
      pos.cx = pos.cy = 0;
    } else if (isMaximized() && !wasMax) {
      const QRect area = screen() ? screen()->availableGeometry() : geometry();
      pos = SWP{SWP_MAXIMIZE, area.height(), area.width(), screenHeight() - area.y() - area.height(), area.x(),
                NULLHANDLE, hwnd};
    } else if (!isMaximized() && (wasMax || wasMin)) {
      pos = swp(SWP_RESTORE);
    } else {
      return;
    }
    WinSendMsg(handleOf(client), WM_MINMAXFRAME, MPFROMP(&pos), MPVOID);
    if (pos.fs & (SWP_MAXIMIZE | SWP_RESTORE)) applySwp(pos);
  }
  void closeEvent(QCloseEvent* event) override {
    // closing is the program's decision: the window manager's close is the system menu's Close
    event->ignore();
    WinSendMsg(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
  }

 private:
  bool fAdjusting = false;
  bool fTrackQueued = false;

  bool attached(const QScrollBar* bar) const { return bar && parentOf(handleOf(bar)) == hwnd; }

  void adjust() {
    SWP pos = swp(SWP_SIZE | SWP_MOVE);
    WinSendMsg(hwnd, WM_ADJUSTWINDOWPOS, MPFROMP(&pos), MPVOID);
    if (pos.cx == width() && pos.cy == height()) return;
    fAdjusting = true;
    resize(std::max<LONG>(0, pos.cx), std::max<LONG>(0, pos.cy));
    fAdjusting = false;
  }
};

MRESULT frameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto* frame = static_cast<Frame*>(widgetOf(hwnd));
  switch (msg) {
    case WM_UPDATEFRAME:
      if (frame) {
        frame->layoutControls();
        frame->queueTrackInfo();  // the base of the sizing grid changed with the controls
      }
      return MRFROMSHORT(TRUE);
    case WM_COMMAND:  // commands that reach the frame belong to its client
      return WinSendMsg(WinWindowFromID(hwnd, FID_CLIENT), msg, mp1, mp2);
    case WM_ADJUSTWINDOWPOS:
    case WM_QUERYTRACKINFO:  // the defaults are in place already
      return MRFROMSHORT(FALSE);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// The client's scroll commands, as the platform's scroll bars send them.
MRESULT scrollBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto* bar = static_cast<QScrollBar*>(widgetOf(hwnd));
  if (bar == nullptr) return MRFROMSHORT(0);
  switch (msg) {
    case SBM_SETSCROLLBAR: {
      const QSignalBlocker block(bar);
      bar->setRange(static_cast<SHORT>(SHORT1FROMMP(mp2)), static_cast<SHORT>(SHORT2FROMMP(mp2)));
      bar->setValue(static_cast<SHORT>(SHORT1FROMMP(mp1)));
      return MRFROMSHORT(TRUE);
    }
    case SBM_SETPOS: {
      const QSignalBlocker block(bar);
      bar->setValue(static_cast<SHORT>(SHORT1FROMMP(mp1)));
      return MRFROMSHORT(TRUE);
    }
    case SBM_QUERYPOS:
      return MRFROMSHORT(bar->value());
    case SBM_QUERYRANGE:
      return MRFROM2SHORT(bar->minimum(), bar->maximum());
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

QScrollBar* createScrollBar(Frame* frame, Qt::Orientation orientation, USHORT id) {
  auto* bar = new QScrollBar(orientation, frame);
  bar->setFocusPolicy(Qt::NoFocus);
  bar->setPageStep(1);
  const int extent = bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar);
  if (orientation == Qt::Vertical) bar->setFixedWidth(extent);
  else bar->setFixedHeight(extent);
  registerWindow(bar, scrollBarProc, frame->hwnd, frame->hwnd, id);
  const ULONG msg = orientation == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL;
  auto send = [frame, bar, msg, id](USHORT cmd) {
    WinSendMsg(handleOf(frame->client), msg, MPFROMSHORT(id), MPFROM2SHORT(bar->sliderPosition(), cmd));
  };
  QObject::connect(bar, &QAbstractSlider::actionTriggered, [send](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepSub: send(SB_LINEUP); send(SB_ENDSCROLL); break;
      case QAbstractSlider::SliderSingleStepAdd: send(SB_LINEDOWN); send(SB_ENDSCROLL); break;
      case QAbstractSlider::SliderPageStepSub: send(SB_PAGEUP); send(SB_ENDSCROLL); break;
      case QAbstractSlider::SliderPageStepAdd: send(SB_PAGEDOWN); send(SB_ENDSCROLL); break;
      case QAbstractSlider::SliderMove: send(SB_SLIDERTRACK); break;
      default: break;
    }
  });
  QObject::connect(bar, &QAbstractSlider::sliderReleased, [send] {
    send(SB_SLIDERPOSITION);
    send(SB_ENDSCROLL);
  });
  return bar;
}

}  // namespace

bool frameAcceleratorCommand(HWND hwndFrame, const KeyWords& kw, USHORT* pcmd) {
  auto* frame = dynamic_cast<Frame*>(widgetOf(hwndFrame));
  if (frame == nullptr || frame->accel == nullptr) return false;
  const USHORT mods = kw.fs & (KC_SHIFT | KC_CTRL | KC_ALT);
  for (USHORT i = 0; i < frame->accel->cAccel; ++i) {
    const ACCEL& a = frame->accel->aAccel[i];
    const USHORT want = static_cast<USHORT>(((a.fs & AF_SHIFT) ? KC_SHIFT : 0) | ((a.fs & AF_CONTROL) ? KC_CTRL : 0) |
                                            ((a.fs & AF_ALT) ? KC_ALT : 0));
    const bool fKey = (a.fs & AF_VIRTUALKEY) ? (kw.fs & KC_VIRTUALKEY) && kw.vkey == a.key
                                             : (kw.fs & KC_CHAR) && kw.ch == a.key;
    if (!fKey || mods != want) continue;
    // the platform does not deliver the command of an item the menu bar shows disabled
    *pcmd = menuItemDisabled(WinWindowFromID(hwndFrame, FID_MENU), a.cmd) ? 0 : a.cmd;
    return true;
  }
  return false;
}

bool frameAccelerator(HWND hwndFrame, const KeyWords& kw) {
  USHORT cmd = 0;
  if (!frameAcceleratorCommand(hwndFrame, kw, &cmd)) return false;
  if (cmd)
    WinSendMsg(WinWindowFromID(hwndFrame, FID_CLIENT), WM_COMMAND, MPFROMSHORT(cmd),
               MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
  return true;
}

}  // namespace os::win

using namespace os::win;

BOOL WinRegisterClass(HAB, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, USHORT) {
  if (pszClassName == nullptr || pfnWndProc == nullptr) return FALSE;
  gClasses[pszClassName] = WindowClass{pfnWndProc, flStyle};
  return TRUE;
}

HWND WinCreateStdWindow(HWND, ULONG flStyle, ULONG* pflCreateFlags, PCSZ pszClientClass, PCSZ pszTitle, ULONG,
                        HMODULE, USHORT idResources, HWND* phwndClient) {
  const ULONG fl = pflCreateFlags ? *pflCreateFlags : 0;
  auto* frame = new Frame;
  frame->hwnd = registerWindow(frame, frameProc, HWND_DESKTOP, NULLHANDLE, 0);
  // the program passes an empty title: the platform's text is the program's name
  frame->setWindowTitle(pszTitle && *pszTitle ? QString::fromLatin1(pszTitle) : QStringLiteral("Linkora"));
  if (fl & (FCF_MENU | FCF_SYSMENU)) {
    frame->menuBar = new QMenuBar(frame);
    frame->menuBar->setNativeMenuBar(false);
    const auto* pmt = (fl & FCF_MENU) ? static_cast<const MENUTEMPLATE*>(os::findResource(RT_MENU, idResources))
                                      : nullptr;
    if (fl & FCF_MENU) createMenuBar(frame->menuBar, frame->hwnd, pmt);
    if (fl & FCF_SYSMENU) {
      auto* sysBar = new QMenuBar(frame->menuBar);
      sysBar->setNativeMenuBar(false);
      createSystemMenu(sysBar, frame->hwnd);
      frame->menuBar->setCornerWidget(sysBar, Qt::TopLeftCorner);
      installMenuKeys(sysBar, (fl & FCF_MENU) ? frame->menuBar : nullptr);
    }
    gMenuHeight = frame->menuBar->sizeHint().height();
  }
  if (fl & FCF_VERTSCROLL) frame->vertBar = createScrollBar(frame, Qt::Vertical, FID_VERTSCROLL);
  if (fl & FCF_HORZSCROLL) frame->horzBar = createScrollBar(frame, Qt::Horizontal, FID_HORZSCROLL);
  if (fl & FCF_ICON)
    if (const auto* ppt = static_cast<const POINTERTEMPLATE*>(os::findResource(RT_POINTER, idResources)))
      frame->setWindowIcon(QIcon(QPixmap::fromImage(os::dlg::pointerImage(*ppt))));
  if (fl & FCF_ACCELTABLE) frame->accel = static_cast<const ACCELTABLE*>(os::findResource(RT_ACCELTABLE, idResources));

  HWND hwndClient = NULLHANDLE;
  auto cls = pszClientClass ? gClasses.find(pszClientClass) : gClasses.end();
  if (cls != gClasses.end()) {
    frame->client = new Client(frame);
    frame->client->hwndFrame = frame->hwnd;
    hwndClient = registerWindow(frame->client, cls->second.proc, frame->hwnd, frame->hwnd, FID_CLIENT);
    frame->client->setFocus();
  }
  // a first size that shows every cell with both scroll bars; the program's sizing then trims it
  const int extent = frame->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  frame->resize(80 * cellWidth() + extent, 25 * cellHeight() + gMenuHeight + extent);
  frame->layoutControls();
  // the controls exist before the client hears of its creation: it changes the system menu then
  if (hwndClient) WinSendMsg(hwndClient, WM_CREATE, MPVOID, MPVOID);
  if (phwndClient) *phwndClient = hwndClient;
  QMetaObject::invokeMethod(frame, [frame] { frame->settle(); }, Qt::QueuedConnection);
  if (flStyle & WS_VISIBLE) frame->show();
  return frame->hwnd;
}

BOOL WinDestroyWindow(HWND hwnd) {
  QWidget* widget = widgetOf(hwnd);
  if (widget == nullptr) return FALSE;
  WinSendMsg(hwnd, WM_DESTROY, MPVOID, MPVOID);
  delete widget;  // its child windows leave the table with their widgets
  return TRUE;
}

BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL) {
  QWidget* widget = widgetOf(hwnd);
  if (widget == nullptr) return FALSE;
  if (hwndNewParent == HWND_OBJECT) {
    widget->hide();  // kept as a Qt child so that it lives as long as its frame
  } else {
    QWidget* parent = widgetOf(hwndNewParent);
    if (parent == nullptr) return FALSE;
    if (widget->parentWidget() != parent) widget->setParent(parent);
    widget->show();
  }
  setParentOf(hwnd, hwndNewParent);
  return TRUE;
}

BOOL WinEnableWindowUpdate(HWND hwnd, BOOL fEnable) {
  QWidget* widget = widgetOf(hwnd);
  if (widget == nullptr) return FALSE;
  widget->setUpdatesEnabled(fEnable);
  return TRUE;
}

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
  QWidget* widget = widgetOf(hwnd);
  if (widget == nullptr || pszText == nullptr) return FALSE;
  widget->setWindowTitle(QString::fromUtf8(pszText));
  return TRUE;
}

BOOL WinQueryWindowPos(HWND hwnd, SWP* pswp) {
  QWidget* widget = widgetOf(hwnd);
  if (widget == nullptr || pswp == nullptr) return FALSE;
  const QRect g = widget->geometry();
  const LONG parentHeight = baseHeightOf(widget);
  ULONG fs = 0;
  if (widget->isMaximized()) fs |= SWP_MAXIMIZE;
  if (widget->isMinimized()) fs |= SWP_MINIMIZE;
  *pswp = SWP{fs, g.height(), g.width(), parentHeight - g.y() - g.height(), g.x(), NULLHANDLE, hwnd};
  return TRUE;
}

BOOL WinSetWindowPos(HWND hwnd, HWND, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
  QWidget* widget = widgetOf(hwnd);
  if (widget == nullptr) return FALSE;
  if (fl & SWP_MAXIMIZE) widget->showMaximized();
  else if (fl & SWP_MINIMIZE) widget->showMinimized();
  else if (fl & SWP_RESTORE) widget->showNormal();
  if (fl & SWP_SIZE) widget->resize(cx, cy);
  if (fl & SWP_MOVE) {
    widget->move(x, baseHeightOf(widget) - y - widget->height());
  }
  if (fl & SWP_SHOW) widget->show();
  if (fl & SWP_HIDE) widget->hide();
  if (fl & SWP_ACTIVATE) widget->activateWindow();
  return TRUE;
}

BOOL WinTrackRect(HWND hwnd, HPS, TRACKINFO* pti) {
  QWidget* widget = widgetOf(hwnd);
  QWindow* window = widget ? widget->window()->windowHandle() : nullptr;
  if (window == nullptr || pti == nullptr) return TRUE;
  // the window manager tracks; the grid and limits are already its size hints
  if ((pti->fs & TF_MOVE) == TF_MOVE) {
    window->startSystemMove();
    return TRUE;
  }
  Qt::Edges edges;
  if (pti->fs & TF_LEFT) edges |= Qt::LeftEdge;
  if (pti->fs & TF_RIGHT) edges |= Qt::RightEdge;
  if (pti->fs & TF_TOP) edges |= Qt::TopEdge;
  if (pti->fs & TF_BOTTOM) edges |= Qt::BottomEdge;
  if (edges) window->startSystemResize(edges);
  return TRUE;
}

LONG WinQuerySysValue(HWND, LONG iSysValue) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  switch (iSysValue) {
    case SV_CXSCREEN: return screen ? screen->geometry().width() : 0;
    case SV_CYSCREEN: return screen ? screen->geometry().height() : 0;
    case SV_CXVSCROLL:
    case SV_CYHSCROLL: return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    case SV_CYMENU: return gMenuHeight;
    // the title bar and sizing border are the window manager's, outside the frame widget, and a
    // frame of widgets needs no byte alignment: the frame's size is client + menu + bars exactly
    case SV_CYTITLEBAR:
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER:
    case SV_CYBYTEALIGN:
    default: return 0;
  }
}
