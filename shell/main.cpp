// The entry point: joins the window system, builds the frame, runs the message loop, takes it down.
#include <cstdio>

#include "extras/cmdline.h"
#include "extras/printable.h"
#include "extras/session.h"
#include "os/dos/doscalls.h"
#include "os/win/pmwin.h"
#include "resources/resid.h"
#include "screen/avio.h"
#include "shell/linkora.h"

HAB hAB;                        // window thread only: the anchor block of the program
static CHAR szCaption[] = "";   // constant: the frame's title

// A start-up step failed: say so, undo what was made, and end with status 1. The text names what the
// environment gave (DISPLAY, QT_QPA_PLATFORM), quoted so that it cannot act on the terminal.
[[noreturn]] static void StartFailed(PCSZ pszWhat, HMQ hmq) {
  std::fprintf(stderr, "linkora: %s\n", Printable(pszWhat).c_str());
  if (hmq) WinDestroyMsgQueue(hmq);
  if (hAB) WinTerminate(hAB);
  DosExit(EXIT_PROCESS, 1);
}

int main(int argc, char** argv) {
  static CHAR szClientClass[] = "Terminal";
  ULONG flFrameFlags = 0x0000CCFF;  // the standard frame with both scroll bars
  ULONG flFrameStyle = 0x80000200;  // visible, screen-aligned
  HWND hWndClient = NULLHANDLE;
  QMSG qmsg;

  // the command line is done with before the window system starts: help, a list or a bad value need no display
  static CmdOptions opts;
  const int rc = CmdStart(argc, argv, &opts);
  if (rc != CMD_GO_ON) return rc;

  hAB = WinInitialize(0);
  if (!hAB) StartFailed(WinQueryInitFailure(), NULLHANDLE);
  HMQ hmq = WinCreateMsgQueue(hAB, 0);
  if (!hmq) StartFailed("cannot create the window", NULLHANDLE);
  if (!WinRegisterClass(hAB, szClientClass, ClientWndProc, CS_SYNCPAINT, 0)) {
    StartFailed("cannot create the window", hmq);
  }
  HWND hWndFrame = WinCreateStdWindow(HWND_DESKTOP, flFrameStyle, &flFrameFlags, szClientClass, szCaption, 0, 0,
                                      ID_RESOURCE, &hWndClient);
  if (!hWndFrame) StartFailed("cannot create the window", hmq);

  AvioInit(hWndFrame, hWndClient);
  WinSendMsg(hWndClient, WM_PAINT, MPVOID, MPVOID);
  // after AvioInit: the frame's new procedure works with the measurements it took
  pfnOldFrameWndProc = WinSubclassWindow(hWndFrame, NewFrameWndProc);
  ExtStart(hWndFrame, hWndClient, opts, &comTerm);

  while (WinGetMsg(hAB, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hAB, &qmsg);

  AvioClose();
  WinDestroyWindow(hWndFrame);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hAB);
  DosExit(EXIT_PROCESS, 0);
}
