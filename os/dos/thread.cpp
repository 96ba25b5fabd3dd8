// Threads as joinable std::threads named by small ids; sleep and process exit.
#include "os/dos/doscalls.h"
#include "os/dos/exitlist.h"

#include <pthread.h>
#include <sched.h>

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

BOOL DosShareProcessor(PROCSHARE* pShare) {
  LONG lCpu = pShare->load();
  if (lCpu < 0) {
    const int iHere = sched_getcpu();
    if (iHere < 0) return FALSE;
    // the first to come names the processor; a later one takes what it named
    if (pShare->compare_exchange_strong(lCpu, iHere)) lCpu = iHere;
  }
  if (lCpu >= CPU_SETSIZE) return FALSE;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(static_cast<int>(lCpu), &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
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
