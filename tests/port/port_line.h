// The port's tests' fixture: a scratch current directory with a pseudo-terminal line linked as "tty0";
// whatever the test left open is closed at the end.
#pragma once

#include <gtest/gtest.h>

#include "port/comdef.h"
#include "tests/support/procinfo.h"
#include "tests/support/ptyline.h"
#include "tests/support/scratchdir.h"

using support::openDescriptors;

class PortLine : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(line.ok()) << "no pseudo-terminal"; }
  void TearDown() override;

  // The defaults of the settings record, on our line instead of the machine's first port.
  static _COM settings(USHORT fSoftware = 1, USHORT fHardware = 0);

  support::ScratchDir dir;
  support::PtyLine line{"tty0"};
};
