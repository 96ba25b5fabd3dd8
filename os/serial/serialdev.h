// The device table behind the serial calls of serial.h: the Linux tty, or a device a test puts in.
// Owned by os/; serial.cpp calls it, on any thread; a test installs its table before DosOpen.
// Every operation returns 0 (or a count) on success and -errno on failure.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace os::serial {

// What the device is told by the device control block; everything else is raw: no echo, no
// canonical input, no CR/LF translation, receiver on, modem status lines ignored for open/close.
struct Control {
  bool fDtr;       // hold DTR on
  bool fRts;       // hold RTS on
  bool fCtsOut;    // output paced by CTS
  bool fXonOut;    // stop sending on XOFF, resume on XON
  bool fXonIn;     // send XOFF and XON as the input fills and drains
  std::uint8_t chXon;
  std::uint8_t chXoff;
};

// The driver's running line-error counts.
struct Counters {
  std::uint32_t bufOverrun;  // driver receive buffer full
  std::uint32_t overrun;     // hardware overrun
  std::uint32_t parity;
  std::uint32_t frame;
};

enum class Queue { Input, Output };

// A device. Every fd-taking call may run while another thread reads or writes the same fd.
struct DeviceOps {
  // Opens an existing path read/write, never creating it, for non-blocking reads and writes;
  // a device that is not a terminal is refused with -ENOTTY, one that another program holds locked
  // (flock) with -EBUSY; the fd keeps an exclusive lock on the device until it is closed. Returns the fd.
  int (*open)(const char* path);
  // One attempt each: a count of bytes moved (0 from read: the device has gone), or -EAGAIN.
  long (*read)(int fd, void* pv, std::size_t cb);
  long (*write)(int fd, const void* pv, std::size_t cb);
  // Waits until fd is ready for `events` (POLLIN or POLLOUT; 0 for none), wakeFd is readable, or
  // msTimeout passes (-1: no limit). 1 ready (or: look again), 0 timed out, -ECANCELED woken,
  // -EIO hung up.
  // It must return once wakeFd is readable: DosClose waits for the calls that wait here.
  int (*wait)(int fd, int wakeFd, short events, int msTimeout);
  // Sets the bit rate both ways; -EINVAL when the driver refuses or alters it (a tty refuses 0, its hang-up).
  int (*setRate)(int fd, std::uint32_t ulBaud);
  // Data bits 5-8, parity 0 none 1 odd 2 even 3 mark 4 space, stop code 0 one 1 one and a half
  // (5 data bits) 2 two (6-8 data bits); -EINVAL for anything else.
  int (*setLine)(int fd, int cDataBits, int iParity, int iStop);
  int (*setControl)(int fd, const Control& control);
  // 1 while DSR is on, 0 while off; -ENOTTY or -EINVAL: the device has no modem lines.
  int (*dsrOn)(int fd);
  // -ENOTTY or -EINVAL: the device keeps no counters (its error word is always 0).
  int (*counters)(int fd, Counters* pCounters);
  int (*setBreak)(int fd, bool fOn);
  int (*flush)(int fd, Queue queue);
  int (*close)(int fd);
  // The modem inputs that are on, as MODEM_* bits; -ENOTTY or -EINVAL, or no call (nullptr): the
  // device has no modem lines.
  int (*modemLines)(int fd) = nullptr;
};

// The bits of modemLines.
enum : int { MODEM_CTS = 1, MODEM_DSR = 2, MODEM_DCD = 4, MODEM_RI = 8 };

// --dtr and --rts: what DTR and RTS are held at from the open on, whatever the device control block
// says (-1: as it says, 0 off, 1 on). Window thread, while no port is open.
void setLineOverride(int iDtr, int iRts);
// The modem inputs of the open port (the program opens one at a time) as MODEM_* bits; -ENOTTY when
// the device has none, -EBADF when no port is open. Any thread.
int openPortModemLines();

// The Linux tty device (termios, modem-line and counter ioctls).
const DeviceOps& ttyDevice();
// The device that later DosOpen calls use (nullptr: the tty); an open handle keeps its own.
void setDevice(const DeviceOps* pOps);

// The tty's termios calls, in a file of their own (termios2 headers clash with <termios.h>).
int ttySetRate(int fd, std::uint32_t ulBaud);
int ttySetLine(int fd, int cDataBits, int iParity, int iStop);
int ttySetControl(int fd, const Control& control);

// The c_cflag bits (CSIZE, PARENB, PARODD, CMSPAR, CSTOPB) the tty's setLine sets, or -EINVAL.
// A pseudo-terminal keeps CS8 without parity whatever it is told, so tests check the line here.
int lineFlags(int cDataBits, int iParity, int iStop, std::uint32_t* pflCflag);

// The path a port name opens (see DosOpen in serial.h); the empty name opens the run's device.
std::string devicePath(const char* pszName);
// From now on the empty port name opens path: a device given for this run that has no port name
// ("" again: none, and the empty name opens nothing). Any thread.
void setRunDevice(const std::string& path);
// The reverse: the port name of a device path ("/dev/ttyUSB3" is "usb3"), "" for a device that has
// none (/dev/ttyUSB10, /dev/pts/2). The path is taken as written: links are resolved by the caller (followLinks).
std::string portName(const std::string& device);
// The status code for an errno value (the table in serial.h).
unsigned short statusFromErrno(int err);

// The errno a network device's open gives (as -kErrNoSuchHost) for a host name with no address:
// Linux has none of its own, and a connect never returns this one for a TCP peer.
inline constexpr int kErrNoSuchHost = EDESTADDRREQ;

// What a device refused since the last DosOpen on the calling thread: the call, the errno it
// returned (positive), and the path DosOpen opened. A device tells why it failed by its errno alone:
// open's -ENOENT, -EACCES, -EBUSY, -ECONNREFUSED, -ETIMEDOUT, -kErrNoSuchHost..., setRate's,
// setLine's or setControl's -EINVAL; the window words it ("Error opening port" and the cause).
struct Refusal {
  enum class What { None, Open, Rate, Line, Control };
  What what = What::None;  // None: the open and every setting after it went through
  int err = 0;
  std::string path;
};
const Refusal& lastRefusal();

}  // namespace os::serial
