// The client window: commands, menu states, typed keys and the worker threads' reports.
#include <string>

#include "extras/openreason.h"
#include "os/win/pmwin.h"
#include "resources/resid.h"
#include "screen/avio.h"
#include "shell/linkora.h"
#include "threads/threads.h"

static USHORT fConnected;  // window thread only: a connection is open (threads running, port tried)
static USHORT fPaging;     // window thread only: Page Mode; also set by whole-page moves of the screen
static SHORT iError;       // window thread only: the line-error word of the last read-error report
static HWND hWndMenu;      // window thread only: the frame's menu bar
static USHORT fClosed;     // window thread only: Close Port ran and no Open Port since

// The two items appended to the system menu's pull-down: a separator, then About.
static const MENUITEM mi[2] = {
    {MIT_END, MIS_SEPARATOR, 0, 0, NULLHANDLE, 0},
    {MIT_END, MIS_TEXT, 0, IDM_ABOUT, NULLHANDLE, 0},
};
static const CHAR* const x[2] = {nullptr, "~About Linkora..."};

// Line-error bits of the COM error word, in the order Errors! reports them.
static const struct {
  USHORT fBit;
  PCSZ pszText;
} aLineError[] = {
    {0x0001, "Receive Queue Overrun"},
    {0x0002, "Receive Hardware Overrun"},
    {0x0004, "Parity Error"},
    {0x0008, "Framing Error"},
};

static void SetAttr(USHORT id, USHORT fsMask, USHORT fsValue) {
  WinSendMsg(hWndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE), MPFROM2SHORT(fsMask, fsValue));
}
static void Enable(USHORT id) { SetAttr(id, MIA_DISABLED, 0); }
static void Disable(USHORT id) { SetAttr(id, MIA_DISABLED, MIA_DISABLED); }
static void ShowPageMode(BOOL fCheck) { SetAttr(IDM_PAGEMODE, MIA_CHECKED, fCheck ? MIA_CHECKED : 0); }

static void ChangeSystemMenu(HWND hWnd) {
  HWND hSM = WinWindowFromID(WinQueryWindow(hWnd, QW_PARENT, FALSE), FID_SYSMENU);
  USHORT idSM = SHORT1FROMMR(WinSendMsg(hSM, MM_ITEMIDFROMPOSITION, MPFROMSHORT(0), MPVOID));
  MENUITEM miSM{};
  WinSendMsg(hSM, MM_QUERYITEM, MPFROM2SHORT(idSM, FALSE), MPFROMP(&miSM));
  HWND hSSM = miSM.hwndSubMenu;
  WinSendMsg(hSSM, MM_INSERTITEM, MPFROMP(&mi[0]), MPFROMP(x[0]));
  WinSendMsg(hSSM, MM_INSERTITEM, MPFROMP(&mi[1]), MPFROMP(x[1]));
}

static void Initialize(HWND hWnd) {
  ReadOpts(hWnd);
  fPaging = FALSE;
  fClosed = FALSE;
}

// Brings the screen up to date with the ring, a whole page on when fPage, and lets a screen writer
// that waits for it go on.
static void UpdateScreen(USHORT fPage) {
  fNoUpdate = AvioUpdateLines(fPage, &fPaging);
  ThdCaughtUp(fPaging);
}

// Brings the screen up to date with the ring; a page move while connected shows Page Mode on.
static void CatchUp() {
  UpdateScreen(FALSE);
  if (fConnected && fPaging) ShowPageMode(TRUE);
}

static void Report(HWND hWnd, USHORT usCode, USHORT usValue) {
  SHORT iUpdate = static_cast<SHORT>(usValue);  // this report's own: nested reports beneath its box have theirs
  if (usCode >= MESSAGE_COUNT) return;
  // a full ring reported by a connection that has closed since: no thread waits for the answer
  if (usCode == THDMSG_OVERFLOW && fClosed) return;
  if (usCode == THDMSG_READ) {
    iError = iUpdate;
    if (iError) Enable(IDM_ERRORS);
    iUpdate = 0;
  } else {
    // a failed open says why on a second line
    const std::string strText = usCode == THDMSG_OPEN ? OpenErrorText(comTerm) : &aszMessage[MESSAGE_WIDTH * usCode];
    ShowError(hWnd, strText.c_str());
  }
  if (iUpdate) {
    UpdateScreen(TRUE);
    ShowPageMode(fConnected && fPaging);
    ThdReset();
  }
}

static void OpenPort(HWND hWnd) {
  if (fConnected) return;  // a second thread set would run on the same state
  AvioStartup(hWnd);
  ThdCaughtUp(fPaging);  // the screen is up to the emptied ring
  ThdInitialize(hWnd, comTerm);
  Disable(IDM_OPEN);
  Disable(IDM_SETTINGS);
  Disable(IDM_ERRORS);
  Enable(IDM_CLOSE);
  Enable(IDM_BREAK);
  Enable(IDM_COMMANDS);
  fConnected = TRUE;
  fClosed = FALSE;
}

static void ClosePort() {
  if (!fConnected) return;
  fConnected = FALSE;
  fClosed = TRUE;
  ThdTerminate();
  Disable(IDM_CLOSE);
  Disable(IDM_BREAK);
  Disable(IDM_COMMANDS);
  Enable(IDM_OPEN);
  Enable(IDM_SETTINGS);
}

static void ShowLineErrors(HWND hWnd) {
  for (const auto& le : aLineError) {
    if (iError & le.fBit) ShowError(hWnd, le.pszText);
  }
  Disable(IDM_ERRORS);
}

static void Command(HWND hWnd, USHORT idCmd) {
  switch (idCmd) {
    case IDM_ERRORS: ShowLineErrors(hWnd); break;
    case IDM_HELP: WinDlgBox(HWND_DESKTOP, hWnd, AboutDlgProc, 0, IDD_HELP, nullptr); break;
    case IDM_ABOUT: WinDlgBox(HWND_DESKTOP, hWnd, AboutDlgProc, 0, IDD_ABOUT, nullptr); break;
    case IDM_SETTINGS: WinDlgBox(HWND_DESKTOP, hWnd, SetDlgProc, 0, IDD_SETTINGS, nullptr); break;
    case IDM_OPEN: OpenPort(hWnd); break;
    case IDM_CLOSE: ClosePort(); break;
    case IDM_PAGEMODE:
      fPaging = !fPaging;
      ShowPageMode(fPaging);
      break;
    case IDM_BREAK: ThdDoBreak(); break;
    case IDM_UP: AvioPageUp(); break;
    case IDM_DOWN:
      UpdateScreen(TRUE);
      ShowPageMode(fPaging);
      break;
  }
}

MRESULT ClientWndProc(HWND hWnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      ChangeSystemMenu(hWnd);
      Initialize(hWnd);
      hWndMenu = WinWindowFromID(WinQueryWindow(hWnd, QW_PARENT, FALSE), FID_MENU);
      Disable(IDM_CLOSE);
      Disable(IDM_BREAK);
      Disable(IDM_COMMANDS);
      return 0;
    case WM_SIZE:
      CatchUp();
      return AvioSize(hWnd, msg, mp1, mp2);
    case WM_COMMAND:
      Command(hWnd, SHORT1FROMMP(mp1));
      return 0;
    case WM_PAINT:
      AvioPaint(hWnd);
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL:
      AvioScroll(SHORT2FROMMP(mp2), SHORT1FROMMP(mp2), msg == WM_HSCROLL);
      return 0;
    case WM_TRACKFRAME:
      AvioTrackFrame(hWnd, mp1);
      return 0;
    case WM_MINMAXFRAME:
      AvioMinMax(static_cast<PSWP>(PVOIDFROMMP(mp1)));
      break;
    case WM_ERASEBACKGROUND:
      return MRFROMSHORT(FALSE);
    case WM_CHAR:
      if (fConnected && !(SHORT1FROMMP(mp1) & KC_KEYUP) &&
          Filter(SHORT1FROMMP(mp1), CHAR1FROMMP(mp2), SHORT2FROMMP(mp2)) != 0) {
        ShowError(hWnd, "Error Writing COM Port");
      }
      return 0;
    case WM_THDUPDATE:
      CatchUp();
      return 0;
    case WM_THDMESSAGE:
      Report(hWnd, SHORT1FROMMP(mp1), SHORT1FROMMP(mp2));
      return 0;
  }
  return WinDefWindowProc(hWnd, msg, mp1, mp2);
}
