// The bytes of every device read as they come in, whole (up to the port's 4 KiB buffer), for an
// addition that keeps them: the log of the line. Owned by os/serial; an addition sets the hook on the
// window thread before a port opens; it is called on the thread that reads (the port reader).
#pragma once

#include <cstddef>

namespace os::serial {

// Called with the bytes of each device read that brought any; it must not wait. nullptr: none.
using ReceiveHook = void (*)(const char* pb, std::size_t cb);
void setReceiveHook(ReceiveHook pfn);

}  // namespace os::serial
