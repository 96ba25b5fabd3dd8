// The device given for this run by a path that has no port name (/dev/ttyUSB10, /dev/pts/3): it opens
// under the empty port name, the title and the Settings dialog show its path, and Save keeps it in the
// options file only under a name. Owned by extras; set from the command line before the window, read
// by the title and the Settings dialog; window thread.
#pragma once

#include <string>
#include <string_view>

#include "os/os2def.h"

// From now on the empty port name opens device ("": nothing), for this run; pszFileWord is the port
// word the options file gave, which Save keeps there while the port is a device with no name.
void RunPortSet(const std::string& device, PCSZ pszFileWord);
// The port as the user names it: pszPort, or the run's device when pszPort is empty.
std::string RunPortShown(PCSZ pszPort);
// TRUE when text is the run's device path, as the Settings dialog shows it.
BOOL RunPortIs(std::string_view text);
// A port word of at most 4 characters that opens the run's device: its port name, or the name of a
// link in the current directory that leads to it; "" when there is none.
std::string RunPortWord();
// The box Save shows when the run's device has no such word: the file keeps the port it had.
std::string RunPortNotKept();
// The port word the options file keeps while the port is the run's device.
std::string RunPortKept();
