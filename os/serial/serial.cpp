// The serial calls over a device table: handles, waits that DosClose releases, the control block
// and the COM error word.
#include "os/serial/serial.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <string>
#include <strings.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "os/serial/deadline.h"
#include "os/serial/inbuf.h"
#include "os/serial/netport.h"
#include "os/serial/serialdev.h"

namespace os::serial {
namespace {

constexpr int kPorts = 8;
// How long to pause before looking again where no wait can tell the moment: DSR (Linux has no DSR
// flow control and no modem-line wait that a close can interrupt), and a device that said it was
// ready and then had nothing.
constexpr int kRecheckMs = 20;

// What a device reports until it is told otherwise: DTR and RTS on, no flow control, 60-second
// time-outs, normal read processing, DC1/DC3 as XON/XOFF.
constexpr DCBINFO kDefaultDcb{6000, 6000, MODE_DTR_CONTROL, MODE_RTS_CONTROL, MODE_NORMAL_TIMEOUT, 0, 0, 0x11, 0x13};

struct Port {
  HFILE hf = 0;                    // 0: a free slot
  bool fClosing = false;           // DosClose has begun: no call may enter
  int cInFlight = 0;               // calls that have entered and not left
  DCBINFO dcb{};
  // fixed from DosOpen until the slot is freed
  int fd = -1;
  int wakeFd = -1;                 // eventfd, signalled by DosClose
  const DeviceOps* pOps = nullptr;
  std::atomic<bool> fNoCounters{false};  // answered ENOTTY/EINVAL once: the word is 0 from then on
  std::atomic<bool> fNoDsr{false};       // the same for DSR pacing
  std::atomic<bool> fNoModem{false};     // the same for the modem lines shown (a device may have these
                                         // and still leave DSR pacing to another: an RFC 2217 server)
  std::mutex lockCounters;         // guards base, the counts at the last fetch
  Counters base{};
  InputBuffer input;               // what the last device read brought and no read has taken yet
  std::atomic<int> cAwaiting{0};   // reads waiting for the device (DosReadAwaitsDevice)
};

// guarded by gLock: each slot's hf, fClosing, cInFlight and dcb, and gLastHandle; gLeft is notified
// when the last call on a closing handle leaves
std::mutex gLock;
std::condition_variable gLeft;
Port gPorts[kPorts];
HFILE gLastHandle = 0;
// set by tests before DosOpen, read by DosOpen
std::atomic<const DeviceOps*> gDevice{nullptr};

bool isNoSuchCall(int r) { return r == -ENOTTY || r == -EINVAL; }

Port* findLocked(HFILE hf) {
  if (hf == 0) return nullptr;
  for (Port& port : gPorts)
    if (port.hf == hf) return &port;
  return nullptr;
}

// One call on an open handle; while it lives, the slot and its descriptors stay as they are.
class Entry {
 public:
  explicit Entry(HFILE hf) {
    std::lock_guard<std::mutex> lock(gLock);
    Port* p = findLocked(hf);
    if (p == nullptr || p->fClosing) return;
    ++p->cInFlight;
    dcb = p->dcb;
    p_ = p;
  }
  ~Entry() {
    if (p_ == nullptr) return;
    std::lock_guard<std::mutex> lock(gLock);
    if (--p_->cInFlight == 0 && p_->fClosing) gLeft.notify_all();
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

  explicit operator bool() const { return p_ != nullptr; }
  Port* operator->() const { return p_; }
  Port& port() const { return *p_; }
  const DeviceOps& ops() const { return *p_->pOps; }
  int wait(short events, int msTimeout) const { return p_->pOps->wait(p_->fd, p_->wakeFd, events, msTimeout); }

  DCBINFO dcb{};  // the block as it stood when the call entered

 private:
  Port* p_ = nullptr;
};

int readTimeoutMs(const DCBINFO& dcb) {
  return (dcb.fbTimeout & MODE_READ_TIMEOUT_MASK) == MODE_NOWAIT_TIMEOUT ? 0 : dcb.usReadTimeout * 10;
}

int writeTimeoutMs(const DCBINFO& dcb) {
  return (dcb.fbTimeout & MODE_NO_WRITE_TIMEOUT) ? -1 : dcb.usWriteTimeout * 10;
}

// set by setLineOverride while no port is open, read by the calls that set a device's control
std::atomic<int> giDtrOverride{-1};
std::atomic<int> giRtsOverride{-1};

Control controlFrom(const DCBINFO& dcb) {
  const int iDtr = giDtrOverride;
  const int iRts = giRtsOverride;
  return Control{iDtr >= 0 ? iDtr == 1 : (dcb.fbCtlHndShake & MODE_DTR_MASK) != 0,
                 iRts >= 0 ? iRts == 1 : (dcb.fbFlowReplace & MODE_RTS_MASK) != 0,
                 (dcb.fbCtlHndShake & MODE_CTS_HANDSHAKE) != 0,
                 (dcb.fbFlowReplace & MODE_AUTO_TRANSMIT) != 0,
                 (dcb.fbFlowReplace & MODE_AUTO_RECEIVE) != 0,
                 dcb.bXONChar,
                 dcb.bXOFFChar};
}

USHORT statusOf(long r) { return r < 0 ? statusFromErrno(static_cast<int>(-r)) : NO_ERROR; }

// The counters' change since the last fetch as a COM error word; fConsume makes this the new base.
int fetchErrorWord(Port& port, bool fConsume, USHORT* pusWord) {
  *pusWord = 0;
  if (port.fNoCounters) return 0;
  // blocks handed out of one device read share its word: the counters are fetched once per read
  if (fConsume && !port.input.takeRefilled()) return 0;
  Counters now{};
  int r = port.pOps->counters(port.fd, &now);
  if (isNoSuchCall(r)) {
    port.fNoCounters = true;
    return 0;
  }
  if (r < 0) return r;
  std::lock_guard<std::mutex> lock(port.lockCounters);
  *pusWord = static_cast<USHORT>((now.bufOverrun != port.base.bufOverrun ? CE_RXOVER : 0) |
                                 (now.overrun != port.base.overrun ? CE_OVERRUN : 0) |
                                 (now.parity != port.base.parity ? CE_RXPARITY : 0) |
                                 (now.frame != port.base.frame ? CE_FRAME : 0));
  if (fConsume) port.base = now;
  return 0;
}

// 1 when DSR lets output go (or nothing paces it), 0 when the write time-out ran out first, or -errno.
long dsrAllows(const Entry& e, const Deadline& deadline) {
  if (!(e.dcb.fbCtlHndShake & MODE_DSR_HANDSHAKE) || e->fNoDsr) return 1;
  for (;;) {
    int r = e.ops().dsrOn(e->fd);
    if (isNoSuchCall(r)) {
      e->fNoDsr = true;
      return 1;
    }
    if (r != 0) return r;
    int ms = deadline.msLeft();
    if (ms == 0) return 0;
    r = e.wait(0, ms < 0 ? kRecheckMs : std::min(ms, kRecheckMs));
    if (r < 0) return r;
  }
}

// Waits until the device is ready for `events`, the close, or the deadline: 1, 0 or -errno. After a
// wake that found nothing (fAfterEmpty) it pauses first: a flush in between or a signal is harmless,
// and a device that keeps saying "ready" with nothing to give cannot make its caller spin.
int waitReady(const Entry& e, short events, const Deadline& deadline, bool fAfterEmpty) {
  if (fAfterEmpty) {
    const int ms = deadline.msLeft();
    if (ms == 0) return 0;
    const int r = e.wait(0, ms < 0 ? kRecheckMs : std::min(ms, kRecheckMs));
    if (r < 0) return r;
  }
  return e.wait(events, deadline.msLeft());
}

// A wait of a read for the device, counted while it lasts (DosReadAwaitsDevice).
template <class Wait>
int awaitDevice(const Entry& e, Wait wait) {
  ++e->cAwaiting;
  const int r = wait();
  --e->cAwaiting;
  return r;
}

// Waits, as the read time-out says, until the port's buffer holds bytes: NO_ERROR with *pfBuffered
// when it does, NO_ERROR alone when the time-out passed with nothing received, else the failure.
USHORT awaitInput(const Entry& e, bool* pfBuffered) {
  *pfBuffered = false;
  // the hot path: bytes already buffered, or taken by one read, with no wait; after a read that left
  // the driver empty, the wait comes first (it returns at once when bytes have come since)
  long n = e->input.fill(e.ops(), e->fd, true);
  if (n == -EAGAIN) {
    const Deadline deadline(readTimeoutMs(e.dcb));
    // a busy line runs on a little first, so that this read takes more than one write's bytes
    if (const int msSettle = e->input.settleMs(); msSettle > 0 && deadline.msLeft() != 0) {
      const int r = awaitDevice(e, [&] { return e.wait(0, msSettle); });
      // a hang-up may come right behind bytes the line still holds: the read takes them first, and the
      // wait below meets the hang-up
      if (r < 0 && r != -EIO) return statusOf(r);
      n = e->input.fill(e.ops(), e->fd, false);
      if (n == -EAGAIN) e->input.settledEmpty();
    }
    for (bool fAfterEmpty = false; n == -EAGAIN; fAfterEmpty = true) {
      const int r = awaitDevice(e, [&] { return waitReady(e, POLLIN, deadline, fAfterEmpty); });
      if (r <= 0) return statusOf(r);  // 0: the time-out passed
      n = e->input.fill(e.ops(), e->fd, false);
    }
  }
  if (n == 0) return ERROR_NOT_READY;  // readable yet empty: the line has hung up
  if (n < 0) return statusOf(n);
  *pfBuffered = true;
  return NO_ERROR;
}

// Puts an opened device into a slot: the default control block, the counters' base, a new handle.
USHORT attach(int fd, int wakeFd, const DeviceOps& ops, PHFILE phf) {
  int r = ops.setControl(fd, controlFrom(kDefaultDcb));
  if (r < 0) return statusOf(r);
  Counters base{};
  int rCounters = ops.counters(fd, &base);
  if (rCounters < 0 && !isNoSuchCall(rCounters)) return statusOf(rCounters);

  std::lock_guard<std::mutex> lock(gLock);
  auto free = std::find_if(std::begin(gPorts), std::end(gPorts), [](const Port& p) { return p.hf == 0; });
  if (free == std::end(gPorts)) return ERROR_TOO_MANY_OPEN_FILES;
  // handles count up and skip those in use, so a closed connection's handle names nothing for long
  HFILE hf = gLastHandle;
  do {
    hf = static_cast<HFILE>(hf + 1);
  } while (hf == 0 || findLocked(hf) != nullptr);
  gLastHandle = hf;
  free->hf = hf;
  free->dcb = kDefaultDcb;
  free->fd = fd;
  free->wakeFd = wakeFd;
  free->pOps = &ops;
  free->fNoCounters = rCounters < 0;
  free->fNoDsr = false;
  free->fNoModem = false;
  free->input.clear();
  {
    std::lock_guard<std::mutex> lockCounters(free->lockCounters);
    free->base = base;
  }
  *phf = hf;
  return NO_ERROR;
}

// calling thread's: what the last DosOpen and the settings after it were refused, for the window's words
thread_local Refusal tRefusal;

// A setting's result, kept as the cause of a failed open when the device refused it.
USHORT settingStatus(Refusal::What what, long r) {
  if (r < 0) {
    tRefusal.what = what;
    tRefusal.err = static_cast<int>(-r);
  }
  return statusOf(r);
}

USHORT asyncControl(const Entry& e, PVOID pData, PVOID pParms, USHORT usFunction) {
  Port& port = e.port();
  switch (usFunction) {
    case ASYNC_SETBAUDRATE:
      if (pParms == nullptr) return ERROR_INVALID_PARAMETER;
      return settingStatus(Refusal::What::Rate, e.ops().setRate(port.fd, *static_cast<const ULONG*>(pParms)));
    case ASYNC_SETLINECTRL: {
      if (pParms == nullptr) return ERROR_INVALID_PARAMETER;
      const auto* pLine = static_cast<const LINECONTROL*>(pParms);
      return settingStatus(Refusal::What::Line,
                           e.ops().setLine(port.fd, pLine->bDataBits, pLine->bParity, pLine->bStopBits));
    }
    case ASYNC_GETDCBINFO:
      if (pData == nullptr) return ERROR_INVALID_PARAMETER;
      *static_cast<DCBINFO*>(pData) = e.dcb;
      return NO_ERROR;
    case ASYNC_SETDCBINFO: {
      if (pParms == nullptr) return ERROR_INVALID_PARAMETER;
      const DCBINFO dcb = *static_cast<const DCBINFO*>(pParms);
      int r = e.ops().setControl(port.fd, controlFrom(dcb));
      if (r < 0) return settingStatus(Refusal::What::Control, r);
      std::lock_guard<std::mutex> lock(gLock);
      port.dcb = dcb;
      return NO_ERROR;
    }
    case ASYNC_GETCOMMERROR:
    case ASYNC_SETBREAKON:
    case ASYNC_SETBREAKOFF: {
      if (pData == nullptr) return ERROR_INVALID_PARAMETER;
      if (usFunction != ASYNC_GETCOMMERROR) {
        int r = e.ops().setBreak(port.fd, usFunction == ASYNC_SETBREAKON);
        if (r < 0) return statusOf(r);
      }
      // only the fetch clears the word: errors seen around a break are still reported by the next one
      return statusOf(fetchErrorWord(port, usFunction == ASYNC_GETCOMMERROR, static_cast<USHORT*>(pData)));
    }
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

USHORT generalControl(const Entry& e, PVOID pData, USHORT usFunction) {
  if (usFunction != DEV_FLUSHINPUT && usFunction != DEV_FLUSHOUTPUT) return ERROR_INVALID_FUNCTION;
  if (pData != nullptr) *static_cast<BYTE*>(pData) = 0;
  if (usFunction == DEV_FLUSHINPUT) return statusOf(e->input.flush(e.ops(), e->fd));
  return statusOf(e.ops().flush(e->fd, Queue::Output));
}

}  // namespace

void setDevice(const DeviceOps* pOps) { gDevice = pOps; }

void setLineOverride(int iDtr, int iRts) {
  giDtrOverride = iDtr;
  giRtsOverride = iRts;
}

int openPortModemLines() {
  HFILE hf = 0;
  {
    std::lock_guard<std::mutex> lock(gLock);
    for (const Port& p : gPorts)
      if (p.hf != 0 && !p.fClosing) hf = p.hf;
  }
  Entry e(hf);
  if (!e) return -EBADF;
  if (e->fNoModem || e.ops().modemLines == nullptr) return -ENOTTY;
  const int r = e.ops().modemLines(e->fd);
  if (isNoSuchCall(r)) {
    e->fNoModem = true;
    return -ENOTTY;
  }
  return r;
}

const Refusal& lastRefusal() { return tRefusal; }

namespace {

// The short names of the serial devices: prefix, device path without its number, and the digit
// that names the device's number 0.
struct Alias {
  const char* pszPrefix;
  const char* pszDevice;
  int iFirst;
};
const Alias aAlias[] = {
    {"com", "/dev/ttyS", 1}, {"usb", "/dev/ttyUSB", 0}, {"acm", "/dev/ttyACM", 0}, {"ama", "/dev/ttyAMA", 0}};

}  // namespace

namespace {
std::mutex gRunLock;        // guards gRunDevice: set by the window thread, read by DosOpen and the watch
std::string gRunDevice;     // what the empty port name opens, "" nothing
}  // namespace

void setRunDevice(const std::string& path) {
  std::lock_guard<std::mutex> lock(gRunLock);
  gRunDevice = path;
}

std::string devicePath(const char* pszName) {
  const std::string name(pszName);
  if (name.empty()) {
    std::lock_guard<std::mutex> lock(gRunLock);
    return gRunDevice;
  }
  if (name.size() == 4 && name[3] >= '0' && name[3] <= '9') {
    for (const Alias& alias : aAlias) {
      const int n = name[3] - '0' - alias.iFirst;
      if (n >= 0 && ::strncasecmp(name.c_str(), alias.pszPrefix, 3) == 0) return alias.pszDevice + std::to_string(n);
    }
  }
  return name;
}

std::string portName(const std::string& device) {
  for (const Alias& alias : aAlias) {
    const std::string prefix(alias.pszDevice);
    if (device.size() != prefix.size() + 1 || device.compare(0, prefix.size(), prefix) != 0) continue;
    const int n = device.back() - '0' + alias.iFirst;
    if (n >= 0 && n <= 9) return alias.pszPrefix + std::to_string(n);
  }
  return {};
}

unsigned short statusFromErrno(int err) {
  switch (err) {
    case 0:
      return NO_ERROR;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EBUSY:
      return ERROR_DEVICE_IN_USE;
    case EIO:
    case ENXIO:
    case ENODEV:
      return ERROR_NOT_READY;
    case EINVAL:
    case ERANGE:
      return ERROR_INVALID_PARAMETER;
    case ENOTTY:
      return ERROR_INVALID_FUNCTION;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case ECANCELED:
      return ERROR_INTERRUPT;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    default:
      return ERROR_GEN_FAILURE;
  }
}

}  // namespace os::serial

using namespace os::serial;

USHORT DosOpen(PCSZ pszFname, PHFILE phfOpen, PUSHORT pusAction, ULONG, USHORT, USHORT fsOpenFlags,
               USHORT fsOpenMode, ULONG) {
  // an existing device, for reading and writing; sharing is not a Linux notion
  if (fsOpenFlags != (OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW) ||
      (fsOpenMode & 0x0007) != OPEN_ACCESS_READWRITE)
    return ERROR_INVALID_PARAMETER;
  const std::string path = devicePath(pszFname);
  const DeviceOps* pOps = gDevice.load();
  const DeviceOps& ops = pOps != nullptr ? *pOps : isNetPath(path) ? netDevice() : ttyDevice();

  tRefusal = Refusal{Refusal::What::None, 0, path};
  int fd = ops.open(tRefusal.path.c_str());
  if (fd < 0) {
    tRefusal.what = Refusal::What::Open;
    tRefusal.err = -fd;
    return statusOf(fd);
  }
  int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  USHORT rc = wakeFd < 0 ? statusFromErrno(errno) : attach(fd, wakeFd, ops, phfOpen);
  if (rc != NO_ERROR) {
    if (wakeFd >= 0) ::close(wakeFd);
    ops.close(fd);
    return rc;
  }
  *pusAction = FILE_EXISTED;
  return NO_ERROR;
}

USHORT DosRead(HFILE hf, PVOID pvBuf, USHORT cbBuf, PUSHORT pcbBytesRead) {
  *pcbBytesRead = 0;
  Entry e(hf);
  if (!e) return ERROR_INVALID_HANDLE;
  if (cbBuf == 0) return NO_ERROR;
  // the hot path takes what is buffered under one lock of the buffer, with no wait
  long n = e->input.read(e.ops(), e->fd, pvBuf, cbBuf, true);
  // a flush between the wait and the take leaves nothing to take: wait again
  while (n == -EAGAIN) {
    bool fBuffered = false;
    const USHORT rc = awaitInput(e, &fBuffered);
    if (rc != NO_ERROR || !fBuffered) return rc;
    n = e->input.read(e.ops(), e->fd, pvBuf, cbBuf, false);
  }
  if (n == 0) return ERROR_NOT_READY;
  if (n < 0) return statusOf(n);
  *pcbBytesRead = static_cast<USHORT>(n);
  return NO_ERROR;
}

USHORT DosWaitRead(HFILE hf) {
  Entry e(hf);
  if (!e) return ERROR_INVALID_HANDLE;
  bool fBuffered = false;
  return awaitInput(e, &fBuffered);
}

BOOL DosReadBuffered(HFILE hf) {
  Entry e(hf);
  return e && e->input.holds();
}

BOOL DosReadAwaitsDevice(HFILE hf) {
  Entry e(hf);
  return e && e->cAwaiting > 0;
}

USHORT DosWrite(HFILE hf, const void* pvBuf, USHORT cbBuf, PUSHORT pcbBytesWritten) {
  *pcbBytesWritten = 0;
  Entry e(hf);
  if (!e) return ERROR_INVALID_HANDLE;
  const Deadline deadline(writeTimeoutMs(e.dcb));
  const auto* pb = static_cast<const BYTE*>(pvBuf);
  USHORT cbDone = 0;
  long r = 1;
  bool fAfterEmpty = false;
  while (cbDone < cbBuf && r > 0) {
    r = dsrAllows(e, deadline);
    if (r <= 0) break;
    r = e.ops().write(e->fd, pb + cbDone, cbBuf - cbDone);
    if (r > 0) {
      cbDone = static_cast<USHORT>(cbDone + r);
      fAfterEmpty = false;
      continue;
    }
    // a device that takes nothing and says no more has gone
    if (r == 0) r = -EIO;
    // held by flow control or a full buffer: wait for room, the close, or the write time-out
    if (r == -EAGAIN) {
      r = waitReady(e, POLLOUT, deadline, fAfterEmpty);
      fAfterEmpty = true;
    }
  }
  *pcbBytesWritten = cbDone;
  return statusOf(r);  // a time-out (0) is a success with what was written
}

USHORT DosClose(HFILE hf) {
  std::unique_lock<std::mutex> lock(gLock);
  Port* p = findLocked(hf);
  if (p == nullptr || p->fClosing) return ERROR_INVALID_HANDLE;
  p->fClosing = true;
  // wake first: a read waiting for its first byte and a write held by flow control return now
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t cb = ::write(p->wakeFd, &one, sizeof one);  // a fresh eventfd cannot overflow
  // the descriptors go only after every call on them has left, so no old call reads a new connection
  gLeft.wait(lock, [p] { return p->cInFlight == 0; });
  const int fd = p->fd;
  const int wakeFd = p->wakeFd;
  const DeviceOps& ops = *p->pOps;
  p->hf = 0;
  p->fClosing = false;
  p->fd = p->wakeFd = -1;
  lock.unlock();
  ::close(wakeFd);
  return statusOf(ops.close(fd));
}

USHORT DosDevIOCtl(PVOID pData, PVOID pParms, USHORT usFunction, USHORT usCategory, HFILE hDev) {
  Entry e(hDev);
  if (!e) return ERROR_INVALID_HANDLE;
  switch (usCategory) {
    case IOCTL_ASYNC:
      return asyncControl(e, pData, pParms, usFunction);
    case IOCTL_GENERAL:
      return generalControl(e, pData, usFunction);
    default:
      return ERROR_INVALID_FUNCTION;
  }
}
