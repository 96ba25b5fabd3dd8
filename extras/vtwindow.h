// The client window under terminal emulation (--vt): keys the emulator translates, and a fresh
// emulator screen at each Open Port. Owned by extras; ExtStart calls VtAttach once, on the window
// thread, where everything here runs.
#pragma once

#include "os/os2def.h"

// From now on hWndClient's keys go through VtKey (extras/vt.h) first, and pastes go as UTF-8 (or
// code page 850), bracketed when the far end asks; subclasses it.
void VtAttach(HWND hWndClient);
