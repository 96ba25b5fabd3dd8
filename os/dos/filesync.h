// Safe, durable file replacement. The new contents go into a fresh file, created exclusively beside the
// file's real target (the end of its chain of symbolic links) with the target's mode; they reach the
// disk, the fresh file is renamed over the target, and the rename is made durable too. A name planted
// beside the file is never followed or removed, and a link stays a link whose target gets the contents.
// Where the folder takes no new file but the file may be written, it is written over in place.
// Owned by os/; the shell's settings save calls it on the window thread.
#pragma once

#include <cstddef>

#include "os/os2def.h"

namespace os {
// Puts cb bytes from pv in place of the regular file that pszPath names (or creates it there).
// 0; ERROR_ACCESS_DENIED when the target is not a regular file, is one the process may not write (a
// read-only file), or no fresh file can be made beside it nor the file written in place;
// ERROR_WRITE_FAULT when a write, a sync or the rename failed. After a failure the old file is as it
// was (but for a write in place that failed part way) and nothing of the attempt is left behind.
USHORT replaceFile(PCSZ pszPath, const void* pv, std::size_t cb);
}  // namespace os
