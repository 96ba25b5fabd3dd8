// The window thread of the tests: the application, its message queue, then the tests.
#include <gtest/gtest.h>

#include <cstdlib>

#include "os/pmwin.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);  // real widgets, no display
  testing::InitGoogleTest(&argc, argv);
  const HAB hab = WinInitialize(0);
  const HMQ hmq = WinCreateMsgQueue(hab, 0);
  const int rc = RUN_ALL_TESTS();
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return rc;
}
