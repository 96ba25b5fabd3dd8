// The additions on the line, set up from the command line: the port reader's hook, the watch that
// tells an unplugged device (and with --reconnect brings it back), the log with --log and --timestamps,
// and the maps, echo and hex dump of --imap, --omap, --echo and --hex. Owned by extras; ExtStart calls
// LineStart once on the window thread before the message loop; LineEnd runs when the process ends
// (DosExit), or at a test's end.
#pragma once

#include "extras/cmdline.h"
#include "os/os2def.h"
#include "port/comdef.h"

// Starts what opts ask for (ending what an earlier call started); a log that cannot be opened is
// reported in the log's error box (hWndClient its owner) and the program runs on without it.
void LineStart(HWND hWndClient, const CmdOptions& opts);
// Window thread: Open Port opened com (rcOpen 0) or failed to (rcOpen its status).
void LineOpened(const _COM& com, USHORT rcOpen);
// Window thread: Close Port; the log is written out now.
void LineClosed();
// Writes out the log and ends the threads LineStart began.
void LineEnd();
