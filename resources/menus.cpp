// The frame's menu bar and accelerator table.
#include "os/win/pmres.h"
#include "os/win/pmwin.h"
#include "resources/resid.h"
#include "resources/tables.h"

// The text after each \t is only a label; the key itself works through aaccKeys, so the two must
// change together. Exit carries SC_CLOSE with MIS_SYSCOMMAND, so it arrives as WM_SYSCOMMAND, not
// as WM_COMMAND like its neighbours.
static const MTITEM amtSession[] = {
    {"~Settings...", IDM_SETTINGS, MIS_TEXT, 0, nullptr},
    {"~Open Port\tF3", IDM_OPEN, MIS_TEXT, 0, nullptr},
    {"~Close Port\tF4", IDM_CLOSE, MIS_TEXT, MIA_DISABLED, nullptr},
    {nullptr, 0xFFFF, MIS_SEPARATOR, MIA_DISABLED, nullptr},
    {"E~xit Linkora", SC_CLOSE, MIS_SYSCOMMAND, 0, nullptr},
    {"A~bout Linkora...", IDM_ABOUT, MIS_TEXT, 0, nullptr},
};
static const MENUTEMPLATE mtSession = {amtSession, sizeof(amtSession) / sizeof(amtSession[0])};

// Break starts disabled, like Close Port, so it cannot be chosen until code enables it by its id.
static const MTITEM amtCommands[] = {
    {"~Page Mode", IDM_PAGEMODE, MIS_TEXT, 0, nullptr},
    {"~Break\tF10", IDM_BREAK, MIS_TEXT, MIA_DISABLED, nullptr},
    {nullptr, 0xFFFF, MIS_SEPARATOR, MIA_DISABLED, nullptr},
    {"~Up\tPage Up", IDM_UP, MIS_TEXT, 0, nullptr},
    {"~Down\tPage Down", IDM_DOWN, MIS_TEXT, 0, nullptr},
};
static const MENUTEMPLATE mtCommands = {amtCommands, sizeof(amtCommands) / sizeof(amtCommands[0])};

// Errors and Help have no submenu, so choosing either on the bar sends its command at once.
static const MTITEM amtBar[] = {
    {"~Session", IDM_SESSION, MIS_SUBMENU | MIS_TEXT, 0, &mtSession},
    {"~Commands", IDM_COMMANDS, MIS_SUBMENU | MIS_TEXT, 0, &mtCommands},
    {"~Errors!", IDM_ERRORS, MIS_TEXT, MIA_DISABLED, nullptr},
    {"F1=~Help", IDM_HELP, MIS_TEXT | MIS_BUTTONSEPARATOR, 0, nullptr},
};
const MENUTEMPLATE mtMenuBar = {amtBar, sizeof(amtBar) / sizeof(amtBar[0])};

// Each key carries its menu item's id, so one WM_COMMAND case serves both.
static const ACCEL aaccKeys[] = {
    {AF_VIRTUALKEY, VK_F1, IDM_HELP},      {AF_VIRTUALKEY, VK_F3, IDM_OPEN},
    {AF_VIRTUALKEY, VK_F4, IDM_CLOSE},     {AF_VIRTUALKEY, VK_F10, IDM_BREAK},
    {AF_VIRTUALKEY, VK_PAGEUP, IDM_UP},    {AF_VIRTUALKEY, VK_PAGEDOWN, IDM_DOWN},
};
const ACCELTABLE atKeys = {aaccKeys, sizeof(aaccKeys) / sizeof(aaccKeys[0])};
