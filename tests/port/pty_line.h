// A pseudo-terminal as the serial line: the slave is the port, reached as "tty0" from a temporary
// current directory; the test holds the master (the far end of the line) and a slave descriptor
// to read back the settings.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "port/comdef.h"

class PtyLine : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The defaults of the settings record, on our line instead of the machine's first port.
  static _COM settings(USHORT fSoftware = 1, USHORT fHardware = 0);
  termios slaveTermios() const;
  // Sends bytes from the far end and returns once the port has them all waiting.
  void sendFromFarEnd(const std::string& bytes) const;
  // What the far end has received within msTimeout, up to cb bytes.
  std::string receiveAtFarEnd(std::size_t cb, int msTimeout) const;
  // Bytes waiting in the port's input.
  int pendingInput() const;

  int fdMaster = -1;
  int fdSlave = -1;
  std::string slavePath;
  std::string dir;       // the temporary current directory
  std::string oldDir;
};

// Descriptors this process holds open.
int openDescriptors();
