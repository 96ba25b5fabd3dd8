// Records in the log's hand-off, and the file's text made from them.
#include "extras/logframe.h"

#include <algorithm>
#include <cstring>

#include "os/dos/logfile.h"

namespace {

// Each read is handed off as this header and then its bytes.
struct Record {
  std::int64_t msArrival;
  std::uint32_t cb;
};

// Copied out rather than read in place: records follow one another without padding, so after a
// read of odd length the next header may be misaligned. off must be the start of a record.
Record HeaderAt(const std::vector<char>& batch, std::size_t off) {
  Record rec;
  std::memcpy(&rec, batch.data() + off, sizeof rec);
  return rec;
}

}  // namespace

// Must match what LogFrameAppend adds: LogBytes tests it against the hand-off's limit before
// appending, so the reserved vector does not grow under the lock.
std::size_t LogFrameSize(std::size_t cb) { return sizeof(Record) + cb; }

void LogFrameAppend(std::vector<char>* pBatch, std::int64_t msArrival, const char* pb, std::size_t cb) {
  const Record rec{msArrival, static_cast<std::uint32_t>(cb)};
  const char* pRec = reinterpret_cast<const char*>(&rec);
  pBatch->insert(pBatch->end(), pRec, pRec + sizeof rec);
  pBatch->insert(pBatch->end(), pb, pb + cb);
}

// Counts received bytes only, without the headers, by stepping from record to record.
std::uint64_t LogFrameBytes(const std::vector<char>& batch) {
  std::uint64_t cb = 0;
  for (std::size_t off = 0; off < batch.size();) {
    const Record rec = HeaderAt(batch, off);
    cb += rec.cb;
    off += sizeof rec + rec.cb;
  }
  return cb;
}

void LogComposer::compose(const std::vector<char>& batch, std::vector<char>* pOut, std::vector<std::size_t>* paStamps) {
  pOut->clear();
  paStamps->clear();
  for (std::size_t off = 0; off < batch.size();) {
    const Record rec = HeaderAt(batch, off);
    const char* pb = batch.data() + off + sizeof rec;
    const char* const pbEnd = pb + rec.cb;
    off += sizeof rec + rec.cb;
    // With no stamps, aStamps stays empty and LogReceivedFrom counts every byte of out as
    // received.
    if (!fTimestamps_) {
      pOut->insert(pOut->end(), pb, pbEnd);
      continue;
    }
    char achStamp[os::kStampChars + 1];
    bool fStamped = false;  // one clock conversion per read
    while (pb < pbEnd) {
      if (fLineStart_) {
        if (!fStamped) {
          os::formatLocalTime(rec.msArrival, achStamp);
          achStamp[os::kStampChars] = ' ';
          fStamped = true;
        }
        paStamps->push_back(pOut->size());
        pOut->insert(pOut->end(), achStamp, achStamp + sizeof achStamp);
      }
      // the rest of the line, with its line feed when the read holds it
      const void* pvFeed = std::memchr(pb, '\n', static_cast<std::size_t>(pbEnd - pb));
      const char* pbLineEnd = pvFeed ? static_cast<const char*>(pvFeed) + 1 : pbEnd;
      pOut->insert(pOut->end(), pb, pbLineEnd);
      // Kept between reads and batches, so a line split over two reads gets one stamp: from a line
      // start, "ab\ncd" then "ef\n" is stamped before "ab" and "cd", not before "ef".
      fLineStart_ = pvFeed != nullptr;
      pb = pbLineEnd;
    }
  }
}

std::uint64_t LogReceivedFrom(const std::vector<char>& out, const std::vector<std::size_t>& aStamps,
                              std::size_t cbFrom) {
  std::uint64_t cb = out.size() - cbFrom;
  const std::size_t cchStamp = os::kStampChars + 1;
  for (std::size_t off : aStamps) {
    const std::size_t offEnd = off + cchStamp;
    // Takes off only the part of a stamp at or past cbFrom. If cchStamp were 24, a stamp at 0 in
    // 34 bytes cut at 20 gives 14 - 4 = 10.
    if (offEnd > cbFrom) cb -= offEnd - std::max(off, cbFrom);
  }
  return cb;
}
