// The list of serial devices present, as --list prints it, from sysfs and the /dev/serial/by-id
// links; no device is opened. Owned by extras; called once from the command line, before any window.
#pragma once

#include <filesystem>
#include <iosfwd>

// Writes one line per serial device under sysRoot (normally "/sys"), its fields separated by tabs:
// port name, device, /dev/serial/by-id link (looked up under devRoot, normally "/dev"), driver,
// USB vendor:product, product string; "-" for a field that is missing. Ports whose sysfs type is 0
// (a legacy port with no hardware behind it) and ttys with no device behind them are left out.
// Writes "no serial ports found" when there are none.
void PortList(const std::filesystem::path& sysRoot, const std::filesystem::path& devRoot, std::ostream& out);
