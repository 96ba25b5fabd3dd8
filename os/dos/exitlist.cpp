// The routines DosExit runs before the process ends.
#include "os/dos/exitlist.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {
// guarded by gExitLock
std::mutex gExitLock;
std::vector<PFNEXITLIST> gExitList;
std::atomic<int> gEndingSignal{0};  // any thread
}  // namespace

USHORT DosExitList(USHORT fnCode, PFNEXITLIST pfn) {
  if (fnCode != EXLST_ADD || pfn == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(gExitLock);
  gExitList.push_back(pfn);
  return NO_ERROR;
}

namespace os {
void runExitList() {
  std::vector<PFNEXITLIST> list;
  {
    std::lock_guard<std::mutex> lock(gExitLock);
    list.swap(gExitList);
  }
  for (PFNEXITLIST pfn : list) pfn();
}

void setEndingSignal(int signo) { gEndingSignal = signo; }

int exitStatus(int result) {
  const int signo = gEndingSignal;
  return signo != 0 ? 128 + signo : result;
}
}  // namespace os
