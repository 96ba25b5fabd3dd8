/*
 * Brings the window layer up, runs the registered tests and takes it down in reverse order.
 */
#include "tests/support/windowrun.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "os/win/pmwin.h"

namespace support {

int runInWindowLayer() {
  const HAB hab = WinInitialize(0);
  // Skipped when WinInitialize failed, so one check covers both.
  const HMQ hmq = hab == NULLHANDLE ? NULLHANDLE : WinCreateMsgQueue(hab, 0);
  if (hmq == NULLHANDLE) {
    std::fprintf(stderr, "no window layer\n");
    return 1;
  }
  const int rc = RUN_ALL_TESTS();
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return rc;
}

}  // namespace support
