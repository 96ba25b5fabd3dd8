// Inside the window layer: the table that turns Qt widgets into windows with handles and procedures.
// Owned by the window core (os/); the frame, the controls and the dialogs register their widgets here.
// Window thread only.
#pragma once

#include "os/os2def.h"

class QWidget;

namespace os::win {

// Makes a widget a window: it gets a handle, a window procedure, a parent and owner window and an id.
// Messages sent to the handle call the procedure; unregisterWindow (or the widget's destruction) ends it.
HWND registerWindow(QWidget* widget, PFNWP proc, HWND hwndParent, HWND hwndOwner, USHORT id);
void unregisterWindow(HWND hwnd);

QWidget* widgetOf(HWND hwnd);        // nullptr for an unknown handle, HWND_DESKTOP and HWND_OBJECT
HWND handleOf(const QWidget* widget);  // NULLHANDLE when the widget is no window
PFNWP procOf(HWND hwnd);
USHORT idOf(HWND hwnd);

}  // namespace os::win
