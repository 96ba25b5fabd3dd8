// The window services: anchor block, message queue and loop, window classes and procedures, the
// standard frame with menu, scroll bars and system menu, accelerators, dialogs, message boxes, alarm.
// Owned by os/ (implemented on Qt 6 Widgets); called by shell/ and screen/ on the window thread only,
// except WinPostMsg (msgqueue.h), which any thread may call.
#pragma once

#include "os/win/msgqueue.h"
#include "os/os2def.h"

// ---- messages ----
#define WM_NULL             0x0000
#define WM_CREATE           0x0001
#define WM_DESTROY          0x0002
#define WM_ENABLE           0x0004
#define WM_SHOW             0x0005
#define WM_MOVE             0x0006
#define WM_SIZE             0x0007
#define WM_ADJUSTWINDOWPOS  0x0008
// Carries the command id in mp1 and a CMDSRC_* source in mp2's low word.
#define WM_COMMAND          0x0020
#define WM_SYSCOMMAND       0x0021
#define WM_HELP             0x0022
#define WM_PAINT            0x0023
#define WM_CLOSE            0x0029
// WM_QUIT 0x002A is in msgqueue.h
#define WM_CONTROL          0x0030
#define WM_VSCROLL          0x0031
#define WM_HSCROLL          0x0032
#define WM_INITMENU         0x0033
#define WM_INITDLG          0x003B
#define WM_UPDATEFRAME      0x0042
#define WM_TRACKFRAME       0x0045
#define WM_MINMAXFRAME      0x0046
#define WM_QUERYTRACKINFO   0x004C
#define WM_ERASEBACKGROUND  0x004F
#define WM_CHAR             0x007A
// First number for a program's own messages. The control messages below run from 0x0120 to 0x01A3,
// so private messages counted up from here cannot collide with them.
#define WM_USER             0x1000

// ---- WM_CHAR: mp1 = fs | repeat << 16 | scan << 24; mp2 = ch | vkey << 16 ----
#define KC_CHAR        0x0001
// Says that mp2's high word holds a VK_* code. F4 with Shift, repeat 1 and scan code 0 gives mp1
// 0x0001000A and mp2 0x00230000.
#define KC_VIRTUALKEY  0x0002
#define KC_SCANCODE    0x0004
// KC_CHAR to KC_ALT have the same values as AF_CHAR to AF_ALT in an accelerator table; the bits
// from KC_KEYUP up have no counterpart there.
#define KC_SHIFT       0x0008
#define KC_CTRL        0x0010
#define KC_ALT         0x0020
// Releases arrive as WM_CHAR too, so a handler that acts on key presses has to test this bit or it
// acts twice for one key.
#define KC_KEYUP       0x0040
#define KC_PREVDOWN    0x0080
#define KC_LONEKEY     0x0100

#define VK_BACKSPACE 0x05
#define VK_TAB       0x06
#define VK_BACKTAB   0x07
#define VK_NEWLINE   0x08
#define VK_SHIFT     0x09
#define VK_CTRL      0x0A
#define VK_ALT       0x0B
#define VK_ESC       0x0F
#define VK_SPACE     0x10
#define VK_PAGEUP    0x11
#define VK_PAGEDOWN  0x12
#define VK_END       0x13
#define VK_HOME      0x14
#define VK_LEFT      0x15
#define VK_UP        0x16
#define VK_RIGHT     0x17
#define VK_DOWN      0x18
#define VK_INSERT    0x1A
#define VK_DELETE    0x1B
#define VK_ENTER     0x1E
// The function keys are consecutive: Fn is 0x1F + n, so F4 is 0x23 and F12 is 0x2B.
#define VK_F1        0x20
#define VK_F2        0x21
#define VK_F3        0x22
#define VK_F4        0x23
#define VK_F5        0x24
#define VK_F6        0x25
#define VK_F7        0x26
#define VK_F8        0x27
#define VK_F9        0x28
#define VK_F10       0x29
#define VK_F11       0x2A
#define VK_F12       0x2B

// ---- window styles, class styles, frame flags ----
#define WS_VISIBLE      0x80000000UL
// The WS_* bits lie in the upper 16 bits of the style word, which leaves the lower 16 to the
// window class, such as BS_* or SS_*.
#define WS_DISABLED     0x40000000UL
#define WS_CLIPCHILDREN 0x20000000UL
#define WS_CLIPSIBLINGS 0x10000000UL
#define WS_SAVEBITS     0x04000000UL
#define WS_GROUP        0x00010000UL
#define WS_TABSTOP      0x00020000UL

#define CS_SYNCPAINT    0x02000000UL

// Frame styles must not be mixed with the FCF_* creation flags, where the same bits mean something
// else: 0x0200 is FCF_BORDER and 0x0080 is FCF_HORZSCROLL.
#define FS_SCREENALIGN  0x00000200UL
#define FS_DLGBORDER    0x00000080UL

#define FCF_TITLEBAR      0x00000001UL
#define FCF_SYSMENU       0x00000002UL
#define FCF_MENU          0x00000004UL
#define FCF_SIZEBORDER    0x00000008UL
#define FCF_MINBUTTON     0x00000010UL
#define FCF_MAXBUTTON     0x00000020UL
// Both buttons, 0x10 | 0x20. A test for the pair has to compare with the whole mask, as one button
// alone also gives a nonzero result.
#define FCF_MINMAX        0x00000030UL
#define FCF_VERTSCROLL    0x00000040UL
#define FCF_HORZSCROLL    0x00000080UL
#define FCF_DLGBORDER     0x00000100UL
#define FCF_BORDER        0x00000200UL
#define FCF_SHELLPOSITION 0x00000400UL
#define FCF_TASKLIST      0x00000800UL
#define FCF_ICON          0x00004000UL
#define FCF_ACCELTABLE    0x00008000UL
// The sum of 0x003F (title bar, system menu, menu, size border, both buttons), 0x0C00 (shell
// position, task list) and 0xC000 (icon, accelerator table). Scroll bars are not in it and have to
// be added.
#define FCF_STANDARD      0x0000CC3FUL

// ---- frame control ids, WinQueryWindow codes ----
#define FID_SYSMENU     0x8002
#define FID_TITLEBAR    0x8003
#define FID_MINMAX      0x8004
#define FID_MENU        0x8005
#define FID_VERTSCROLL  0x8006
#define FID_HORZSCROLL  0x8007
// WinMessageBox takes its owner's top-level window for a frame only if it has a child of this id,
// and posts the command of an accelerator key to that child.
#define FID_CLIENT      0x8008

#define QW_NEXT    0
#define QW_PREV    1
#define QW_TOP     2
#define QW_BOTTOM  3
#define QW_OWNER   4
#define QW_PARENT  5

// ---- system commands ----
#define SC_SIZE      0x8000
#define SC_MOVE      0x8001
#define SC_MINIMIZE  0x8002
#define SC_MAXIMIZE  0x8003
#define SC_CLOSE     0x8004
#define SC_RESTORE   0x8008

// ---- WM_COMMAND / WM_CONTROL sources in mp2's low word ----
#define CMDSRC_PUSHBUTTON  1
#define CMDSRC_MENU        2
// WinMessageBox sends this with the command of a key that answered the box, so the receiver sees
// it as it would any accelerator.
#define CMDSRC_ACCELERATOR 3
#define CMDSRC_OTHER       0

// ---- menus ----
#define MM_INSERTITEM          0x0180
#define MM_DELETEITEM          0x0181
#define MM_QUERYITEM           0x0182
#define MM_SETITEM             0x0183
#define MM_QUERYITEMCOUNT      0x0184
#define MM_SETITEMTEXT         0x018E
#define MM_QUERYITEMTEXT       0x018B
#define MM_ITEMPOSITIONFROMID  0x0189
#define MM_ITEMIDFROMPOSITION  0x0190
#define MM_SETITEMATTR         0x0192
#define MM_QUERYITEMATTR       0x0193

// All three are -1 as a SHORT. A message result has to be narrowed to SHORT before it is compared,
// since 0xFFFF in a wider type is not equal to -1.
#define MIT_END    ((SHORT)-1)
#define MIT_NONE   ((SHORT)-1)
#define MIT_ERROR  ((SHORT)-1)

#define MIS_TEXT             0x0001
#define MIS_BITMAP           0x0002
#define MIS_SEPARATOR        0x0004
#define MIS_OWNERDRAW        0x0008
#define MIS_SUBMENU          0x0010
// An item with this style sends WM_SYSCOMMAND in place of WM_COMMAND, and one with MIS_HELP sends
// WM_HELP.
#define MIS_SYSCOMMAND       0x0040
#define MIS_HELP             0x0080
#define MIS_BUTTONSEPARATOR  0x0200

// MIA_* bits belong in afAttribute and MIS_* bits in afStyle. They are separate words, so a bit
// put in the wrong one is read as something else or lost.
#define MIA_NODISMISS  0x0020
#define MIA_FRAMED     0x1000
#define MIA_CHECKED    0x2000
#define MIA_DISABLED   0x4000
#define MIA_HILITED    0x8000

struct MENUITEM {
  SHORT iPosition;
  USHORT afStyle;
  USHORT afAttribute;
  USHORT id;
  HWND hwndSubMenu;
  ULONG hItem;
};

// ---- scroll bars ----
#define SBM_SETSCROLLBAR  0x01A0
#define SBM_SETPOS        0x01A1
#define SBM_QUERYPOS      0x01A2
#define SBM_QUERYRANGE    0x01A3

// Line and page codes have the same values for both directions; only the message, WM_VSCROLL or
// WM_HSCROLL, tells up from left.
#define SB_LINEUP         1
#define SB_LINEDOWN       2
#define SB_LINELEFT       1
#define SB_LINERIGHT      2
#define SB_PAGEUP         3
#define SB_PAGEDOWN       4
#define SB_PAGELEFT       3
#define SB_PAGERIGHT      4
// Sent repeatedly while the slider is dragged, whereas SB_SLIDERPOSITION gives the place where it
// was let go.
#define SB_SLIDERTRACK    5
#define SB_SLIDERPOSITION 6
#define SB_ENDSCROLL      7

// ---- buttons, statics, entry fields ----
#define BS_PUSHBUTTON      0
#define BS_CHECKBOX        1
#define BS_AUTOCHECKBOX    2
#define BS_RADIOBUTTON     3
#define BS_AUTORADIOBUTTON 4
#define BS_HELP            0x0100
#define BS_DEFAULT         0x0400

#define BM_CLICK       0x0120
#define BM_QUERYCHECKINDEX 0x0121
#define BM_QUERYCHECK  0x0124
#define BM_SETCHECK    0x0125
#define BM_SETDEFAULT  0x0126

#define BN_CLICKED     1

#define SS_TEXT   0x0001
// Contains the bit of SS_TEXT, so the kind of a static has to be compared as a whole. The DT_*
// alignment is added to it: right-aligned text is 0x0201.
#define SS_ICON   0x0003
#define DT_LEFT   0x0000
#define DT_CENTER 0x0100
#define DT_RIGHT  0x0200

#define ES_LEFT        0x0000
#define ES_AUTOSCROLL  0x0004
#define ES_MARGIN      0x0008
#define EM_SETTEXTLIMIT 0x0143

#define DID_OK     1
#define DID_CANCEL 2
#define DID_ERROR  0xFFFF

// ---- message boxes, alarm ----
#define MB_OK             0x0000
// The one style bit WinMessageBox looks at: it shows the warning icon, and without it the box has
// none.
#define MB_ICONEXCLAMATION 0x0020
#define MBID_OK           1
#define MBID_ERROR        0xFFFF

#define WA_WARNING 0
#define WA_NOTE    1
#define WA_ERROR   2

// ---- system values ----
#define SV_CXSIZEBORDER  4
#define SV_CYSIZEBORDER  5
#define SV_CXVSCROLL     22
#define SV_CYHSCROLL     23
#define SV_CYTITLEBAR    30
#define SV_CYMENU        35
#define SV_CYBYTEALIGN   50
#define SV_CXSCREEN      20
#define SV_CYSCREEN      21

// ---- device capabilities ----
#define CAPS_CHAR_WIDTH  10
#define CAPS_CHAR_HEIGHT 11

// ---- positions and tracking; y counts up from the bottom of the screen, as the platform's does ----
#define SWP_SIZE      0x0001
#define SWP_MOVE      0x0002
#define SWP_ZORDER    0x0004
#define SWP_SHOW      0x0008
#define SWP_HIDE      0x0010
#define SWP_ACTIVATE  0x0080
#define SWP_MINIMIZE  0x0400
#define SWP_MAXIMIZE  0x0800
#define SWP_RESTORE   0x1000

// The fields run cy, cx, y, x, the reverse of WinSetWindowPos's arguments, so an initializer in
// argument order would swap them. As y is the bottom edge, a larger cy with the same y moves the
// top edge up: y 100 and cy 400 put it at 500.
struct SWP {
  ULONG fs;
  LONG cy;
  LONG cx;
  LONG y;
  LONG x;
  HWND hwndInsertBehind;
  HWND hwnd;
};
typedef SWP* PSWP;

// The bottom comes before the top, and yTop is the larger of the two because y counts upwards.
struct RECTL {
  LONG xLeft;
  LONG yBottom;
  LONG xRight;
  LONG yTop;
};

#define TF_LEFT    0x0001
#define TF_TOP     0x0002
#define TF_RIGHT   0x0004
#define TF_BOTTOM  0x0008
// All four edges together, 1 + 2 + 4 + 8: the rectangle moves and keeps its size. Sizing at a
// corner sets two of these bits, so a test for a move must compare with the whole mask.
#define TF_MOVE    0x000F
#define TF_SETPOINTERPOS 0x0010
#define TF_GRID    0x0020
#define TF_STANDARD 0x0040
#define TF_ALLINBOUNDARY 0x0080

struct TRACKINFO {
  SHORT cxBorder;
  SHORT cyBorder;
  SHORT cxGrid;
  SHORT cyGrid;
  SHORT cxKeyboard;
  SHORT cyKeyboard;
  RECTL rclTrack;
  RECTL rclBoundary;
  POINTL ptlMinTrackSize;
  POINTL ptlMaxTrackSize;
  USHORT fs;
};
typedef TRACKINFO* PTRACKINFO;

// ---- anchor block, queue, loop ----
HAB WinInitialize(USHORT fsOptions);
// Why the last WinInitialize failed, as one line of text ("" after one that worked).
PCSZ WinQueryInitFailure();
BOOL WinTerminate(HAB hab);
// A cmsg of 0 gives CMSG_QUEUE_DEFAULT, 10 messages. Posts to a full queue are refused, so a
// program that posts in bursts has to ask for more.
HMQ WinCreateMsgQueue(HAB hab, SHORT cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);
// Waits (running the event loop) for the next posted message; FALSE when it is WM_QUIT.
BOOL WinGetMsg(HAB hab, QMSG* pqmsg, HWND hwndFilter, USHORT msgFilterFirst, USHORT msgFilterLast);
MRESULT WinDispatchMsg(HAB hab, const QMSG* pqmsg);

// ---- windows ----
BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, USHORT cbWindowData);
// Returns the frame and stores the client in *phwndClient. The client's class must have been
// registered before, and idResources names the menu, accelerator table and icon that the FCF_*
// flags ask for.
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, ULONG* pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG flClientStyle, HMODULE hmod, USHORT idResources,
                        HWND* phwndClient);
BOOL WinDestroyWindow(HWND hwnd);
// Calls the window procedure directly and returns its result, so it overtakes messages still
// waiting in the queue.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Returns the procedure it replaces. The new one must keep it and pass on what it does not handle,
// or the window loses its former behaviour.
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp);
HWND WinWindowFromID(HWND hwndParent, ULONG id);
HWND WinQueryWindow(HWND hwnd, LONG cmd, BOOL fLock);
BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw);
BOOL WinEnableWindowUpdate(HWND hwnd, BOOL fEnable);
// A frame's title text, in UTF-8.
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText);
BOOL WinQueryWindowPos(HWND hwnd, SWP* pswp);
BOOL WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinTrackRect(HWND hwnd, HPS hps, TRACKINFO* pti);
LONG WinQuerySysValue(HWND hwndDesktop, LONG iSysValue);
BOOL WinAlarm(HWND hwndDesktop, ULONG rgfType);

// ---- painting and the character-cell view ----
HDC WinOpenWindowDC(HWND hwnd);
HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* prclPaint);
// Ends what WinBeginPaint began and takes the HPS that call returned.
BOOL WinEndPaint(HPS hps);
BOOL DevQueryCaps(HDC hdc, LONG lStart, LONG lCount, LONG* alArray);
// Default processing of a window that shows a presentation space: on WM_SIZE it adapts the shown part.
MRESULT WinDefAVioWindowProc(HWND hwnd, USHORT msg, MPARAM mp1, MPARAM mp2);

// ---- dialogs and message boxes; both run a nested loop that keeps dispatching posted messages ----
typedef PFNWP PFNDLG;
ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE hmod, ULONG idDlg, PVOID pCreateParams);
// usResult becomes the return value of the WinDlgBox call that is showing the dialog.
BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult);
MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText);
ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText);
BOOL WinSetDlgItemShort(HWND hwndDlg, ULONG idItem, USHORT usValue, BOOL fSigned);
BOOL WinQueryDlgItemShort(HWND hwndDlg, ULONG idItem, PSHORT pResult, BOOL fSigned);
MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2);
// Posted messages are dispatched while the box is up, so the caller's state may have changed on
// return, and the owner may even be gone. The answer is MBID_OK in either case. The command of an
// accelerator key that closed the box comes later, through the queue.
USHORT WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, USHORT idWindow,
                     ULONG flStyle);
