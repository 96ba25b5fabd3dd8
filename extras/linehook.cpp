// The port's hooks: every byte the device gave goes to the log as it comes in, before line assembly,
// also those of a read that reported a line error; the reader's status tells the link whether the
// device is gone.
#include "extras/linehook.h"

#include "extras/linelog.h"
#include "extras/reconnect.h"

void LineReceived(const char* pb, std::size_t cb) { LogBytes(pb, cb); }

void LineReadHook(USHORT rc, const _LINEINFO*) { LinkRead(rc); }
