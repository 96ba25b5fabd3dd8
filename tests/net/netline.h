// The fixture of the network port's tests: a scratch directory, a pseudo-terminal the test holds,
// and the network path a test opens as the run's device (the empty port name); the port is closed at
// the end.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "port/comdef.h"
#include "tests/support/ptyline.h"
#include "tests/support/scratchdir.h"

class NetLine : public ::testing::Test {
 protected:
  void TearDown() override;

  // Settings for the empty port name, which now opens path: 9600 8N1, no flow control.
  static _COM settingsFor(const std::string& path);
  // What ComRead brings, read after read, until cb bytes have come, a read fails with nothing, or
  // 5 s pass (the port is then closed); *pusErr collects the error words of the reads.
  static std::string readPort(std::size_t cb, unsigned short* pusErr = nullptr);
  // Writes every byte with ComWrite; false at the first that failed.
  static bool writePort(const std::string& bytes);

  support::ScratchDir dir;
};
