// Routines that run when the process ends through DosExit, before it is gone.
// Owned by os/; additions register at start-up on the window thread; DosExit runs them in the
// order they were added, on the thread that ends the process.
#pragma once

#include "os/os2def.h"

typedef void (*PFNEXITLIST)();

#define EXLST_ADD 1

// Adds pfn to the routines DosExit(EXIT_PROCESS) runs; 0, or ERROR_INVALID_PARAMETER.
USHORT DosExitList(USHORT fnCode, PFNEXITLIST pfn);

namespace os {
// Runs the registered routines once; DosExit calls it.
void runExitList();
// The program is ending for signal signo: DosExit(EXIT_PROCESS) then exits with 128 + signo, as a
// shell reports a program a signal ended, whatever result it is given. Any thread.
void setEndingSignal(int signo);
// 128 + the signal set by setEndingSignal, or result when there was none.
int exitStatus(int result);
}  // namespace os
