// The tty's termios through termios2: any rate the driver takes, and the line and flow settings.
// A file of its own: <asm/termbits.h> clashes with <termios.h>. Set with the bare ioctl, too, because
// glibc's tcsetattr fails on a pseudo-terminal, which keeps CS8 without parity whatever it is told.
#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

#include "os/serial/serialdev.h"

namespace os::serial {
namespace {

// Standard rates keep their own codes, so that tools that know only those still read the port right.
tcflag_t rateCode(std::uint32_t ulBaud) {
  static const struct {
    std::uint32_t ulBaud;
    tcflag_t flCode;
  } aRate[] = {{50, B50},           {75, B75},           {110, B110},         {134, B134},
               {150, B150},         {200, B200},         {300, B300},         {600, B600},
               {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
               {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
               {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
               {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
               {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
               {3500000, B3500000}, {4000000, B4000000}};
  for (const auto& rate : aRate)
    if (rate.ulBaud == ulBaud) return rate.flCode;
  return BOTHER;
}

constexpr tcflag_t kLineMask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

int resultOf(int r) { return r < 0 ? -errno : r; }

int setModemLine(int fd, int iLine, bool fOn) {
  // ENOTTY or EINVAL: the device has no modem lines (a pseudo-terminal), so there is nothing to hold
  if (::ioctl(fd, fOn ? TIOCMBIS : TIOCMBIC, &iLine) == 0 || errno == ENOTTY || errno == EINVAL) return 0;
  return -errno;
}

}  // namespace

int lineFlags(int cDataBits, int iParity, int iStop, std::uint32_t* pflCflag) {
  static const tcflag_t aflSize[] = {CS5, CS6, CS7, CS8};
  static const tcflag_t aflParity[] = {0, PARENB | PARODD, PARENB, PARENB | PARODD | CMSPAR, PARENB | CMSPAR};
  if (cDataBits < 5 || cDataBits > 8 || iParity < 0 || iParity > 4 || iStop < 0 || iStop > 2) return -EINVAL;
  // a UART sends one and a half stop bits for CSTOPB with 5 data bits, and two only with more
  if ((iStop == 1 && cDataBits != 5) || (iStop == 2 && cDataBits == 5)) return -EINVAL;
  *pflCflag = aflSize[cDataBits - 5] | aflParity[iParity] | (iStop != 0 ? CSTOPB : 0);
  return 0;
}

int ttySetLine(int fd, int cDataBits, int iParity, int iStop) {
  std::uint32_t flLine = 0;
  const int r = lineFlags(cDataBits, iParity, iStop, &flLine);
  if (r < 0) return r;
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) < 0) return -errno;
  tio.c_cflag = (tio.c_cflag & ~kLineMask) | flLine;
  return resultOf(::ioctl(fd, TCSETS2, &tio));
}

int ttySetControl(int fd, const Control& control) {
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) < 0) return -errno;
  // raw: every byte passes as it is, both ways
  tio.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXANY |
                   IMAXBEL | IXON | IXOFF);
  tio.c_iflag |= (control.fXonOut ? IXON : 0) | (control.fXonIn ? IXOFF : 0);
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag = (tio.c_cflag & ~CRTSCTS) | CLOCAL | CREAD | (control.fCtsOut ? CRTSCTS : 0);
  tio.c_cc[VSTART] = control.chXon;
  tio.c_cc[VSTOP] = control.chXoff;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  int r = resultOf(::ioctl(fd, TCSETS2, &tio));
  if (r == 0) r = setModemLine(fd, TIOCM_DTR, control.fDtr);
  if (r == 0) r = setModemLine(fd, TIOCM_RTS, control.fRts);
  return r;
}

int ttySetRate(int fd, std::uint32_t ulBaud) {
  // rate 0 is B0, which hangs the line up (drops DTR): never a rate to run at
  if (ulBaud == 0) return -EINVAL;
  termios2 tio{};
  if (::ioctl(fd, TCGETS2, &tio) < 0) return -errno;
  const tcflag_t flCode = rateCode(ulBaud);
  tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  tio.c_cflag |= flCode | (flCode << IBSHIFT);
  tio.c_ispeed = ulBaud;
  tio.c_ospeed = ulBaud;
  if (::ioctl(fd, TCSETS2, &tio) < 0) return -errno;
  // a driver that cannot make the rate stores the one it made instead
  termios2 got{};
  if (::ioctl(fd, TCGETS2, &got) < 0) return -errno;
  return got.c_ispeed == ulBaud && got.c_ospeed == ulBaud ? 0 : -EINVAL;
}

}  // namespace os::serial
