// Helpers of the shell's tests, and their main: the offscreen platform with a message queue.
#include "shelltest.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>

#include "os/win/pmwin.h"
#include "os/win/winregistry.h"
#include "resources/resid.h"
#include "screen/avio.h"
#include "shell/linkora.h"

namespace shelltest {

namespace {

// Forgets a modal widget once it is hidden: the window layer shows the same message box again.
class HideWatch : public QObject {
 public:
  explicit HideWatch(std::vector<QPointer<QWidget>>* pSeen) : pSeen_(pSeen) { qApp->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide)
      std::erase_if(*pSeen_, [watched](const QPointer<QWidget>& p) { return p == watched; });
    return false;
  }

 private:
  std::vector<QPointer<QWidget>>* pSeen_;
};

}  // namespace

ModalScript::ModalScript() : timer_(new QTimer), hideWatch_(new HideWatch(&seen_)) {
  QObject::connect(timer_, &QTimer::timeout, [this] { poll(); });
  timer_->start(10);
}

ModalScript::~ModalScript() {
  delete hideWatch_;
  delete timer_;
}

ModalScript& ModalScript::then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

ModalScript& ModalScript::box() {
  return then([this](QWidget* w) {
    texts << boxText(w);
    const auto buttons = w->findChildren<QAbstractButton*>();
    if (!buttons.isEmpty()) buttons.first()->click();
  });
}

void ModalScript::poll() {
  QWidget* w = QApplication::activeModalWidget();
  if (w == nullptr) return;
  for (const auto& p : seen_) {
    if (p == w) return;
  }
  seen_.emplace_back(w);
  if (next_ == steps_.size()) {
    ++cUnexpected;
    texts << boxText(w);
    QTimer::singleShot(0, w, [w] { w->close(); });
    return;
  }
  Step step = steps_[next_++];
  QPointer<QWidget> pw(w);
  // from the loop, not from this timer: the step may open a nested box whose loop must poll again
  QTimer::singleShot(0, w, [step, pw] {
    if (pw) step(pw);
  });
}

QString boxText(QWidget* w) {
  if (auto* mb = qobject_cast<QMessageBox*>(w)) return mb->text();
  QStringList parts;
  for (QLabel* l : w->findChildren<QLabel*>()) {
    if (!l->text().isEmpty()) parts << l->text();
  }
  return parts.join('\n');
}

void clickButton(QWidget* w, const QString& text) {
  for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
    if (b->text().remove('&').remove('~') == text) {
      b->click();
      return;
    }
  }
  ADD_FAILURE() << "no button " << text.toStdString();
}

HWND handleOf(QWidget* w) { return os::win::handleOf(w); }

void clickItem(QWidget* w, ULONG idItem) {
  auto* b = qobject_cast<QAbstractButton*>(os::win::widgetOf(WinWindowFromID(handleOf(w), idItem)));
  if (b == nullptr) {
    ADD_FAILURE() << "no button with id " << idItem;
    return;
  }
  b->click();
}

HWND CreateTerminal(HWND* phwndClient) {
  static const BOOL fRegistered = WinRegisterClass(1, "Terminal", ClientWndProc, CS_SYNCPAINT, 0);
  if (!fRegistered) return NULLHANDLE;
  ULONG fl = 0x0000CCFF;
  const HWND hWndFrame =
      WinCreateStdWindow(HWND_DESKTOP, 0x80000200, &fl, "Terminal", "", 0, 0, ID_RESOURCE, phwndClient);
  if (hWndFrame != NULLHANDLE) AvioInit(hWndFrame, *phwndClient);
  return hWndFrame;
}

bool runUntil(const std::function<bool()>& pred, int ms) {
  QElapsedTimer t;
  t.start();
  for (;;) {
    if (pred()) return true;  // once: a predicate may act, as a post that is retried does
    if (t.elapsed() >= ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

}  // namespace shelltest

