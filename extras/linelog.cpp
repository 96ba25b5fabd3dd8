// The log's hand-off (bounded, filled by the port reader) and its thread (stamps and writes).
#include "extras/linelog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "os/dos/logfile.h"

namespace {

using Clock = std::chrono::system_clock;

// What the reader's bytes wait at most before the log's thread writes them.
constexpr auto kGather = std::chrono::milliseconds(50);

// Each read is handed off as this header and then its bytes.
struct Record {
  std::int64_t msArrival;
  std::uint32_t cb;
};

std::mutex gLock;                 // guards everything down to gThread
std::condition_variable gWake;    // the log's thread waits here for bytes, a flush or the stop
std::condition_variable gEnded;   // LogStop waits here for the thread's end
std::vector<char> gPending;       // records handed off and not yet taken by the log's thread
std::size_t gcbHandOff = 0;
bool gfIdle = false;              // the log's thread waits with nothing to write: a hand-off wakes it
bool gfFlush = false;
bool gfStop = false;
bool gfEnded = false;
std::thread gThread;
// fixed from LogStart to LogStop
std::string gstrFile;
bool gfTimestamps = false;
int gFd = -1;
PFNLOGFAILED gpfnFailed = nullptr;
// read without the lock by the reader's quick test; set under it
std::atomic<bool> gfAccepting{false};
// the one failure report
std::atomic<bool> gfReported{false};
// the log's thread only: the next byte begins a line
bool gfLineStart = true;

void ReportOnce(const std::string& strReason, std::uint64_t cbNotLogged) {
  if (gfReported.exchange(true) || gpfnFailed == nullptr) return;
  gpfnFailed(LOGFAILURE{gstrFile, strReason, cbNotLogged});
}

// Received bytes in out from offset cbFrom on, not counting the stamps that start at aStamps.
std::uint64_t ReceivedFrom(const std::vector<char>& out, const std::vector<std::size_t>& aStamps,
                           std::size_t cbFrom) {
  std::uint64_t cb = out.size() - cbFrom;
  const std::size_t cchStamp = os::kStampChars + 1;
  for (std::size_t off : aStamps) {
    const std::size_t offEnd = off + cchStamp;
    if (offEnd > cbFrom) cb -= offEnd - std::max(off, cbFrom);
  }
  return cb;
}

// Builds the file's text from a batch of records; aStamps gets the offset of every stamp.
void Compose(const std::vector<char>& batch, std::vector<char>* pOut, std::vector<std::size_t>* paStamps) {
  pOut->clear();
  paStamps->clear();
  for (std::size_t off = 0; off < batch.size();) {
    Record rec;
    std::memcpy(&rec, batch.data() + off, sizeof rec);
    const char* pb = batch.data() + off + sizeof rec;
    off += sizeof rec + rec.cb;
    if (!gfTimestamps) {
      pOut->insert(pOut->end(), pb, pb + rec.cb);
      continue;
    }
    char achStamp[os::kStampChars + 1];
    bool fStamped = false;  // one clock conversion per read
    for (std::uint32_t i = 0; i < rec.cb; ++i) {
      if (gfLineStart) {
        if (!fStamped) {
          os::formatLocalTime(rec.msArrival, achStamp);
          achStamp[os::kStampChars] = ' ';
          fStamped = true;
        }
        paStamps->push_back(pOut->size());
        pOut->insert(pOut->end(), achStamp, achStamp + sizeof achStamp);
        gfLineStart = false;
      }
      pOut->push_back(pb[i]);
      if (pb[i] == '\n') gfLineStart = true;
    }
  }
}

void LogThread() {
  std::vector<char> batch;
  std::vector<char> out;
  std::vector<std::size_t> aStamps;
  bool fFailed = false;  // a write failed: nothing more goes to the file
  batch.reserve(gcbHandOff);
  std::unique_lock<std::mutex> lock(gLock);
  for (;;) {
    gfIdle = true;
    gWake.wait(lock, [] { return !gPending.empty() || gfFlush || gfStop; });
    gfIdle = false;
    // one write for what comes within kGather, not one per read
    if (!gfFlush && !gfStop) gWake.wait_for(lock, kGather, [] { return gfFlush || gfStop; });
    gfFlush = false;
    batch.swap(gPending);
    const bool fStop = gfStop;
    lock.unlock();
    if (!batch.empty() && !fFailed) {
      Compose(batch, &out, &aStamps);
      int err = 0;
      const std::size_t cbWritten = os::writeAll(gFd, out.data(), out.size(), &err);
      if (err != 0) {
        fFailed = true;
        std::uint64_t cbLost = ReceivedFrom(out, aStamps, cbWritten);
        {
          std::lock_guard<std::mutex> stop(gLock);
          gfAccepting = false;
          for (std::size_t off = 0; off < gPending.size();) {
            Record rec;
            std::memcpy(&rec, gPending.data() + off, sizeof rec);
            cbLost += rec.cb;
            off += sizeof rec + rec.cb;
          }
          gPending.clear();
        }
        ReportOnce(os::errorText(err), cbLost);
      }
    }
    batch.clear();
    lock.lock();
    if (fStop && gPending.empty()) break;
  }
  gfEnded = true;
  gEnded.notify_all();
}

}  // namespace

std::string LogStart(const std::string& strFile, bool fTimestamps, PFNLOGFAILED pfnFailed, std::size_t cbHandOff) {
  const int fd = os::openAppend(strFile.c_str());
  if (fd < 0) return os::errorText(-fd);
  std::lock_guard<std::mutex> lock(gLock);
  gstrFile = strFile;
  gfTimestamps = fTimestamps;
  gFd = fd;
  gpfnFailed = pfnFailed;
  gcbHandOff = cbHandOff;
  gPending.clear();
  gPending.reserve(cbHandOff);
  gfIdle = gfFlush = gfStop = gfEnded = false;
  gfLineStart = true;
  gfReported = false;
  gfAccepting = true;
  gThread = std::thread(LogThread);
  return "";
}

void LogBytes(const char* pb, std::size_t cb) {
  if (cb == 0 || !gfAccepting) return;
  const Record rec{std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count(),
                   static_cast<std::uint32_t>(cb)};
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gfAccepting) return;
    if (gPending.size() + sizeof rec + cb <= gcbHandOff) {
      const char* pRec = reinterpret_cast<const char*>(&rec);
      gPending.insert(gPending.end(), pRec, pRec + sizeof rec);
      gPending.insert(gPending.end(), pb, pb + cb);
      // only a thread that waits without a limit needs waking: at most once per write it makes
      if (gfIdle) {
        gfIdle = false;
        gWake.notify_one();
      }
      return;
    }
    // what waits is still written; nothing after it is taken
    gfAccepting = false;
  }
  ReportOnce("the disk did not keep up with the line", cb);
}

void LogFlush() {
  std::lock_guard<std::mutex> lock(gLock);
  gfFlush = true;
  gWake.notify_one();
}

void LogStop(int msWait) {
  std::unique_lock<std::mutex> lock(gLock);
  if (!gThread.joinable()) return;
  gfAccepting = false;
  gfStop = true;
  gWake.notify_one();
  const bool fEnded = gEnded.wait_for(lock, std::chrono::milliseconds(msWait), [] { return gfEnded; });
  std::thread thread = std::move(gThread);
  lock.unlock();
  if (!fEnded) {
    thread.detach();  // held by the disk: the process ends without it
    return;
  }
  thread.join();
  os::closeFile(gFd);
  gFd = -1;
}
