// The dialog procedure of the About, Help and Settings Help dialogs.
#include "os/win/pmwin.h"
#include "resources/resid.h"

MRESULT AboutDlgProc(HWND hDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == DID_OK) WinDismissDlg(hDlg, TRUE);
  return WinDefDlgProc(hDlg, msg, mp1, mp2);
}
