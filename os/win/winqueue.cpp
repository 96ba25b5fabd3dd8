// Joining the window system, the message queue of a window thread and the message loop on Qt's.
// The queue wakes its thread with one Qt event; the handler takes one message at a time, so every
// Qt event loop, the nested ones of dialogs and message boxes included, goes on draining it.
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "os/win/alarm.h"
#include "os/win/winint.h"

namespace os::win {
namespace {

const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::User + 0x2A);

// The target of the wake-up, shared with posting threads: cleared under its lock before the
// object goes, so that a late wake-up from a worker never posts to a deleted object.
struct WakeTarget {
  std::mutex lock;  // guards target
  QObject* target = nullptr;
};

class Drainer : public QObject {
 public:
  bool event(QEvent* event) override;
};

struct ThreadQueue {
  std::unique_ptr<PostQueue> queue;
  std::shared_ptr<WakeTarget> wake;
  std::unique_ptr<Drainer> drainer;
  // while WinGetMsg waits: the loop it runs, its level, and where the message goes
  QEventLoop* getMsgLoop = nullptr;
  int getMsgLevel = 0;
  QMSG* getMsgSlot = nullptr;
  bool fGot = false;
  // a WM_QUIT taken inside a nested loop, kept for the outer WinGetMsg
  bool fQuitPending = false;
  QMSG quitMsg{};
};

// each window thread's own; touched only by that thread (workers reach it through WakeTarget)
thread_local ThreadQueue tQueue;
// window thread only: set when WinInitialize made the application object
bool gOwnApp = false;

// window thread only: why the last WinInitialize failed
std::string gInitFailure;

bool Drainer::event(QEvent* event) {
  if (event->type() != kDrainEvent) return QObject::event(event);
  ThreadQueue& tq = tQueue;
  QMSG qmsg;
  if (tq.fQuitPending) return true;  // the loop is ending: what is left is not dispatched
  // take() re-arms the wake-up while more waits, so a box opened below goes on draining
  if (!tq.queue || !tq.queue->take(qmsg)) return true;
  const bool fOuter = tq.getMsgSlot != nullptr && QThread::currentThread()->loopLevel() == tq.getMsgLevel;
  if (fOuter && !tq.fGot) {
    *tq.getMsgSlot = qmsg;
    tq.fGot = true;
    tq.getMsgLoop->exit();
  } else if (qmsg.msg == WM_QUIT) {
    tq.fQuitPending = true;
    tq.quitMsg = qmsg;
    if (tq.getMsgLoop) tq.getMsgLoop->exit();  // ends the outer wait once the nested loops return
    // the boxes and dialogs shown above the outer loop end, as if cancelled, so that their loops return
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
  } else {
    WinSendMsg(qmsg.hwnd, qmsg.msg, qmsg.mp1, qmsg.mp2);
  }
  return true;
}

// set while a beep waits in the window thread's event queue; any thread tests and sets it
std::atomic<bool> gBeepPending{false};

// Called on worker threads: the sound is made on the window thread. A line full of BEL bytes must not
// flood Qt's event queue, so a BEL that arrives while a beep is still waiting joins that beep.
void beepOnWindowThread(ULONG) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || gBeepPending.exchange(true)) return;
  QMetaObject::invokeMethod(
      app,
      [] {
        gBeepPending = false;
        QApplication::beep();
      },
      Qt::QueuedConnection);
}

}  // namespace

PostQueue* threadQueue() { return tQueue.queue.get(); }

}  // namespace os::win

using namespace os::win;

HAB WinInitialize(USHORT) {
  if (QApplication::instance() == nullptr) {
    gInitFailure.clear();
    blockEndingSignals();
    if (!startApplication(&gInitFailure)) return NULLHANDLE;
    gOwnApp = true;
    passBlockedCloseRequests();
    takeEndingSignals();
  }
  os::setAlarmHook(beepOnWindowThread);
  return 1;
}

PCSZ WinQueryInitFailure() { return gInitFailure.c_str(); }

BOOL WinTerminate(HAB) {
  os::setAlarmHook(nullptr);
  if (gOwnApp) {
    delete QApplication::instance();
    gOwnApp = false;
  }
  return TRUE;
}

HMQ WinCreateMsgQueue(HAB, SHORT cmsg) {
  ThreadQueue& tq = tQueue;
  if (tq.queue) return NULLHANDLE;  // one queue per thread
  tq.queue = std::make_unique<os::PostQueue>(cmsg > 0 ? cmsg : CMSG_QUEUE_DEFAULT);
  tq.drainer = std::make_unique<Drainer>();
  tq.wake = std::make_shared<WakeTarget>();
  tq.wake->target = tq.drainer.get();
  std::shared_ptr<WakeTarget> wake = tq.wake;
  tq.queue->setWakeup([wake] {
    std::lock_guard<std::mutex> guard(wake->lock);
    if (wake->target) QCoreApplication::postEvent(wake->target, new QEvent(kDrainEvent));
  });
  return 1;
}

BOOL WinDestroyMsgQueue(HMQ) {
  ThreadQueue& tq = tQueue;
  if (!tq.queue) return FALSE;
  {
    std::lock_guard<std::mutex> guard(tq.wake->lock);
    tq.wake->target = nullptr;
  }
  tq.drainer.reset();  // its pending drain event goes with it
  tq.queue.reset();    // posts from here on find no binding or an empty wake target
  tq.wake.reset();
  tq.fQuitPending = false;
  return TRUE;
}

BOOL WinGetMsg(HAB, QMSG* pqmsg, HWND, USHORT, USHORT) {
  ThreadQueue& tq = tQueue;
  if (!tq.queue) return FALSE;
  if (!tq.fQuitPending) {
    QEventLoop loop;
    tq.getMsgLoop = &loop;
    tq.getMsgLevel = QThread::currentThread()->loopLevel() + 1;
    tq.getMsgSlot = pqmsg;
    tq.fGot = false;
    loop.exec();
    tq.getMsgLoop = nullptr;
    tq.getMsgSlot = nullptr;
    if (tq.fGot) return pqmsg->msg == WM_QUIT ? FALSE : TRUE;
  }
  // a WM_QUIT kept from a nested loop, or Qt's own exit of every loop
  tq.quitMsg.msg = WM_QUIT;
  tq.fQuitPending = false;
  *pqmsg = tq.quitMsg;
  return FALSE;
}

MRESULT WinDispatchMsg(HAB, const QMSG* pqmsg) {
  return WinSendMsg(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
}
