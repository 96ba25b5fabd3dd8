// Inside os/serial: the connection netConnect kept, handed to the network device's open.
// Owned by netconnect.cpp; netport.cpp calls it from DosOpen's thread.
#pragma once

#include <string>

namespace os::serial {

// The connected socket (or -errno) netConnect kept for path, taken; when none is kept, a connect of
// its own, which waits up to kNetConnectMs.
int takeNetConnection(const std::string& path);

}  // namespace os::serial
