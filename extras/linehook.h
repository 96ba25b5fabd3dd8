// The port reader's hook for the additions on the received line: the log of the line and the
// watch for a device that went away. Owned by extras; installed on the window thread before the
// first Open Port, called on the port reader after every read.
#pragma once

#include "os/os2def.h"
#include "ring/circleq.h"

// Hands the bytes of one read to the log (when it runs) and its status to the link's watch.
void LineReadHook(USHORT rc, const _LINEINFO* pli);
