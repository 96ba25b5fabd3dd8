/*
 * Counts entries under /proc/self and reads the process CPU clock, for comparing values taken
 * before and after a call.
 */
#include "tests/support/procinfo.h"

#include <dirent.h>

#include <ctime>

namespace support {

namespace {

int CountEntries(const char* pszDir) {
  // Stays 0 when the directory cannot be opened; openDescriptors then gives -1.
  int n = 0;
  if (DIR* dir = ::opendir(pszDir)) {
    while (dirent* entry = ::readdir(dir))
      if (entry->d_name[0] != '.') ++n;
    ::closedir(dir);
  }
  return n;
}

}  // namespace

// less the directory stream's own descriptor
int openDescriptors() { return CountEntries("/proc/self/fd") - 1; }

int runningThreads() { return CountEntries("/proc/self/task"); }

double processCpuMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  // 2 s and 500000000 ns give 2000 + 500 = 2500 ms.
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace support
