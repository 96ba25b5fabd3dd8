#include "port_line.h"

#include "os/serial/serialdev.h"
#include "port/comport.h"

void PortLine::TearDown() {
  ComClose();  // whatever the test left open
  os::serial::setDevice(nullptr);
}

_COM PortLine::settings(USHORT fSoftware, USHORT fHardware) {
  return _COM{"tty0", 9600, 2, 7, 20, 1, fSoftware, fHardware};
}
