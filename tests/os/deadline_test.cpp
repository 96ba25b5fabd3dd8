// The serial layer's time limit: what poll() is given for a limit not yet reached, one reached, and none.
#include <gtest/gtest.h>

#include "os/serial/deadline.h"

namespace {

struct DeadlineCase {
  const char* pszName;
  int ms;         // the limit it is made with
  int msLeastLeft, msMostLeft;  // what msLeft() may say at once
};

TEST(Deadline, LeavesWhatIsLeftOfItsLimit) {
  const DeadlineCase aCase[] = {
      {"NoLimit", -1, -1, -1},
      {"AnyNegativeIsNoLimit", -500, -1, -1},
      {"Reached", 0, 0, 0},
      {"AMinuteAhead", 60000, 1, 60000},  // a minute cannot pass between the two lines
  };
  for (const DeadlineCase& c : aCase) {
    const os::serial::Deadline deadline(c.ms);
    const int msLeft = deadline.msLeft();
    EXPECT_GE(msLeft, c.msLeastLeft) << c.pszName;
    EXPECT_LE(msLeft, c.msMostLeft) << c.pszName;
  }
}

}  // namespace
