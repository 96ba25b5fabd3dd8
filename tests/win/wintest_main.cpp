// The window layer joined once for every test, on the offscreen platform, with one message queue.
#include <gtest/gtest.h>

#include <cstdlib>

#include "os/pmwin.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const HAB hab = WinInitialize(0);
  if (hab == NULLHANDLE) return 1;
  const HMQ hmq = WinCreateMsgQueue(hab, 0);
  const int rc = RUN_ALL_TESTS();
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return rc;
}
