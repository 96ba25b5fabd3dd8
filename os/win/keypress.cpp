// Key presses seen on the X connection, ahead of Qt's translation into key events.
#include "os/win/keypress.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <xcb/xcb.h>

namespace os::win {
namespace {

void (*gHook)() = nullptr;  // window thread only

class KeyPressFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (gHook != nullptr && type == "xcb_generic_event_t" &&
        (static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7F) == XCB_KEY_PRESS)
      gHook();
    return false;  // Qt goes on with the event as ever
  }
};

}  // namespace

void setKeyPressHook(void (*hook)()) {
  gHook = hook;
  static QCoreApplication* pFiltered = nullptr;  // the application the filter is installed on
  if (qApp == nullptr || qApp == pFiltered) return;
  static KeyPressFilter* filter = new KeyPressFilter;  // lives with the process
  qApp->installNativeEventFilter(filter);
  pFiltered = qApp;
}

}  // namespace os::win
