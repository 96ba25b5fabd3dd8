// Routines queued for the window thread through Qt's own event queue: rare calls, never per byte.
#include "os/win/wincall.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace os::win {
bool callOnWindowThread(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  return QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

bool callEvery(int ms, std::function<bool()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  auto* timer = new QTimer(app);
  timer->setInterval(ms);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, fn = std::move(fn)] {
    if (fn()) return;
    timer->stop();
    timer->deleteLater();
  });
  timer->start();
  return true;
}
}  // namespace os::win
