// The program's one message-box form.
#include "os/win/pmwin.h"
#include "shell/linkora.h"

void ShowError(HWND hWndOwner, PCSZ pszText) {
  WinMessageBox(HWND_DESKTOP, hWndOwner, pszText, nullptr, 0, MB_OK | MB_ICONEXCLAMATION);
}
