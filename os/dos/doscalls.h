// Kernel services: RAM semaphores, threads, sleep and exit.
// Owned by os/; called by ring/, threads/ and shell/ from any thread.
// Every call is thread-safe; a semaphore is a 32-bit word whose address is its handle.
#pragma once

#include <atomic>

#include "os/os2def.h"

// A RAM semaphore: 0 clear (free, or signalled), 1 set (owned, or armed).
typedef std::atomic<ULONG> RAMSEM;
typedef RAMSEM* HSEM;

#define SEM_INDEFINITE_WAIT (-1L)
#define SEM_IMMEDIATE_RETURN 0L

// Lock use: wait until nobody owns the word, then own it; ERROR_SEM_TIMEOUT when the limit ran out.
USHORT DosSemRequest(HSEM hsem, LONG lTimeout);
// Ends ownership, or signals: every waiter goes on. Clearing a clear word changes nothing.
USHORT DosSemClear(HSEM hsem);
// Arms the word so that a later DosSemWait blocks until a clear.
USHORT DosSemSet(HSEM hsem);
// Waits until the word is clear (at once if it is), without owning it.
USHORT DosSemWait(HSEM hsem, LONG lTimeout);
// As DosSemWait, for a caller that knows the clear is not coming within microseconds (it needs another
// thread's wake-up first): it sleeps at once instead of looking at the word, and leaves the word's memory
// of its looks as it was.
USHORT DosSemWaitLong(HSEM hsem, LONG lTimeout);

typedef void (*PFNTHREAD)();

// Starts pfn at once on a new joinable thread with the platform's default stack.
USHORT DosCreateThread(PFNTHREAD pfn, TID* ptid);
// Waits until the thread has returned from its routine and releases it; a thread may be waited for once.
// ERROR_INVALID_HANDLE for an unknown or already waited-for id.
USHORT DosWaitThread(TID tid);
// Number of threads started by DosCreateThread that have not yet been waited for.
ULONG DosThreadsOutstanding();

// A processor that a group of threads shares: -1 until the group's first thread has joined it.
typedef std::atomic<LONG> PROCSHARE;
// Binds the calling thread to the group's processor, which the first thread to join takes from where it
// runs then: two threads that hand work to each other many times a burst then switch on one processor
// instead of waking another one each time (on a virtual machine a wake-up of an idle processor costs
// tens of microseconds). FALSE when the platform refused; the thread then runs where it was let run.
BOOL DosShareProcessor(PROCSHARE* pShare);

USHORT DosSleep(ULONG msec);

#define EXIT_THREAD  0
#define EXIT_PROCESS 1
// EXIT_PROCESS ends the process with every thread at once; EXIT_THREAD is not offered:
// a thread ends by returning from its routine, so that it can be joined.
[[noreturn]] void DosExit(ULONG action, ULONG result);
