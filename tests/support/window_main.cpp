// The window layer joined once for every test of a binary, on the offscreen platform, with one queue.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/windowrun.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);  // real widgets, no display
  testing::InitGoogleTest(&argc, argv);
  return support::runInWindowLayer();
}
