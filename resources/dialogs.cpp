// The four dialog templates: About, Help, Settings and Settings Help.
#include "os/win/pmres.h"
#include "os/win/pmwin.h"
#include "resources/resid.h"
#include "resources/tables.h"

// The frame style has no WS_VISIBLE, unlike the control styles below, so a template by itself does
// not ask for a visible dialog.
#define DLG_FRAME    (WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER)
// WS_GROUP on a text ends the group of the controls before it. In the settings dialog the "Data
// Bits:" label thus closes the parity row.
#define ST_CENTER    (WS_VISIBLE | WS_GROUP | SS_TEXT | DT_CENTER)
#define ST_LEFT      (WS_VISIBLE | WS_GROUP | SS_TEXT | DT_LEFT)
#define ST_ICON      (WS_VISIBLE | SS_ICON)
// Carries its own WS_GROUP, for dialogs with a single button. The settings dialog has a row of
// buttons and adds BS_DEFAULT to BT_PUSH instead.
#define BT_DEFAULT   (WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT)
#define BT_PUSH      (WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON)
// An auto check box toggles itself on a click, so no code has to flip it.
#define BT_CHECK     (WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX)
// An auto radio button clears the others of its group, so the first button of each row must add
// WS_GROUP; without it, choosing a parity and choosing a data length would clear each other.
// WS_TABSTOP is added to one button per row.
#define BT_RADIO     (WS_VISIBLE | BS_AUTORADIOBUTTON)
// ES_AUTOSCROLL lets the text outgrow the field, so the style sets no length limit. A port name
// still has to fit the 4 characters and terminator of szPort.
#define EF_ENTRY     (WS_VISIBLE | WS_TABSTOP | ES_AUTOSCROLL)
// Shared by the texts and the icon, which need no id of their own. 0 would not do, as it is the id
// of the parity button "N".
#define NO_ID        0xFFFF

// Takes an array, not a pointer, whose size would give a wrong count. The frame entry is counted
// too.
#define DLG_SIZE(a) (USHORT)(sizeof(a) / sizeof((a)[0]))

// Entry 0 is the frame and the controls follow. y grows upwards from the bottom edge: the top line
// is at 60, the button at 4.
static const DLGTITEM adtiAbout[] = {
    {WC_FRAME, 0, nullptr, 10, 60, 160, 75, DLG_FRAME, 0},
    {WC_STATIC, NO_ID, "OS/2 Presentation Manager", 10, 60, 140, 10, ST_CENTER, 0},
    {WC_STATIC, NO_ID, "Linkora", 10, 50, 140, 10, ST_CENTER, 0},
    {WC_STATIC, NO_ID, "1", 8, 40, 0, 0, ST_ICON, 0},
    {WC_STATIC, NO_ID, "Communications Program", 10, 30, 140, 10, ST_CENTER, 0},
    {WC_STATIC, NO_ID, "Linkora for Linux, 2026", 10, 20, 140, 10, ST_CENTER, 0},
    {WC_BUTTON, DID_OK, "OK", 64, 4, 32, 14, BT_DEFAULT, 0},
};
// The count is 7: the frame, four texts, the icon and the button.
const DLGTEMPLATE dtAbout = {adtiAbout, DLG_SIZE(adtiAbout)};

// Two columns of left texts: the command at x 10, what it does at x 110.
#define HELP_ROW(y, left, right) \
  {WC_STATIC, NO_ID, left, 10, y, 100, 8, ST_LEFT, 0}, {WC_STATIC, NO_ID, right, 110, y, 160, 8, ST_LEFT, 0}
// Expands to one entry where HELP_ROW gives two, leaving the right column empty.
#define HELP_HEAD(y, left) {WC_STATIC, NO_ID, left, 10, y, 100, 8, ST_LEFT, 0}

// Rows are 8 apart, the height of a text; a step of 16, as from 102 to 86, leaves a blank line.
// The button reaches up to 18, below the last row at 30.
static const DLGTITEM adtiHelp[] = {
    {WC_FRAME, 0, nullptr, 10, 60, 280, 175, DLG_FRAME, 0},
    {WC_STATIC, NO_ID, "Linkora Help", 10, 158, 260, 8, ST_CENTER, 0},
    HELP_HEAD(142, "Session"),
    HELP_ROW(134, "Settings...", "Allows change of port configuration"),
    HELP_ROW(126, "Open Port", "Opens port according to settings"),
    HELP_ROW(118, "Close Port", "Closes port, flushes buffers"),
    HELP_ROW(110, "Exit Linkora", "Exits the application"),
    HELP_ROW(102, "About Linkora...", "Displays program information"),
    HELP_HEAD(86, "Commands"),
    HELP_ROW(78, "Page Mode", "Freezes the screen, allowing paging"),
    HELP_ROW(70, "Send Break", "Sends Break character"),
    HELP_ROW(62, "Up, Down", "Page Up/Down Screenful"),
    HELP_ROW(46, "Errors!", "Displays last DosRead error"),
    HELP_ROW(30, "F1=Help", "Displays this dialog box"),
    {WC_BUTTON, DID_OK, "Ok", 124, 4, 32, 14, BT_DEFAULT, 0},
};
// The count is taken after the macros expand: ten rows give 20 entries, and with the frame, title,
// two headings and button that makes 25.
const DLGTEMPLATE dtHelp = {adtiHelp, DLG_SIZE(adtiHelp)};

// The radio buttons' ids are the settings' encodings (parity 0-4, data bits 5-8, stop bits 20-22).
static const DLGTITEM adtiSettings[] = {
    {WC_FRAME, 0, nullptr, 5, 9, 149, 135, DLG_FRAME, 0},
    {WC_STATIC, NO_ID, "Linkora Options", 9, 115, 133, 10, ST_CENTER, 0},
    {WC_STATIC, NO_ID, "Port:", 9, 100, 50, 10, ST_LEFT, 0},
    {WC_ENTRYFIELD, IDC_PORT, "", 45, 102, 35, 10, EF_ENTRY, 0},
    {WC_STATIC, NO_ID, "Baud:", 9, 85, 50, 10, ST_LEFT, 0},
    {WC_ENTRYFIELD, IDC_BAUD, "", 45, 87, 35, 10, EF_ENTRY, 0},
    {WC_BUTTON, IDC_WRAP, "Wrap", 95, 84, 40, 14, BT_CHECK, 0},
    {WC_STATIC, NO_ID, "Handshaking:", 9, 70, 70, 10, ST_LEFT, 0},
    {WC_BUTTON, IDC_HW, "HW", 80, 70, 30, 14, BT_CHECK, 0},
    {WC_BUTTON, IDC_SW, "SW", 115, 70, 30, 14, BT_CHECK, 0},
    {WC_STATIC, NO_ID, "Parity:", 9, 55, 28, 10, ST_LEFT, 0},
    {WC_BUTTON, 0, "N", 48, 55, 20, 14, BT_RADIO | WS_GROUP | WS_TABSTOP, 0},
    {WC_BUTTON, 1, "O", 68, 55, 20, 14, BT_RADIO, 0},
    {WC_BUTTON, 2, "E", 88, 55, 20, 14, BT_RADIO, 0},
    {WC_BUTTON, 3, "M", 108, 55, 20, 14, BT_RADIO, 0},
    {WC_BUTTON, 4, "S", 128, 55, 20, 14, BT_RADIO, 0},
    {WC_STATIC, NO_ID, "Data Bits:", 9, 40, 48, 10, ST_LEFT, 0},
    {WC_BUTTON, 5, "5", 59, 40, 20, 14, BT_RADIO | WS_GROUP, 0},
    {WC_BUTTON, 6, "6", 81, 40, 20, 14, BT_RADIO, 0},
    {WC_BUTTON, 7, "7", 104, 40, 20, 14, BT_RADIO, 0},
    {WC_BUTTON, 8, "8", 125, 40, 20, 14, BT_RADIO | WS_TABSTOP, 0},
    {WC_STATIC, NO_ID, "Stop Bits:", 9, 25, 48, 10, ST_LEFT, 0},
    {WC_BUTTON, 20, "1", 59, 25, 28, 14, BT_RADIO | WS_GROUP | WS_TABSTOP, 0},
    {WC_BUTTON, 21, "1.5", 89, 25, 28, 14, BT_RADIO, 0},
    {WC_BUTTON, 22, "2", 125, 25, 20, 14, BT_RADIO, 0},
    {WC_BUTTON, DID_OK, "Ok", 9, 5, 32, 14, BT_PUSH | BS_DEFAULT, 0},
    {WC_BUTTON, DID_CANCEL, "Cancel", 55, 5, 40, 14, BT_PUSH, 0},
    {WC_BUTTON, IDC_SAVE, "Save", 109, 5, 32, 14, BT_PUSH, 0},
    {WC_BUTTON, IDC_SETHELP, "F1=Help", 90, 102, 48, 10, BT_PUSH | BS_HELP, 0},
};
// Stop bits start at 20 because 0 to 2 already name parity buttons under the same parent. "1.5"
// has id 21, the bStop value from which ComInit subtracts 20 to give the device 1. The defaults in
// comDefault (2, 7, 20) match "E", "7" and "1".
const DLGTEMPLATE dtSettings = {adtiSettings, DLG_SIZE(adtiSettings)};

// Each row: a label at x 10, its description at x 80.
#define SETHELP_ROW(y, label, text) \
  {WC_STATIC, NO_ID, label, 10, y, 70, 10, ST_LEFT, 0}, {WC_STATIC, NO_ID, text, 80, y, 140, 10, ST_LEFT, 0}

// The two notes on stop bits are written out, not made with SETHELP_ROW, since each runs across
// both columns.
static const DLGTITEM adtiSetHelp[] = {
    {WC_FRAME, 0, nullptr, 0, 0, 224, 150, DLG_FRAME, 0},
    {WC_STATIC, NO_ID, "Settings Help", 10, 130, 204, 10, ST_CENTER, 0},
    SETHELP_ROW(110, "Port:", "Port to open (COMn)"),
    SETHELP_ROW(100, "Baud:", "Baud rate (300, 1200, ..., 9600)"),
    SETHELP_ROW(90, "Wrap:", "Word wrap mode"),
    SETHELP_ROW(80, "Handshaking:", "Hardware, Software"),
    SETHELP_ROW(70, "Parity:", "None, Odd, Even, Mark, Space"),
    SETHELP_ROW(60, "Data bits:", "Number of bits in data word"),
    SETHELP_ROW(50, "Stop bits:", "Number of stop bits"),
    {WC_STATIC, NO_ID, "1.5 stop bits require 5 data bits.", 10, 30, 170, 10, ST_LEFT, 0},
    {WC_STATIC, NO_ID, "2 stop bits require 6, 7, or 8 data bits.", 10, 20, 170, 10, ST_LEFT, 0},
    {WC_BUTTON, DID_OK, "Ok", 96, 4, 32, 14, BT_DEFAULT, 0},
};
// Seven rows of two entries, the frame, title, two notes and button make 19.
const DLGTEMPLATE dtSetHelp = {adtiSetHelp, DLG_SIZE(adtiSetHelp)};
