// The port writer's hook for the additions on the sent line: --omap on every byte the type-ahead
// buffer gives out, and --echo of what goes. Owned by extras; LineWriteSet runs on the window thread
// while no connection runs, LineWriteHook on the port writer for each character it takes.
#pragma once

#include "os/os2def.h"

// Installs the hook (pfnThdWriteHook) for the map flOMap and the echo, or none when neither is asked for.
void LineWriteSet(unsigned flOMap, BOOL fEcho);
// Writes ch as the map makes it, each byte that went echoed; 0 or the first failed write's code (the
// bytes after it are not tried).
USHORT LineWriteHook(CHAR ch);
