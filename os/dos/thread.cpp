// Threads as joinable std::threads named by small ids; sleep and process exit.
#include "os/dos/doscalls.h"
#include "os/dos/exitlist.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

// guarded by gThreadsLock; any thread may start or wait for a thread
std::mutex gThreadsLock;
std::map<TID, std::thread> gThreads;
TID gLastTid = 0;

}  // namespace

USHORT DosCreateThread(PFNTHREAD pfn, TID* ptid) {
  std::lock_guard<std::mutex> lock(gThreadsLock);
  TID tid = gLastTid;
  do {
    tid = static_cast<TID>(tid + 1);
  } while (tid == 0 || gThreads.count(tid) != 0);
  try {
    gThreads.emplace(tid, std::thread(pfn));
  } catch (...) {
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  gLastTid = tid;
  *ptid = tid;
  return NO_ERROR;
}

USHORT DosWaitThread(TID tid) {
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(gThreadsLock);
    auto it = gThreads.find(tid);
    // a thread cannot wait for itself
    if (it == gThreads.end() || it->second.get_id() == std::this_thread::get_id()) return ERROR_INVALID_HANDLE;
    thread = std::move(it->second);
    gThreads.erase(it);
  }
  thread.join();
  return NO_ERROR;
}

ULONG DosThreadsOutstanding() {
  std::lock_guard<std::mutex> lock(gThreadsLock);
  return static_cast<ULONG>(gThreads.size());
}

USHORT DosSleep(ULONG msec) {
  std::this_thread::sleep_for(std::chrono::milliseconds(msec));
  return NO_ERROR;
}

void DosExit(ULONG, ULONG result) {
  // Worker threads may still run: end the process at once, without static destructors racing them.
  os::runExitList();
  std::fflush(nullptr);
  _exit(os::exitStatus(static_cast<int>(result)));
}
