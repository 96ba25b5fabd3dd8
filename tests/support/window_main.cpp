// The window layer joined once for every test of a binary, on the offscreen platform, with one queue.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "os/win/pmwin.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);  // real widgets, no display
  testing::InitGoogleTest(&argc, argv);
  const HAB hab = WinInitialize(0);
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
