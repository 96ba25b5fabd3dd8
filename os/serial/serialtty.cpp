// The Linux tty behind the serial calls: open, read, write, waits, modem-line and counter ioctls,
// break and flush; the termios settings are in serialtermios.cpp.
#include <cerrno>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "os/serial/serialdev.h"

namespace os::serial {
namespace {

int resultOf(int r) { return r < 0 ? -errno : r; }

int ttyOpen(const char* path) {
  // O_NONBLOCK: the open must not wait for carrier, and every wait afterwards is a poll that close can end
  int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -errno;
  if (!::isatty(fd)) {
    ::close(fd);
    return -ENOTTY;
  }
  // the advisory lock other terminal programs take too: two programs on one line split its data
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    return -EBUSY;
  }
  return fd;
}

long ttyRead(int fd, void* pv, std::size_t cb) {
  ssize_t n = ::read(fd, pv, cb);
  return n < 0 ? -errno : n;
}

long ttyWrite(int fd, const void* pv, std::size_t cb) {
  ssize_t n = ::write(fd, pv, cb);
  return n < 0 ? -errno : n;
}

int ttyWait(int fd, int wakeFd, short events, int msTimeout) {
  pollfd afd[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
  int n = ::poll(afd, 2, msTimeout);
  // a signal: the caller looks again and waits anew if nothing is there
  if (n < 0) return errno == EINTR ? 1 : -errno;
  if (n == 0) return 0;
  if (afd[1].revents != 0) return -ECANCELED;
  if (afd[0].revents & events) return 1;
  return -EIO;  // POLLHUP, POLLERR or POLLNVAL: the device has gone
}

int ttyDsrOn(int fd) {
  int iLines = 0;
  if (::ioctl(fd, TIOCMGET, &iLines) < 0) return -errno;
  return (iLines & TIOCM_DSR) != 0 ? 1 : 0;
}

int ttyModemLines(int fd) {
  int iLines = 0;
  if (::ioctl(fd, TIOCMGET, &iLines) < 0) return -errno;
  return ((iLines & TIOCM_CTS) ? MODEM_CTS : 0) | ((iLines & TIOCM_DSR) ? MODEM_DSR : 0) |
         ((iLines & TIOCM_CD) ? MODEM_DCD : 0) | ((iLines & TIOCM_RNG) ? MODEM_RI : 0);
}

int ttyCounters(int fd, Counters* pCounters) {
  serial_icounter_struct icount{};
  if (::ioctl(fd, TIOCGICOUNT, &icount) < 0) return -errno;
  *pCounters = Counters{static_cast<std::uint32_t>(icount.buf_overrun), static_cast<std::uint32_t>(icount.overrun),
                        static_cast<std::uint32_t>(icount.parity), static_cast<std::uint32_t>(icount.frame)};
  return 0;
}

int ttySetBreak(int fd, bool fOn) { return resultOf(::ioctl(fd, fOn ? TIOCSBRK : TIOCCBRK)); }

int ttyFlush(int fd, Queue queue) { return resultOf(::tcflush(fd, queue == Queue::Input ? TCIFLUSH : TCOFLUSH)); }

int ttyClose(int fd) { return resultOf(::close(fd)); }

const DeviceOps kTty{ttyOpen,   ttyRead,  ttyWrite,    ttyWait,     ttySetRate, ttySetLine, ttySetControl,
                     ttyDsrOn, ttyCounters, ttySetBreak, ttyFlush, ttyClose, ttyModemLines};

}  // namespace

const DeviceOps& ttyDevice() { return kTty; }

}  // namespace os::serial
