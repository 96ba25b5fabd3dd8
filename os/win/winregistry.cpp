// The window table: handles, procedures, parents, owners and ids of the widgets that are windows,
// and the calls that only need the table (sending, default processing, lookups, subclassing).
#include "os/win/winregistry.h"

#include <QObject>
#include <QWidget>
#include <QWindow>

#include <map>
#include <unordered_map>

#include "os/win/pmwin.h"
#include "os/win/winint.h"

namespace os::win {
namespace {

struct Window {
  QWidget* widget;
  PFNWP proc;
  HWND hwndParent;
  HWND hwndOwner;
  USHORT id;
};

// window thread only, like every call of this file
std::map<HWND, Window> gWindows;
std::unordered_map<const QWidget*, HWND> gHandles;
HWND gNextHandle = 0x100;  // below are HWND_DESKTOP, HWND_OBJECT and room for their likes

Window* find(HWND hwnd) {
  auto it = gWindows.find(hwnd);
  return it == gWindows.end() ? nullptr : &it->second;
}

}  // namespace

HWND registerWindow(QWidget* widget, PFNWP proc, HWND hwndParent, HWND hwndOwner, USHORT id) {
  const HWND hwnd = gNextHandle++;
  gWindows[hwnd] = Window{widget, proc, hwndParent, hwndOwner, id};
  gHandles[widget] = hwnd;
  if (PostQueue* queue = threadQueue()) bindWindowQueue(hwnd, queue);
  // a widget that Qt deletes (with its parent) stops being a window
  QObject::connect(widget, &QObject::destroyed, [hwnd] { unregisterWindow(hwnd); });
  return hwnd;
}

void unregisterWindow(HWND hwnd) {
  Window* window = find(hwnd);
  if (window == nullptr) return;
  unbindWindowQueue(hwnd);
  gHandles.erase(window->widget);
  gWindows.erase(hwnd);
}

QWidget* widgetOf(HWND hwnd) {
  const Window* window = find(hwnd);
  return window ? window->widget : nullptr;
}

HWND handleOf(const QWidget* widget) {
  auto it = gHandles.find(widget);
  return it == gHandles.end() ? NULLHANDLE : it->second;
}

PFNWP procOf(HWND hwnd) {
  const Window* window = find(hwnd);
  return window ? window->proc : nullptr;
}

USHORT idOf(HWND hwnd) {
  const Window* window = find(hwnd);
  return window ? window->id : 0;
}

HWND parentOf(HWND hwnd) {
  const Window* window = find(hwnd);
  return window ? window->hwndParent : NULLHANDLE;
}

void setParentOf(HWND hwnd, HWND hwndParent) {
  if (Window* window = find(hwnd)) window->hwndParent = hwndParent;
}

}  // namespace os::win

using namespace os::win;

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP proc = procOf(hwnd);
  if (proc == nullptr) return MRESULT(nullptr);
  const MRESULT mr = proc(hwnd, msg, mp1, mp2);
  followSpaces();
  return mr;
}

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  (void)mp2;
  switch (msg) {
    case WM_CLOSE:
      WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
      return MRESULT(nullptr);
    case WM_SYSCOMMAND: {
      QWidget* widget = widgetOf(hwnd);
      if (widget == nullptr) return MRESULT(nullptr);
      QWidget* top = widget->window();
      switch (SHORT1FROMMP(mp1)) {
        case SC_CLOSE: {
          // a frame closes through its client, which decides what closing means
          const HWND hwndClient = WinWindowFromID(hwnd, FID_CLIENT);
          WinSendMsg(hwndClient ? hwndClient : hwnd, WM_CLOSE, MPVOID, MPVOID);
          break;
        }
        case SC_MINIMIZE: top->showMinimized(); break;
        case SC_MAXIMIZE: top->showMaximized(); break;
        case SC_RESTORE: top->showNormal(); break;
        // moving and sizing are the window manager's
        case SC_MOVE:
          if (QWindow* window = top->windowHandle()) window->startSystemMove();
          break;
        case SC_SIZE:
          if (QWindow* window = top->windowHandle()) window->startSystemResize(Qt::RightEdge | Qt::BottomEdge);
          break;
        default: break;
      }
      return MRESULT(nullptr);
    }
    default:
      return MRESULT(nullptr);
  }
}

PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp) {
  Window* window = find(hwnd);
  if (window == nullptr) return nullptr;
  PFNWP old = window->proc;
  window->proc = pfnwp;
  return old;
}

HWND WinWindowFromID(HWND hwndParent, ULONG id) {
  for (const auto& [hwnd, window] : gWindows)
    if (window.hwndParent == hwndParent && window.id == id) return hwnd;
  return NULLHANDLE;
}

HWND WinQueryWindow(HWND hwnd, LONG cmd, BOOL) {
  const Window* window = find(hwnd);
  if (window == nullptr) return NULLHANDLE;
  switch (cmd) {
    case QW_PARENT: return window->hwndParent;
    case QW_OWNER: return window->hwndOwner;
    default: return NULLHANDLE;
  }
}
