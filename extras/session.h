// The additions tied to the window: the command line's settings over those of the options file,
// the title that follows the connection, --open, and pasting. Owned by extras; main calls ExtStart once,
// on the window thread, after the frame and client exist and before the message loop.
#pragma once

#include "extras/cmdline.h"
#include "os/os2def.h"

// Puts opts over *pcomTerm (the live settings, read from the options file), shows them in the
// frame's title, follows the client's commands to keep the title's state, starts the line's
// additions (the unplugged watch, --reconnect, --log), and with --open posts the Open Port command,
// so that it runs once the loop has started; from now on pastes go to hWndClient, and each key press
// the window system delivers gets the port writer ready for its character (ThdKeyComing).
void ExtStart(HWND hWndFrame, HWND hWndClient, const CmdOptions& opts, _COM* pcomTerm);
// Window thread: whether a connection runs, as the client's menu records it (Close Port enabled).
BOOL ExtConnected(HWND hWndClient);
