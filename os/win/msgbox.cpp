// Message boxes: a modal QMessageBox whose nested loop goes on draining the posted messages.
#include <QMessageBox>

#include "os/win/dlg.h"
#include "os/win/pmwin.h"
#include "os/win/winregistry.h"

USHORT WinMessageBox(HWND, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, USHORT, ULONG flStyle) {
  // owned by the owner's window, which it blocks while it is shown; without one it blocks the application
  QWidget* owner = os::win::widgetOf(hwndOwner);
  const QMessageBox::Icon icon = (flStyle & MB_ICONEXCLAMATION) ? QMessageBox::Warning : QMessageBox::NoIcon;
  QMessageBox box(icon, os::dlg::fromPm(pszCaption), os::dlg::fromPm(pszText), QMessageBox::Ok,
                  owner ? owner->window() : nullptr);
  box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  os::dlg::execHoldingKeyboard(&box);
  return MBID_OK;  // OK is the only button, and Esc means it too
}
