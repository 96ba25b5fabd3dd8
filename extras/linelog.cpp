// The log's hand-off (bounded, filled by the port reader) and its thread (opens, stamps and writes).
#include "extras/linelog.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "extras/logframe.h"
#include "os/dos/logfile.h"

namespace {

using Clock = std::chrono::system_clock;

// The part of the hand-off that, once filled, has the log's thread write at once instead of gathering
// on: a fast line then never meets a full hand-off while the disk keeps up.
constexpr std::size_t kHighWaterDivisor = 4;

std::mutex gLock;                 // guards everything down to gThread
std::condition_variable gWake;    // the log's thread waits here for bytes, a flush or the stop
std::condition_variable gEnded;   // LogStop waits here for the thread's end
std::vector<char> gPending;       // records handed off and not yet taken by the log's thread
std::size_t gcbHandOff = 0;
std::size_t gcbHighWater = 0;
std::chrono::milliseconds gGather{0};  // what the reader's bytes wait at most before they are written
bool gfIdle = false;              // the log's thread waits with nothing to write: a hand-off wakes it
bool gfWoken = false;             // a hand-off past the high-water mark woke the gathering thread
bool gfFlush = false;
bool gfStop = false;
bool gfEnded = false;
bool gfOpening = false;           // the log's thread opens (or is about to) a FIFO that has no reader
bool gfReleased = false;          // LogStop let that open go on: the thread writes nothing
int gFd = -1;                     // the log's thread sets it once open; LogStop closes it
std::thread gThread;
// fixed from LogStart to LogStop
std::string gstrFile;
bool gfTimestamps = false;
PFNLOGFAILED gpfnFailed = nullptr;
// read without the lock by the reader's quick test; set under it
std::atomic<bool> gfAccepting{false};
// logging has stopped for a failure: every byte from now on is counted, none is taken
std::atomic<bool> gfFailed{false};
std::atomic<std::uint64_t> gcbNotLogged{0};
// the one failure report
std::atomic<bool> gfReported{false};

// Logging stops for good: the bytes still waiting count as not logged, with those the caller counted.
// Under gLock.
std::uint64_t StopAcceptingLocked(std::uint64_t cbLost) {
  gfFailed = true;
  gfAccepting = false;
  cbLost += LogFrameBytes(gPending);
  gPending.clear();
  return gcbNotLogged += cbLost;
}

void ReportOnce(const std::string& strReason, std::uint64_t cbNotLogged) {
  if (gfReported.exchange(true) || gpfnFailed == nullptr) return;
  gpfnFailed(LOGFAILURE{gstrFile, strReason, cbNotLogged});
}

// The file, opened by LogStart or here, waiting for a FIFO's reader; -1 when there is none to write.
int OpenOnThread(std::unique_lock<std::mutex>& lock) {
  if (gFd >= 0) return gFd;
  lock.unlock();
  const int fd = os::openAppendWaiting(gstrFile.c_str());
  lock.lock();
  gfOpening = false;
  if (gfReleased) {
    // the process ends with no reader ever come: nothing goes into the pipe
    if (fd >= 0) os::closeFile(fd);
    return -1;
  }
  if (fd < 0) {
    const std::uint64_t cbLost = StopAcceptingLocked(0);
    lock.unlock();
    ReportOnce(os::errorText(-fd), cbLost);
    lock.lock();
    return -1;
  }
  gFd = fd;
  return fd;
}

void LogThread() {
  std::vector<char> batch;
  std::vector<char> out;
  std::vector<std::size_t> aStamps;
  LogComposer composer(gfTimestamps);
  batch.reserve(gcbHandOff);
  std::unique_lock<std::mutex> lock(gLock);
  const int fd = OpenOnThread(lock);
  bool fFailed = fd < 0;  // nothing more goes to the file
  for (;;) {
    gfIdle = true;
    gWake.wait(lock, [] { return !gPending.empty() || gfFlush || gfStop; });
    gfIdle = false;
    // one write for what comes within gGather, not one per read, unless the hand-off fills up
    if (!gfFlush && !gfStop)
      gWake.wait_for(lock, gGather, [] { return gfFlush || gfStop || gPending.size() >= gcbHighWater; });
    gfFlush = false;
    gfWoken = false;
    batch.swap(gPending);
    const bool fStop = gfStop;
    lock.unlock();
    if (fFailed) gcbNotLogged += LogFrameBytes(batch);  // what came before the stop was noticed
    if (!batch.empty() && !fFailed) {
      composer.compose(batch, &out, &aStamps);
      int err = 0;
      const std::size_t cbWritten = os::writeAll(fd, out.data(), out.size(), &err);
      if (err != 0) {
        fFailed = true;
        std::uint64_t cbLost = 0;
        {
          std::lock_guard<std::mutex> stop(gLock);
          cbLost = StopAcceptingLocked(LogReceivedFrom(out, aStamps, cbWritten));
        }
        ReportOnce(os::errorText(err), cbLost);
      }
    }
    batch.clear();
    lock.lock();
    if (fStop && gPending.empty()) break;
  }
  lock.unlock();
  if (!fFailed) os::syncFile(fd);  // an end of the process then loses nothing the file took
  lock.lock();
  gfEnded = true;
  gEnded.notify_all();
}

}  // namespace

std::string LogStart(const std::string& strFile, bool fTimestamps, PFNLOGFAILED pfnFailed, std::size_t cbHandOff,
                     int msGather) {
  os::ignoreBrokenPipe();  // a reader that leaves the log's pipe ends the log, not the program
  // a FIFO without a reader yet is opened on the log's thread, where waiting for one holds nothing up
  const int fd = os::openAppend(strFile.c_str());
  if (fd < 0 && !os::waitsForReader(fd)) return os::errorText(-fd);
  std::lock_guard<std::mutex> lock(gLock);
  gstrFile = strFile;
  gfTimestamps = fTimestamps;
  gFd = fd >= 0 ? fd : -1;
  gpfnFailed = pfnFailed;
  gcbHandOff = cbHandOff;
  gcbHighWater = cbHandOff / kHighWaterDivisor;
  gGather = std::chrono::milliseconds(msGather);
  gPending.clear();
  gPending.reserve(cbHandOff);
  gfIdle = gfWoken = gfFlush = gfStop = gfEnded = gfReleased = false;
  // set before the thread runs, so that a LogStop right after this never misses the open's wait
  gfOpening = fd < 0;
  gfReported = false;
  gfFailed = false;
  gcbNotLogged = 0;
  gfAccepting = true;
  gThread = std::thread(LogThread);
  return "";
}

void LogBytes(const char* pb, std::size_t cb) {
  if (cb == 0) return;
  if (!gfAccepting) {
    if (gfFailed) gcbNotLogged += cb;
    return;
  }
  const std::int64_t msArrival =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  std::uint64_t cbLost = 0;
  bool fNoReader = false;
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gfAccepting) {
      if (gfFailed) gcbNotLogged += cb;
      return;
    }
    if (gPending.size() + LogFrameSize(cb) <= gcbHandOff) {
      LogFrameAppend(&gPending, msArrival, pb, cb);
      // a thread waiting without a limit needs waking, and a gathering one once the hand-off is filling
      if (gfIdle) {
        gfIdle = false;
        gWake.notify_one();
      } else if (!gfWoken && gPending.size() >= gcbHighWater) {
        gfWoken = true;
        gWake.notify_one();
      }
      return;
    }
    // what waits is still written; nothing after it is taken
    gfFailed = true;
    gfAccepting = false;
    cbLost = gcbNotLogged += cb;
    fNoReader = gfOpening;
  }
  ReportOnce(fNoReader ? "nothing reads it" : "the disk did not keep up with the line", cbLost);
}

void LogFlush() {
  std::lock_guard<std::mutex> lock(gLock);
  gfFlush = true;
  gWake.notify_one();
}

std::uint64_t LogStop(int msWait) {
  std::unique_lock<std::mutex> lock(gLock);
  if (!gThread.joinable()) return 0;
  gfAccepting = false;
  gfStop = true;
  gWake.notify_one();
  int fdRelease = -1;
  if (gfOpening) {
    gfReleased = true;
    fdRelease = os::releaseWaitingOpen(gstrFile.c_str());
  }
  const bool fEnded = gEnded.wait_for(lock, std::chrono::milliseconds(msWait), [] { return gfEnded; });
  std::thread thread = std::move(gThread);
  std::uint64_t cbNotLogged = gcbNotLogged;
  if (!fEnded) cbNotLogged += LogFrameBytes(gPending);
  lock.unlock();
  if (!fEnded) {
    thread.detach();  // held by the disk: the process ends without it
  } else {
    thread.join();
    if (gFd >= 0) os::closeFile(gFd);
    gFd = -1;
  }
  if (fdRelease >= 0) os::closeFile(fdRelease);
  return cbNotLogged;
}

std::string LogCheck(const std::string& strFile) {
  const int err = os::checkAppendable(strFile.c_str());
  return err == 0 ? "" : os::errorText(err);
}
