// Routines queued for the window thread through Qt's own event queue: rare calls, never per byte.
#include "os/win/wincall.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace os::win {
bool callOnWindowThread(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  return QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}
}  // namespace os::win
