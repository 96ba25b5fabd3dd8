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

static BOOL PageModeOn(HWND hWndClient) {
  const HWND hWndMenu = WinWindowFromID(WinQueryWindow(hWndClient, QW_PARENT, FALSE), FID_MENU);
  const MRESULT mr =
      WinSendMsg(hWndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(IDM_PAGEMODE, TRUE), MPFROMSHORT(MIA_CHECKED));
  return (SHORT1FROMMR(mr) & MIA_CHECKED) != 0;
}

static MRESULT VtWndProc(HWND hWnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Page Mode off follows the newest line at once: the page rule alone would move a view held far back
  // in the scroll-back one page at a catch-up, and turn Page Mode on again each time
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == IDM_PAGEMODE) {
    const MRESULT mr = pfnVtNext(hWnd, msg, mp1, mp2);
    if (!PageModeOn(hWnd)) {
      VtFollow();
      WinSendMsg(hWnd, WM_THDUPDATE, MPVOID, MPVOID);
    }
    return mr;
  }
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
