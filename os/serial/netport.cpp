// The network device: a socket behind DeviceOps. For RFC 2217 the telnet layer sits in the byte
// stream both ways, and the line's settings, break and purges become COM-PORT-OPTION commands; a
// thread of the connection's own sends what the socket could not take at once.
#include "os/serial/netport.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "os/serial/linenames.h"
#include "os/serial/netconnect.h"
#include "os/serial/telnet.h"

namespace os::serial {
namespace {

// RFC 2217 commands, client to server; the server's answer to each is the command plus 100.
enum : std::uint8_t {
  SET_BAUDRATE = 1,
  SET_DATASIZE = 2,
  SET_PARITY = 3,
  SET_STOPSIZE = 4,
  SET_CONTROL = 5,
  NOTIFY_LINESTATE = 6,
  NOTIFY_MODEMSTATE = 7,
  SET_LINESTATE_MASK = 10,
  SET_MODEMSTATE_MASK = 11,
  SERVER = 100,
};
// SET-CONTROL values.
enum : std::uint8_t { FLOW_NONE = 1, FLOW_XONXOFF = 2, FLOW_HARDWARE = 3, BREAK_ON = 5, BREAK_OFF = 6,
                      DTR_ON = 8, DTR_OFF = 9, RTS_ON = 11, RTS_OFF = 12 };
// NOTIFY-LINESTATE bits that are line errors.
enum : std::uint8_t { LS_OVERRUN = 0x02, LS_PARITY = 0x04, LS_FRAMING = 0x08, LS_BREAK = 0x10 };
// NOTIFY-MODEMSTATE bits: the inputs' states (the low four tell which of them changed).
enum : std::uint8_t { MS_CTS = 0x10, MS_DSR = 0x20, MS_RI = 0x40, MS_DCD = 0x80 };
// What one write takes at most: its escaped copy is what waits when the socket is full.
constexpr std::size_t kWriteChunk = 1024;
// What the server may be owed (answers the socket did not take) before its connection is read no
// further: a server that sends and never reads would otherwise make it grow with all it sends.
constexpr std::size_t kOwedMax = 64 * 1024;
// How long the user's bytes wait for the server's answer to the options before they go regardless.
constexpr auto kAnswerWait = std::chrono::seconds(1);

void onSubnegotiation(void* pContext, std::uint8_t bOption, const std::uint8_t* pb, std::size_t cb);

struct Conn {
  Conn(int fdSocket, bool fRfc) : fd(fdSocket), fRfc2217(fRfc), telnet(onSubnegotiation, this) {
    line.fRfc2217 = fRfc;
  }
  ~Conn() {
    if (kickFd >= 0) ::close(kickFd);
  }
  const int fd;
  const bool fRfc2217;
  int kickFd = -1;         // RFC 2217: an eventfd that tells the flusher of new bytes in out, or of its stop; -1 once stopped
  std::thread flusher;     // RFC 2217: sends out's rest as the socket takes it; joined by netClose
  // guards everything below: the reader filters, the writer and the control calls send
  std::mutex lock;
  bool fStop = false;      // the connection is closing: the flusher ends
  Telnet telnet;
  std::string out;         // bytes for the server not sent yet, in order
  std::string comPending;  // COM-PORT commands held until the server agrees to the option
  bool fRateSent = false;  // the open's SET-BAUDRATE has gone: the flow control may follow it
  int iFlowSent = 0, iDtrSent = 0, iRtsSent = 0;  // the last SET-CONTROL values sent (0: none)
  std::uint32_t ulBaudAsked = 0;
  int cDataAsked = 0, iParityAsked = -1, iStopAsked = -1;
  bool fFlowAckDue = false;  // a flow request waits for its answer
  unsigned fsKeptSaid = 0;   // the settings whose refusal was said, a bit each
  bool fChanged = false;     // line changed since the reader last told
  bool fAnswered = false;    // the server has answered COM-PORT-OPTION and BINARY, or kAnswerWait passed
  const std::chrono::steady_clock::time_point tpOpened = std::chrono::steady_clock::now();
  Counters counters{};
  NetLine line;
};

// guarded by gLock: the open connections by socket, and the latest one opened
std::mutex gLock;
std::map<int, std::shared_ptr<Conn>> gConns;
std::shared_ptr<Conn> gpLatest;
std::atomic<void (*)()> gpfnNotice{nullptr};

std::shared_ptr<Conn> find(int fd) {
  std::lock_guard<std::mutex> lock(gLock);
  auto it = gConns.find(fd);
  return it == gConns.end() ? nullptr : it->second;
}

// A dropped connection is a device gone away.
int lostOrErrno(int err) { return err == ECONNRESET || err == EPIPE || err == ETIMEDOUT ? -EIO : -err; }

void kick(const Conn& c) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t cb = ::write(c.kickFd, &one, sizeof one);  // a count that cannot overflow
}

// Sends what waits, as far as the socket takes it now; 0 or -errno.
int sendNowLocked(Conn& c) {
  while (!c.out.empty()) {
    const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : lostOrErrno(errno);
    c.out.erase(0, static_cast<std::size_t>(n));
  }
  return 0;
}

// Sends what waits; what the socket does not take now the flusher sends once it can, so a typed key
// never waits for the next read or write. 0 or -errno.
int sendLocked(Conn& c) {
  const int r = sendNowLocked(c);
  if (!c.out.empty()) kick(c);
  return r;
}

// The flusher's loop: waits for room while bytes wait (else for a kick), until netClose stops it.
// A socket that failed is left to the reader and the writer, which meet the failure themselves.
// It also tells, once kAnswerWait has passed, of a server that said nothing of COM-PORT-OPTION: no
// read may come to tell it.
void flushWhileOpen(Conn& c) {
  bool fFailed = false;
  bool fAnswerDue = true;  // the server's silence on COM-PORT-OPTION is still to be looked at
  for (;;) {
    short events = 0;
    int msWait = -1;
    bool fTell = false;
    {
      std::lock_guard<std::mutex> lock(c.lock);
      if (c.fStop) return;
      if (!fFailed && !c.out.empty()) events = POLLOUT;
      if (fAnswerDue && c.telnet.answered(telnet::COM_PORT)) fAnswerDue = false;
      if (fAnswerDue) {
        const auto left = c.tpOpened + kAnswerWait - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
          fAnswerDue = false;
          c.line.fComPortUnanswered = true;
          fTell = true;
        } else {
          msWait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1;
        }
      }
    }
    if (fTell) {
      if (auto pfn = gpfnNotice.load()) pfn();
    }
    // a socket that is not polled (fd -1) cannot report a hang-up over and over
    pollfd afd[2] = {{c.kickFd, POLLIN, 0}, {events != 0 ? c.fd : -1, events, 0}};
    if (::poll(afd, 2, msWait) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (afd[0].revents != 0) {
      std::uint64_t n = 0;
      [[maybe_unused]] const ssize_t cb = ::read(c.kickFd, &n, sizeof n);
    }
    if (afd[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
      fFailed = true;
    } else if (afd[1].revents & POLLOUT) {
      std::lock_guard<std::mutex> lock(c.lock);
      fFailed = sendNowLocked(c) < 0;
    }
  }
}

// Starts an RFC 2217 connection's flusher; 0 or -errno.
int startFlusher(Conn& c) {
  c.kickFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (c.kickFd < 0) return -errno;
  try {
    c.flusher = std::thread(flushWhileOpen, std::ref(c));
  } catch (...) {
    return -ENOMEM;
  }
  return 0;
}

void stopFlusher(Conn& c) {
  if (!c.flusher.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(c.lock);
    c.fStop = true;
  }
  kick(c);
  c.flusher.join();
  // the connection may be kept past its close (netLine's latest): it holds no descriptor from here
  ::close(c.kickFd);
  c.kickFd = -1;
}

void comPortLocked(Conn& c, std::uint8_t bCommand, const std::uint8_t* pb, std::size_t cb) {
  if (c.telnet.refused(telnet::COM_PORT)) return;
  std::uint8_t ab[5] = {bCommand};
  std::copy(pb, pb + cb, ab + 1);
  Telnet::subnegotiation(telnet::COM_PORT, ab, cb + 1, c.telnet.agreed(telnet::COM_PORT) ? &c.out : &c.comPending);
}

void comPortLocked(Conn& c, std::uint8_t bCommand, std::uint8_t bValue) { comPortLocked(c, bCommand, &bValue, 1); }

void keptLocked(Conn& c, unsigned fsSetting, const std::string& text) {
  c.fChanged = true;
  if (c.fsKeptSaid & fsSetting) return;
  c.fsKeptSaid |= fsSetting;
  c.line.strKept += (c.line.strKept.empty() ? "" : ", ") + text;
}

// What the server keeps, in words: "odd parity", "1 stop bit", "1.5 stop bits", "RTS/CTS".
std::string parityKept(int iParity) { return std::string(kParityWords[iParity]) + " parity"; }
std::string stopBitsKept(int iStop) {
  return std::string(kStopBitsNames[iStop]) + (iStop == 0 ? " stop bit" : " stop bits");
}
std::string flowKept(std::uint8_t bFlow) {
  return flowName(bFlow == FLOW_HARDWARE ? Flow::RtsCts : bFlow == FLOW_XONXOFF ? Flow::XonXoff : Flow::None).pszWords;
}

// A server's answers: each says the value in force, which may not be the one asked for. A value of 0
// (or one out of range) says nothing; a SET-CONTROL answer that is no flow value, or comes unasked,
// is taken for the wrong answer some servers give and passed over.
void onSubnegotiation(void* pContext, std::uint8_t bOption, const std::uint8_t* pb, std::size_t cb) {
  Conn& c = *static_cast<Conn*>(pContext);
  if (bOption != telnet::COM_PORT || cb < 2) return;
  const std::uint8_t v = pb[1];
  switch (pb[0]) {
    case SERVER + SET_BAUDRATE: {
      if (cb < 5) return;
      const std::uint32_t ul = (std::uint32_t{pb[1]} << 24) | (std::uint32_t{pb[2]} << 16) | (pb[3] << 8) | pb[4];
      if (ul == 0) return;
      c.line.ulBaud = ul;
      c.fChanged = true;
      if (c.ulBaudAsked != 0 && ul != c.ulBaudAsked) keptLocked(c, 1, std::to_string(ul) + " bit/s");
      return;
    }
    case SERVER + SET_DATASIZE:
      if (v < 5 || v > 8) return;
      c.line.cDataBits = v;
      c.fChanged = true;
      if (c.cDataAsked != 0 && v != c.cDataAsked) keptLocked(c, 2, std::to_string(v) + " data bits");
      return;
    case SERVER + SET_PARITY:
      if (v < 1 || v > 5) return;
      c.line.iParity = v - 1;
      c.fChanged = true;
      if (c.iParityAsked >= 0 && v - 1 != c.iParityAsked) keptLocked(c, 4, parityKept(v - 1));
      return;
    case SERVER + SET_STOPSIZE: {
      if (v < 1 || v > 3) return;
      const int iStop = v == 1 ? 0 : v == 2 ? 2 : 1;
      c.line.iStop = iStop;
      c.fChanged = true;
      if (c.iStopAsked >= 0 && iStop != c.iStopAsked) keptLocked(c, 8, stopBitsKept(iStop));
      return;
    }
    case SERVER + SET_CONTROL:
      if (v < FLOW_NONE || v > FLOW_HARDWARE || !c.fFlowAckDue) return;
      c.fFlowAckDue = false;
      if (v != c.iFlowSent) keptLocked(c, 16, flowKept(v));
      return;
    case SERVER + NOTIFY_LINESTATE:
      if (v & LS_OVERRUN) ++c.counters.overrun;
      if (v & LS_PARITY) ++c.counters.parity;
      // a break arrives as a framing error on a UART: it tells of the same broken frame
      if (v & (LS_FRAMING | LS_BREAK)) ++c.counters.frame;
      return;
    case SERVER + NOTIFY_MODEMSTATE: {
      if (cb != 2) return;  // one value byte, or it is not a state to show
      const int flModem = ((v & MS_CTS) ? MODEM_CTS : 0) | ((v & MS_DSR) ? MODEM_DSR : 0) |
                          ((v & MS_DCD) ? MODEM_DCD : 0) | ((v & MS_RI) ? MODEM_RI : 0);
      if (flModem != c.line.flModem) c.fChanged = true;
      c.line.flModem = flModem;
      return;
    }
    default:
      return;
  }
}

int netOpen(const char* path) {
  NetAddress address;
  if (!parseNetPath(path, &address)) return -EINVAL;
  const int fd = takeNetConnection(path);
  if (fd < 0) return fd;
  auto pConn = std::make_shared<Conn>(fd, address.fRfc2217);
  if (pConn->fRfc2217) {
    // the negotiation begins before the flusher starts: a flusher that found no request open yet took
    // the server for one that had answered, and never told of its silence
    {
      std::lock_guard<std::mutex> lock(pConn->lock);
      pConn->out = pConn->telnet.start();
      // line errors are told only when asked for
      comPortLocked(*pConn, SET_LINESTATE_MASK, LS_OVERRUN | LS_PARITY | LS_FRAMING | LS_BREAK);
      // every modem-state change, the change bits too: a server notifies only a non-zero state & mask,
      // so a mask of the states alone would never tell that the last input went off
      comPortLocked(*pConn, SET_MODEMSTATE_MASK, 0xFF);
    }
    int r = startFlusher(*pConn);
    if (r == 0) {
      std::lock_guard<std::mutex> lock(pConn->lock);
      r = sendLocked(*pConn);
    }
    if (r < 0) {
      stopFlusher(*pConn);
      ::close(fd);
      return r;
    }
  }
  std::lock_guard<std::mutex> lock(gLock);
  gConns[fd] = pConn;
  gpLatest = pConn;
  return fd;
}

long netRead(int fd, void* pv, std::size_t cb) {
  const auto pConn = find(fd);
  if (!pConn) return -EBADF;
  if (pConn->fRfc2217) {
    // read on once the flusher has sent it (the reader looks again after its pause), or once the
    // connection has failed, which the read then meets
    std::lock_guard<std::mutex> lock(pConn->lock);
    if (pConn->out.size() >= kOwedMax && sendNowLocked(*pConn) == 0 && pConn->out.size() >= kOwedMax) return -EAGAIN;
  }
  const ssize_t n = ::recv(fd, pv, cb, MSG_DONTWAIT);
  if (n < 0) return errno == EAGAIN || errno == EINTR ? -EAGAIN : lostOrErrno(errno);
  if (n == 0 || !pConn->fRfc2217) return n;
  Conn& c = *pConn;
  bool fTell = false;
  std::size_t cbData = 0;
  {
    std::lock_guard<std::mutex> lock(c.lock);
    cbData = c.telnet.filter(static_cast<std::uint8_t*>(pv), static_cast<std::size_t>(n));
    c.out += c.telnet.replies();
    c.telnet.replies().clear();
    if (c.telnet.agreed(telnet::COM_PORT)) {
      c.out += c.comPending;
      c.comPending.clear();
    } else if (c.telnet.refused(telnet::COM_PORT) && !c.line.fComPortRefused) {
      c.comPending.clear();
      c.line.fComPortRefused = true;
      c.fChanged = true;
    }
    if (c.line.fComPortUnanswered && c.telnet.answered(telnet::COM_PORT)) {
      c.line.fComPortUnanswered = false;  // a slow server, after all
      c.fChanged = true;
    }
    // a connection that failed under the answers still hands on what it brought: the next read meets
    // the failure
    const int r = sendLocked(c);
    if (r < 0 && cbData == 0) return r;
    fTell = c.fChanged;
    c.fChanged = false;
  }
  if (fTell) {
    if (auto pfn = gpfnNotice.load()) pfn();
  }
  // a read that brought only telnet commands brought nothing yet
  return cbData > 0 ? static_cast<long>(cbData) : -EAGAIN;
}

long netWrite(int fd, const void* pv, std::size_t cb) {
  const auto pConn = find(fd);
  if (!pConn) return -EBADF;
  if (!pConn->fRfc2217) {
    const ssize_t n = ::send(fd, pv, cb, MSG_NOSIGNAL | MSG_DONTWAIT);
    return n < 0 ? (errno == EAGAIN || errno == EINTR ? -EAGAIN : lostOrErrno(errno)) : n;
  }
  Conn& c = *pConn;
  std::lock_guard<std::mutex> lock(c.lock);
  int r = sendLocked(c);
  if (r < 0) return r;
  // the user's first bytes go after the open's settings, escaped as the answer on BINARY says (a NUL
  // after CR would reach ser2net's device): until then a write takes nothing, and its caller rechecks
  if (!c.fAnswered)
    c.fAnswered = (c.telnet.answered(telnet::COM_PORT) && c.telnet.answered(telnet::BINARY)) ||
                  std::chrono::steady_clock::now() - c.tpOpened >= kAnswerWait;
  if (!c.out.empty() || !c.fAnswered) return -EAGAIN;
  const std::size_t cbTake = std::min(cb, kWriteChunk);
  c.telnet.escape(static_cast<const std::uint8_t*>(pv), cbTake, &c.out);
  // the bytes are taken: what the socket does not take now, the flusher sends
  r = sendLocked(c);
  return r < 0 ? r : static_cast<long>(cbTake);
}

int netWait(int fd, int wakeFd, short events, int msTimeout) {
  pollfd afd[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
  const int n = ::poll(afd, 2, msTimeout);
  if (n < 0) return errno == EINTR ? 1 : -errno;
  if (n == 0) return 0;
  if (afd[1].revents != 0) return -ECANCELED;
  if (afd[0].revents & events) return 1;
  return -EIO;  // the connection has gone
}

// Runs body on an RFC 2217 connection under its lock and sends what it queued; raw TCP: rRaw.
template <typename Body>
int onComPort(int fd, int rRaw, Body body) {
  const auto pConn = find(fd);
  if (!pConn) return -EBADF;
  if (!pConn->fRfc2217) return rRaw;
  std::lock_guard<std::mutex> lock(pConn->lock);
  body(*pConn);
  return sendLocked(*pConn);
}

int netSetRate(int fd, std::uint32_t ulBaud) {
  if (ulBaud == 0) return -EINVAL;  // 0 asks the server for its rate, and a tty refuses it too
  return onComPort(fd, 0, [ulBaud](Conn& c) {
    c.ulBaudAsked = ulBaud;
    c.fRateSent = true;
    const std::uint8_t ab[4] = {static_cast<std::uint8_t>(ulBaud >> 24), static_cast<std::uint8_t>(ulBaud >> 16),
                                static_cast<std::uint8_t>(ulBaud >> 8), static_cast<std::uint8_t>(ulBaud)};
    comPortLocked(c, SET_BAUDRATE, ab, sizeof ab);
  });
}

int netSetLine(int fd, int cDataBits, int iParity, int iStop) {
  std::uint32_t flCflag = 0;
  const int r = lineFlags(cDataBits, iParity, iStop, &flCflag);  // what a tty refuses is refused here too
  if (r < 0) return r;
  return onComPort(fd, 0, [=](Conn& c) {
    c.cDataAsked = cDataBits;
    c.iParityAsked = iParity;
    c.iStopAsked = iStop;
    comPortLocked(c, SET_DATASIZE, static_cast<std::uint8_t>(cDataBits));
    comPortLocked(c, SET_PARITY, static_cast<std::uint8_t>(iParity + 1));
    comPortLocked(c, SET_STOPSIZE, static_cast<std::uint8_t>(iStop == 0 ? 1 : iStop == 1 ? 3 : 2));
  });
}

// Before the open's rate has gone, the control block's defaults are passed over: the open sets the
// flow control after the rate and the format, in the order RFC 2217 lists them.
int netSetControl(int fd, const Control& control) {
  return onComPort(fd, 0, [&control](Conn& c) {
    if (!c.fRateSent) return;
    const int iFlow = control.fCtsOut ? FLOW_HARDWARE : control.fXonOut || control.fXonIn ? FLOW_XONXOFF : FLOW_NONE;
    if (iFlow != c.iFlowSent) {
      comPortLocked(c, SET_CONTROL, static_cast<std::uint8_t>(iFlow));
      c.iFlowSent = iFlow;
      c.fFlowAckDue = true;
    }
    const int iDtr = control.fDtr ? DTR_ON : DTR_OFF;
    if (iDtr != c.iDtrSent) comPortLocked(c, SET_CONTROL, static_cast<std::uint8_t>(c.iDtrSent = iDtr));
    // under RTS/CTS the server drives RTS itself
    const int iRts = control.fRts ? RTS_ON : RTS_OFF;
    if (iFlow != FLOW_HARDWARE && iRts != c.iRtsSent) comPortLocked(c, SET_CONTROL, static_cast<std::uint8_t>(c.iRtsSent = iRts));
  });
}

// The inputs the server last notified; until it notifies, none is on (and the caller asks again).
// Raw TCP, and a server that refused COM-PORT-OPTION, tell of none.
int netModemLines(int fd) {
  const auto pConn = find(fd);
  if (!pConn) return -EBADF;
  if (!pConn->fRfc2217) return -ENOTTY;
  std::lock_guard<std::mutex> lock(pConn->lock);
  if (pConn->telnet.refused(telnet::COM_PORT)) return -ENOTTY;
  return std::max(pConn->line.flModem, 0);
}

// The server paces its device's output itself (RFC 2217 has no DSR flow control to ask it for), and a
// notified DSR comes late: nothing is held here.
int netDsrOn(int) { return -ENOTTY; }

int netCounters(int fd, Counters* pCounters) {
  const auto pConn = find(fd);
  if (!pConn) return -EBADF;
  if (!pConn->fRfc2217) return -ENOTTY;
  std::lock_guard<std::mutex> lock(pConn->lock);
  *pCounters = pConn->counters;
  return 0;
}

int netSetBreak(int fd, bool fOn) {
  return onComPort(fd, -ENOTTY, [fOn](Conn& c) { comPortLocked(c, SET_CONTROL, fOn ? BREAK_ON : BREAK_OFF); });
}

// Nothing is purged at the server: PURGE-DATA can go only once the server has agreed to the option,
// by when the line's first bytes after the open may be in its buffer, and they are the user's.
int netFlush(int, Queue) { return 0; }

int netClose(int fd) {
  std::shared_ptr<Conn> pConn;
  {
    std::lock_guard<std::mutex> lock(gLock);
    auto it = gConns.find(fd);
    if (it != gConns.end()) {
      pConn = it->second;
      gConns.erase(it);
    }
  }
  // the flusher sends on fd: it ends before fd can name another file
  if (pConn) stopFlusher(*pConn);
  return ::close(fd) == 0 ? 0 : -errno;
}

const DeviceOps kNet{netOpen,  netRead,     netWrite,    netWait,  netSetRate, netSetLine,   netSetControl,
                     netDsrOn, netCounters, netSetBreak, netFlush, netClose,   netModemLines};

}  // namespace

const DeviceOps& netDevice() { return kNet; }

NetLine netLine() {
  std::shared_ptr<Conn> pConn;
  {
    std::lock_guard<std::mutex> lock(gLock);
    pConn = gpLatest;
  }
  if (!pConn) return {};
  std::lock_guard<std::mutex> lock(pConn->lock);
  return pConn->line;
}

void setNetNotice(void (*pfnNotice)()) { gpfnNotice = pfnNotice; }

}  // namespace os::serial
