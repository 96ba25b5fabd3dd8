// The additions tied to the window: a subclass of the client window that watches its commands.
#include "extras/session.h"

#include "extras/linesetup.h"
#include "extras/netopen.h"
#include "extras/modemlines.h"
#include "extras/paste.h"
#include "extras/sendfile.h"
#include "extras/reconnect.h"
#include "extras/title.h"
#include "extras/vt.h"
#include "extras/vtwindow.h"
#include "os/win/keypress.h"
#include "os/win/pmwin.h"
#include "resources/resid.h"
#include "screen/avio.h"
#include "threads/threads.h"

static PFNWP pfnClientWndProc;  // window thread only: the client's procedure before the subclass
static _COM* pcomLive;          // window thread only: the live settings, which the shell owns
static HWND hWndLive;           // window thread only: the client window

// What a line that opened starts: at an Open Port that opened it, and at each reopen by --reconnect,
// through which a device not there at Open Port first opens (--send's file goes at the first).
static void LineUp() {
  ModemOpened();
  SendOpened(hWndLive);
}

// The client's menu is the record of a connection: Close Port is enabled while one is open (and
// while a network port's connect is under way, which opens none yet).
BOOL ExtConnected(HWND hWndClient) {
  const HWND hWndMenu = WinWindowFromID(WinQueryWindow(hWndClient, QW_PARENT, FALSE), FID_MENU);
  const MRESULT mr =
      WinSendMsg(hWndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(IDM_CLOSE, TRUE), MPFROMSHORT(MIA_DISABLED));
  return !(SHORT1FROMMR(mr) & MIA_DISABLED) && !NetOpenWaiting();
}

// Every command goes to the client first; the title then follows what it did.
static MRESULT SessionWndProc(HWND hWnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg != WM_COMMAND) return pfnClientWndProc(hWnd, msg, mp1, mp2);
  const BOOL fWas = ExtConnected(hWnd);
  // a network port is connected first, off the window thread; the command comes back when it is
  if (SHORT1FROMMP(mp1) == IDM_OPEN && !fWas && NetOpenFirst(hWnd, *pcomLive)) return MRESULT(0);
  if (SHORT1FROMMP(mp1) == IDM_CLOSE && NetOpenCancel(hWnd)) {
    TitleSetState(LinkState::Closed, pcomLive);
    return MRESULT(0);
  }
  const MRESULT mr = pfnClientWndProc(hWnd, msg, mp1, mp2);
  const BOOL fNow = ExtConnected(hWnd);
  if (fNow && !fWas) {
    // the port was opened, or tried: a failed open leaves the connection's menus, and the title says
    // what the link is until Close Port
    LineOpened(*pcomLive, ThdOpenError());
    TitleSetState(LinkNow(), pcomLive);
    if (LinkNow() == LinkState::Open) LineUp();
  } else if (!fNow) {
    // closed, or new settings from the dialog (which a connect under way goes on with)
    TitleSetState(NetOpenWaiting() ? LinkState::Connecting : LinkState::Closed, pcomLive);
    if (fWas) {
      ModemClosed();
      LineClosed();
    }
  }
  return mr;
}

void ExtStart(HWND hWndFrame, HWND hWndClient, const CmdOptions& opts, _COM* pcomTerm) {
  pcomLive = pcomTerm;
  hWndLive = hWndClient;
  CmdApply(opts, pcomTerm);
  TitleAttach(hWndFrame, *pcomTerm);
  pfnClientWndProc = WinSubclassWindow(hWndClient, SessionWndProc);
  LineStart(hWndClient, opts);
  LinkOnReopen(LineUp);
  PasteAttach(hWndClient);
  PasteSetPace(opts.msCharDelay, opts.msLineDelay);
  SendAtOpen(opts.send);
  if (opts.fVt) {
    // the emulator in place of line assembly and the ring, at the screen writer's block and the page
    VtStart(opts.fCp850);
    pThdFeed = &vtFeed;
    pAvioPageSource = &vtPageSource;
    VtAttach(hWndClient);
    TitleSetMode("vt");
  }
  os::win::setKeyPressHook(ThdKeyComing);
  if (opts.fOpen) {
    WinPostMsg(hWndClient, WM_COMMAND, MPFROMSHORT(IDM_OPEN), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
  }
}
