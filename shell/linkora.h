// The application shell: terminal settings and their file, keyboard translation, the Settings dialog
// and the client window. Owned by the linkora module; main and the window layer call it.
// Window thread only: nothing here is shared with the worker threads except through threads/.
#pragma once

#include "os/os2def.h"
#include "port/comdef.h"

#define OPTS_FILE "linkora.ini"

// ---- settings (settings.cpp) ----
extern _COM comTerm;  // the live settings
extern _COM comTemp;  // the Settings dialog's working copy of the buttons' fields

void InitTerm();
// TRUE when the data-bit and stop-bit combination cannot be run by the device.
USHORT TermRejected(const _COM* pcom);
// TRUE when the cch characters at pszPort can be the port name whole: at most 4, no white space, no
// control characters.
BOOL PortNameFits(PCSZ pszPort, ULONG cch);
// Loads comTerm from the options file or the defaults; hWnd owns the box of a rejected combination or
// of a port name that does not fit. Anything but a regular file under the name counts as no file.
void ReadOpts(HWND hWnd);
// Writes comTerm to the options file (or the file its links lead to) through a fresh temporary file
// that keeps the file's mode; 0, or nonzero with the old file intact.
USHORT WriteOpts();

// ---- keyboard (keyboard.cpp) ----
USHORT Ctrl(UCHAR ch);
// Queues the bytes of one key for the port; nonzero when queueing failed.
USHORT Filter(USHORT fs, UCHAR ch, USHORT vkey);

// ---- Settings dialog (setdlg.cpp) ----
MRESULT SetDlgProc(HWND hDlg, ULONG msg, MPARAM mp1, MPARAM mp2);

// ---- client window (client.cpp) ----
MRESULT ClientWndProc(HWND hWnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The one message-box form of the program: no caption, OK, exclamation mark.
void ShowError(HWND hWndOwner, PCSZ pszText);
