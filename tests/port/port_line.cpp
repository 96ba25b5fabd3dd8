/*
 * Closes the port while the test's device is still installed, then resets the device; also points
 * default settings at "tty0".
 */
#include "port_line.h"

#include <cstring>

#include "os/serial/serialdev.h"
#include "port/comport.h"

void PortLine::TearDown() {
  ComClose();  // whatever the test left open
  os::serial::setDevice(nullptr);
}

_COM PortLine::settings(USHORT fSoftware, USHORT fHardware) {
  _COM com = comDefault;
  std::strcpy(com.szPort, "tty0");
  com.fSoftware = fSoftware;
  com.fHardware = fHardware;
  return com;
}
