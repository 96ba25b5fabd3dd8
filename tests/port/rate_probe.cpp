/*
 * Asks with a single TCGETS2 ioctl; on failure neither output has been written.
 */
#include "rate_probe.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool probeRate(int fd, std::uint32_t* pulOut, std::uint32_t* pulIn) {
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) < 0) return false;
  *pulOut = tio.c_ospeed;
  *pulIn = tio.c_ispeed;
  return true;
}
