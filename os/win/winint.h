// Inside the window core: what its files (queue and loop, frame, menus, keys, view) share.
// Owned by the window core (os/win/, and os/vio/vioview.cpp); not for the program above os/.
// Window thread only.
#pragma once

#include <QtGlobal>

#include <string>

#include "os/win/msgqueue.h"
#include "os/win/pmwin.h"

class QKeyEvent;
class QMenuBar;
class QDragEnterEvent;
class QDropEvent;
class QMouseEvent;
class QWheelEvent;
struct MENUTEMPLATE;
class QPaintEvent;
class QWidget;

namespace os::win {

// Makes the application object on the first platform that can start (QT_QPA_PLATFORM's list, or
// Wayland where the session names one, then X); false, with one line saying why, when none can.
bool startApplication(std::string* pWhy);

// Lets a close request for a frame through while a modal box or dialog blocks it (Qt drops it then):
// the frame is sent the system command Close. Does nothing off X.
void passBlockedCloseRequests();

// SIGINT, SIGTERM and SIGHUP end the program as a close request for its frame does.
// blockEndingSignals before any other thread starts (each inherits the mask); takeEndingSignals
// once the application object exists, reading them on the window thread.
void blockEndingSignals();
void takeEndingSignals();

// The posted-message queue of the calling thread, or nullptr before WinCreateMsgQueue.
PostQueue* threadQueue();

// The parent window kept in the table (it may differ from the widget's Qt parent: HWND_OBJECT).
HWND parentOf(HWND hwnd);
void setParentOf(HWND hwnd, HWND hwndParent);

// Menu windows: the frame's menu bar (FID_MENU) from a menu resource, and its system menu (FID_SYSMENU).
HWND createMenuBar(QMenuBar* bar, HWND hwndFrame, const MENUTEMPLATE* pmt);
HWND createSystemMenu(QMenuBar* bar, HWND hwndFrame);
// An Alt+letter on the menu bar: the item whose "~" letter it is opens its pull-down or sends its command.
// True when the bar has such an item (the key is then the menu's), false for any other letter.
bool menuMnemonic(HWND hwndMenu, USHORT ch);
// True when the item, or a pull-down that holds it, is disabled; false for an item the menu lacks.
bool menuItemDisabled(HWND hwndMenu, USHORT id);
// True for an item after a button separator: drawn past a separator line, and never the cursor's stop.
bool isMenuButton(const class QAction* action);
// The arrow keys, Esc and Enter along the bar and the system menu, as the platform's.
void installMenuKeys(QMenuBar* sysBar, QMenuBar* bar);
// Opens the frame's system menu (Alt+Space); false for a frame without one.
bool openSystemMenu(HWND hwndFrame);

// The WM_CHAR words of a key event; false for a key that is no key of its own (a lone modifier).
struct KeyWords {
  USHORT fs;
  USHORT repeatScan;  // repeat count | scan code << 8
  USHORT ch;
  USHORT vkey;
};
bool keyWords(const QKeyEvent& event, bool fKeyUp, KeyWords* pkw);

// A frame's accelerator match: true when the key is the table's (the key is then consumed); a command
// goes to the client only if the menu bar does not show the item disabled.
bool frameAccelerator(HWND hwndFrame, const KeyWords& kw);
// The same match without sending: *pcmd is the key's command, or 0 when its item is disabled.
bool frameAcceleratorCommand(HWND hwndFrame, const KeyWords& kw, USHORT* pcmd);

// The character-cell view of a client window: its cell size, and painting during a paint event.
int cellWidth();
int cellHeight();
// Around the client's WM_PAINT: a space shown (VioShowPS) inside it is drawn into the event's region.
void beginViewPaint(QWidget* widget, const QPaintEvent* event);
void endViewPaint();
// Each view asks its presentation space what changed since it last looked and schedules the repaint
// (inside its window's paint, a space shown is drawn at once). Called after every window procedure
// call, so that a change a message made shows without a paint message of its own.
void followSpaces();

// The client's input that the program gives no meaning (os/win/clientinput.cpp): the mouse selects
// and pastes, the wheel pages with the frame's accelerators, Ctrl+Insert copies and Shift+Insert
// pastes. clientClipboardKey is true when the key was one of the two (down or up), which it then took.
void clientMouse(QWidget* client, QMouseEvent* event);
void clientWheel(HWND hwndFrame, QWheelEvent* event);
bool clientClipboardKey(QWidget* client, const KeyWords& kw);
// Files dragged onto the client: taken (accepted) while the paste sink takes drops and the drag holds
// local files; a drop hands their paths to the sink.
void clientDragEnter(QDragEnterEvent* event);
void clientDrop(QWidget* client, QDropEvent* event);

}  // namespace os::win
