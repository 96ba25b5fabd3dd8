// Reads a tty's rate as the kernel holds it (termios2), apart from <termios.h>, whose struct clashes.
#pragma once

#include <cstdint>

// Output and input rate of the tty on fd; false when the tty cannot be asked.
bool probeRate(int fd, std::uint32_t* pulOut, std::uint32_t* pulIn);
