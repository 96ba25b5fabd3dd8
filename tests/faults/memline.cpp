// The serial line in memory: a byte queue in each direction and an eventfd that is readable while the
// engine has bytes to read, so that the layer's waits (and their wake-up by DosClose) are real polls.
#include "memline.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

#include "os/serial/serialdev.h"

namespace memline {
namespace {

using os::serial::Control;
using os::serial::Counters;
using os::serial::DeviceOps;
using os::serial::Queue;
using Clock = std::chrono::steady_clock;

constexpr auto kSlowWritePace = std::chrono::seconds(1);

std::mutex gLock;  // guards everything below except the atomics
std::string gIn;   // fed and not yet read
std::vector<std::size_t> gacbRead;  // the largest size of each read in turn, cycled; empty: no limit
std::size_t giRead = 0;
std::string gOut;  // written by the engine
bool gfCtsOut = false;
bool gfDrained = false;
Clock::time_point gtNextWrite{};
Counters gCounters{};
int gfdData = -1;  // the open device's eventfd: readable while gIn holds bytes
std::atomic<Fault> gFault{Fault::None};
std::atomic<int> gmsWriteTimeout{-1};  // -1: writes wait as long as the engine asks
std::atomic<int> gcOpen{0};
std::atomic<long> gcReads{0}, gcWrites{0};

// Keeps the eventfd readable exactly while there is something to read (gLock held).
void signalLocked() {
  if (gfdData < 0) return;
  std::uint64_t u = 0;
  if (gIn.empty()) {
    [[maybe_unused]] ssize_t r = ::read(gfdData, &u, sizeof u);
  } else {
    u = 1;
    [[maybe_unused]] ssize_t r = ::write(gfdData, &u, sizeof u);
  }
}

bool gone() { return gFault == Fault::Vanished; }

int lineOpen(const char*) {
  int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return -errno;
  std::lock_guard<std::mutex> guard(gLock);
  gfdData = fd;
  signalLocked();
  ++gcOpen;
  return fd;
}

long lineRead(int, void* pv, std::size_t cb) {
  ++gcReads;
  switch (gFault.load()) {
    case Fault::Vanished: return -EIO;
    case Fault::ReadEof: return 0;
    case Fault::ReadNothing: return -EAGAIN;
    default: break;
  }
  std::lock_guard<std::mutex> guard(gLock);
  if (gIn.empty()) {
    gfDrained = true;
    signalLocked();  // the wake-up of setFault is used up
    return -EAGAIN;
  }
  std::size_t n = std::min(cb, gIn.size());
  if (!gacbRead.empty()) n = std::min(n, std::max<std::size_t>(gacbRead[giRead++ % gacbRead.size()], 1));
  std::memcpy(pv, gIn.data(), n);
  gIn.erase(0, n);
  signalLocked();
  return static_cast<long>(n);
}

long lineWrite(int, const void* pv, std::size_t cb) {
  ++gcWrites;
  if (gone()) return -EIO;
  std::lock_guard<std::mutex> guard(gLock);
  if (gFault == Fault::CtsHeld && gfCtsOut) return -EAGAIN;
  if (gFault == Fault::SlowWrite) {
    if (Clock::now() < gtNextWrite) return -EAGAIN;
    gtNextWrite = Clock::now() + kSlowWritePace;
    cb = std::min<std::size_t>(cb, 1);
  }
  gOut.append(static_cast<const char*>(pv), cb);
  return static_cast<long>(cb);
}

// How long a write must wait before the line takes a byte: 0 now, -1 never.
int msUntilWritable() {
  std::lock_guard<std::mutex> guard(gLock);
  if (gFault == Fault::CtsHeld && gfCtsOut) return -1;
  if (gFault != Fault::SlowWrite) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(gtNextWrite - Clock::now()).count();
  return static_cast<int>(std::max<long long>(ms, 0));
}

int lineWait(int fd, int wakeFd, short events, int msTimeout) {
  if (gone()) return -EIO;
  if (events == POLLIN && (gFault == Fault::ReadEof || gFault == Fault::ReadNothing)) return 1;
  pollfd afd[2] = {{wakeFd, POLLIN, 0}, {fd, 0, 0}};
  nfds_t cfd = 1;
  int msReady = -1;  // when the line turns writable by itself
  if (events == POLLIN) {
    afd[1].events = POLLIN;
    cfd = 2;
    std::lock_guard<std::mutex> guard(gLock);
    if (gIn.empty()) gfDrained = true;
  } else if (events == POLLOUT) {
    msReady = msUntilWritable();
    if (msReady == 0) return 1;
  }
  int ms = msTimeout;
  if (events == POLLOUT && gmsWriteTimeout >= 0 && (ms < 0 || gmsWriteTimeout < ms)) ms = gmsWriteTimeout;
  if (msReady >= 0 && (ms < 0 || msReady < ms)) ms = msReady;
  int n = ::poll(afd, cfd, ms);
  if (n < 0) return errno == EINTR ? 1 : -errno;
  if (afd[0].revents != 0) return -ECANCELED;
  if (n > 0) return 1;
  return ms == msReady ? 1 : 0;
}

int lineSetRate(int, std::uint32_t) { return gone() ? -EIO : 0; }
int lineSetLine(int, int, int, int) { return gone() ? -EIO : 0; }
int lineSetControl(int, const Control& control) {
  if (gone()) return -EIO;
  std::lock_guard<std::mutex> guard(gLock);
  gfCtsOut = control.fCtsOut;
  return 0;
}
int lineNoModem(int) { return gone() ? -EIO : -ENOTTY; }
int lineCounters(int, Counters* pCounters) {
  if (gone()) return -EIO;
  std::lock_guard<std::mutex> guard(gLock);
  if (gFault == Fault::LineErrors) {
    ++gCounters.parity;
    ++gCounters.frame;
  }
  *pCounters = gCounters;
  return 0;
}
int lineSetBreak(int, bool) { return gone() ? -EIO : 0; }
int lineFlush(int, Queue queue) {
  if (gone()) return -EIO;
  std::lock_guard<std::mutex> guard(gLock);
  // what was written has left already; unread input is dropped as a driver drops it
  if (queue == Queue::Input) {
    gIn.clear();
    signalLocked();
  }
  return 0;
}
int lineClose(int fd) {
  std::lock_guard<std::mutex> guard(gLock);
  if (fd == gfdData) gfdData = -1;
  --gcOpen;
  return ::close(fd) == 0 ? 0 : -errno;
}

const DeviceOps kLine{lineOpen,    lineRead,     lineWrite,    lineWait,  lineSetRate, lineSetLine,
                      lineSetControl, lineNoModem, lineCounters, lineSetBreak, lineFlush, lineClose};

}  // namespace

void install() {
  {
    std::lock_guard<std::mutex> guard(gLock);
    gIn.clear();
    gOut.clear();
    gacbRead.clear();
    giRead = 0;
    gfDrained = false;
    gCounters = Counters{};
    gtNextWrite = Clock::time_point{};
  }
  gFault = Fault::None;
  gmsWriteTimeout = -1;
  os::serial::setDevice(&kLine);
}

void uninstall() { os::serial::setDevice(nullptr); }

void setFault(Fault fault) {
  gFault = fault;
  // a read already waiting for data must meet the fault now, as it would meet a real device's
  std::lock_guard<std::mutex> guard(gLock);
  if (gfdData >= 0 && fault != Fault::None) {
    const std::uint64_t u = 1;
    [[maybe_unused]] ssize_t r = ::write(gfdData, &u, sizeof u);
  }
}

void setWriteTimeout(int ms) { gmsWriteTimeout = ms; }

void feed(std::string_view bytes) {
  std::lock_guard<std::mutex> guard(gLock);
  gIn.append(bytes);
  if (!bytes.empty()) gfDrained = false;
  signalLocked();
}

void setReadSizes(std::vector<std::size_t> acbRead) {
  std::lock_guard<std::mutex> guard(gLock);
  gacbRead = std::move(acbRead);
  giRead = 0;
}

std::string takeWritten() {
  std::lock_guard<std::mutex> guard(gLock);
  std::string s;
  s.swap(gOut);
  return s;
}

bool drained() {
  std::lock_guard<std::mutex> guard(gLock);
  return gfDrained && gIn.empty();
}

int openCount() { return gcOpen; }
long readCalls() { return gcReads; }
long writeCalls() { return gcWrites; }

}  // namespace memline
