// The client's keys and Open Port under terminal emulation.
#include "extras/vtwindow.h"

#include <string>

#include "extras/paste.h"
#include "extras/pastebytes.h"
#include "extras/session.h"
#include "extras/vt.h"
#include "os/win/pmwin.h"
#include "resources/resid.h"
#include "threads/threads.h"

static PFNWP pfnVtNext;  // window thread only: the client's procedure before the subclass

static MRESULT VtWndProc(HWND hWnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // the new connection's screen starts blank, as the ring starts empty
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == IDM_OPEN && !ExtConnected(hWnd)) VtReset();
  if (msg == WM_CHAR && ExtConnected(hWnd)) {
    std::string out;
    const BOOL fOurs = VtKey(SHORT1FROMMP(mp1), CHAR1FROMMP(mp2), SHORT2FROMMP(mp2), &out);
    if (!out.empty() && ThdPutString(out.data(), static_cast<SHORT>(out.size())) != 0) {
      WinMessageBox(HWND_DESKTOP, hWnd, "Error Writing COM Port", nullptr, 0, MB_OK | MB_ICONEXCLAMATION);
      return 0;
    }
    if (fOurs) return 0;
  }
  return pfnVtNext(hWnd, msg, mp1, mp2);
}

static std::string PasteText(std::u32string_view text) {
  return VtBracketPaste(VtCodePage() ? PasteBytes(text) : PasteUtf8(text));
}

void VtAttach(HWND hWndClient) {
  pfnVtNext = WinSubclassWindow(hWndClient, VtWndProc);
  pfnPasteText = PasteText;
}
