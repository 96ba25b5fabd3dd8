// The port's hooks for the additions on the received line: the log of the line takes every device
// read whole, the watch for a device that went away takes each read's status. Owned by extras;
// installed on the window thread before the first Open Port, called on the port reader.
#pragma once

#include <cstddef>

#include "os/os2def.h"
#include "ring/circleq.h"

// Hands the bytes of one device read (up to 4 KiB) to the log, when it runs.
void LineReceived(const char* pb, std::size_t cb);
// Hands the status of one of the reader's reads to the link's watch.
void LineReadHook(USHORT rc, const _LINEINFO* pli);
