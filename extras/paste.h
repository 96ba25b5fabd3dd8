// Pasting into the client window: the text the window layer hands over (Shift+Insert, the middle
// button) goes to the line through the type-ahead buffer as though typed, without ever waiting for
// room: what fits now is queued and the rest when the port writer has made room, for as long as the
// line needs. Close Port drops what is left, and so does the link leaving open (the device gone,
// unplugged or reconnecting), so that a paste never goes on with a hole in it; with no port open a
// paste sends nothing.
// Owned by extras; ExtStart calls PasteAttach once, on the window thread, where everything here runs.
#pragma once

#include <string>
#include <string_view>

#include "os/os2def.h"

// The bytes a paste's text sends: as typed (PasteBytes), unless the terminal emulation set its own.
extern std::string (*pfnPasteText)(std::u32string_view text);
// Pastes into hWndClient from now on; subclasses it to see Close Port.
void PasteAttach(HWND hWndClient);
// Paces what pastes send (--char-delay, --line-delay; 0 and 0, as at start, send as fast as the line
// takes): at least msChar between two bytes, and msLine more after a line end. Typed keys never wait.
void PasteSetPace(int msChar, int msLine);
// Sends bytes as they are (a file's), after what is left of the last paste, with the title telling how
// far they have gone; the caller has the window layer pump them (os::win::pumpPaste). FALSE, and
// nothing is sent, when no line is open.
BOOL PasteSendRaw(HWND hWndClient, std::string_view bytes);
