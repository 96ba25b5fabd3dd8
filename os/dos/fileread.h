// Opening a file for reading that may be something else under its name: a FIFO, a device or a
// directory is never opened to be read, so it can neither hold the caller nor act on a device.
// Owned by os/; the shell's settings load calls it on the window thread.
#pragma once

#include <cstdio>

#include "os/os2def.h"

namespace os {
// A text stream on pszPath when it is (or links to) a regular file; nullptr for anything else, a
// missing or unreadable file included. Never waits.
std::FILE* openRegularFile(PCSZ pszPath);
}  // namespace os
