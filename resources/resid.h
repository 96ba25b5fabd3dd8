// Ids of the program's resources and commands, and the procedure of the About and Help dialogs.
// Owned by resources/; the shell builds its frame, menus and dialogs from them on the window thread.
// AboutDlgProc runs on the window thread inside the dialog's modal loop.
#pragma once

#include "os/os2def.h"

#define ID_RESOURCE   1

#define IDM_SESSION   2
#define IDM_COMMANDS  3
#define IDM_ERRORS    4
#define IDM_HELP      5
#define IDM_ABOUT     10
#define IDM_SETTINGS  512
#define IDM_OPEN      513
#define IDM_CLOSE     514
#define IDM_PAGEMODE  768
#define IDM_BREAK     769
#define IDM_UP        770
#define IDM_DOWN      771

#define IDD_ABOUT     2
#define IDD_SETTINGS  3
#define IDD_HELP      4
#define IDD_SETHELP   5

// Settings dialog controls: the radio ids are the settings' own encodings.
#define IDC_PORT      30
#define IDC_BAUD      31
#define IDC_WRAP      32
#define IDC_HW        33
#define IDC_SW        34
#define IDC_SAVE      40
#define IDC_SETHELP   41

// Serves the About, Help and Settings Help dialogs: their one button closes them.
MRESULT AboutDlgProc(HWND hDlg, ULONG msg, MPARAM mp1, MPARAM mp2);
