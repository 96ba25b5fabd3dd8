/*
 * Queues a test's action before a blocking modal call, so that the modal's own event loop runs it,
 * and logs what the shared owner window receives.
 */
#include "tests/dlg/dlgtest.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "os/win/winregistry.h"

std::vector<Msg> gOwnerLog;
std::function<void(const Msg&)> gOwnerHook;

namespace {

MRESULT OwnerWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  gOwnerLog.push_back({hwnd, msg, mp1, mp2});
  if (gOwnerHook) gOwnerHook(gOwnerLog.back());
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

HWND ownerWindow() {
  // Created on the first call; later calls return the same handle.
  static HWND hwnd = [] {
    auto* widget = new QWidget;
    widget->resize(300, 200);
    widget->show();
    return os::win::registerWindow(widget, OwnerWndProc, HWND_DESKTOP, HWND_DESKTOP, 0);
  }();
  return hwnd;
}

void whenModal(std::function<void(QWidget*)> action, std::function<void(QWidget*)> rescue) {
  QTimer::singleShot(0, [action, rescue] {
    QPointer<QWidget> modal = QApplication::activeModalWidget();
    // Armed before the action, which may run a nested loop itself; the QPointer turns null if the
    // modal is destroyed within the 5000 ms.
    QTimer::singleShot(5000, [modal, rescue] {
      if (modal && modal->isVisible()) rescue(modal);
    });
    action(modal);
  });
}

USHORT showBox(HWND hwndOwner, PCSZ pszText, std::function<void(QWidget*)> action) {
  // Queued first, because WinMessageBox blocks until the box ends.
  whenModal(action, [](QWidget* box) { box->close(); });
  return WinMessageBox(HWND_DESKTOP, hwndOwner, pszText, nullptr, 0, MB_OK | MB_ICONEXCLAMATION);
}
