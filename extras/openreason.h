// Why a port did not open, in words: the second line of "Error opening port". Owned by extras; the
// client window calls it on the window thread, when it shows the box, after the open on that thread.
// The cause is what the device said (os::serial::lastRefusal): the call it refused and its errno.
#pragma once

#include <string>

#include "os/os2def.h"
#include "port/comdef.h"

// "Error opening port", and on a second line the cause of the last open's failure on this thread:
// the device path that is missing, refused, held or not answering, or the rate, format or flow
// control of com that the driver refused. Just the first line when the device gave no cause.
std::string OpenErrorText(const _COM& com);
