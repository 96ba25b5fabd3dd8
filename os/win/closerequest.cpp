// A close request for a frame that a modal box or dialog blocks. Qt gives a blocked window no close
// event at all, so a box that keeps coming back would keep the user from ever closing the program;
// the frame gets its Close all the same. On X the request is the WM_DELETE_WINDOW message.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "os/win/winint.h"
#include "os/win/winregistry.h"

namespace os::win {
namespace {

xcb_atom_t atomOf(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

class BlockedCloseFilter : public QAbstractNativeEventFilter {
 public:
  explicit BlockedCloseFilter(xcb_connection_t* connection)
      : protocols_(atomOf(connection, "WM_PROTOCOLS")), deleteWindow_(atomOf(connection, "WM_DELETE_WINDOW")) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    const auto* request = static_cast<const xcb_client_message_event_t*>(message);
    if (request->format != 32 || request->type != protocols_ || request->data.data32[0] != deleteWindow_)
      return false;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return false;  // nothing blocks: Qt delivers the close event itself
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget == modal || !widget->internalWinId() || widget->internalWinId() != request->window) continue;
      const HWND hwnd = handleOf(widget);
      if (hwnd == NULLHANDLE || WinWindowFromID(hwnd, FID_CLIENT) == NULLHANDLE) return false;  // frames only
      WinSendMsg(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
      return true;
    }
    return false;
  }

 private:
  xcb_atom_t protocols_;
  xcb_atom_t deleteWindow_;
};

}  // namespace

void passBlockedCloseRequests() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) return;  // not on X
  static BlockedCloseFilter* filter = new BlockedCloseFilter(x11->connection());  // lives with the process
  qApp->installNativeEventFilter(filter);
}

}  // namespace os::win
