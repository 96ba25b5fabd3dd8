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
USHORT ComWrite(CHAR ch);
USHORT ComClose();
USHORT ComBreak();
USHORT ComUnbreak();
USHORT ComError();
