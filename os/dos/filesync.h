// Durable file replacement: a written file's data, and then the rename that puts it in place, reach
// the disk before the caller counts the save as done.
// Owned by os/; the shell's settings save calls it on the window thread.
#pragma once

#include <cstdio>

#include "os/os2def.h"

namespace os {
// Flushes the stream and the system's buffers of its file; 0 or ERROR_WRITE_FAULT.
USHORT syncFile(std::FILE* pf);
// Makes the names in the directory of path (a renamed file's new name) durable; 0 or ERROR_WRITE_FAULT.
USHORT syncDirectoryOf(PCSZ pszPath);
}  // namespace os
