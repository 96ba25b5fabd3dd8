// The serial port: open and configure from the settings, read blocks, write characters, break, flush.
// Owned by comport (one port at a time); ThdInitialize/ThdTerminate/ThdDoBreak call it on the window
// thread, the port writer calls ComWrite and the port reader ComRead/ComError. Status 0 is success.
#pragma once

#include "os/os2def.h"
#include "port/comdef.h"
#include "ring/circleq.h"

USHORT ComInit(_COM comTerm);
USHORT ComFlush();
USHORT ComRead(_LINEINFO* pli);
// Writes one character; nonzero also when the write time-out ran out before it went.
USHORT ComWrite(CHAR ch);
// Flushes, then closes; the port is let go even when the flush fails (its code is returned).
USHORT ComClose();
USHORT ComBreak();
USHORT ComUnbreak();
USHORT ComError();
