// The log's record framing: each read handed off as a record (arrival time, length, bytes), and the
// file's text composed from a batch of records, each line optionally led by its first byte's stamp.
// Owned by linelog; the port reader frames into the hand-off, the log's thread composes; a
// LogComposer belongs to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends one read of cb bytes (cb > 0), arrived at msArrival, to a batch as a record.
void LogFrameAppend(std::vector<char>* pBatch, std::int64_t msArrival, const char* pb, std::size_t cb);
// The size of the record LogFrameAppend makes of cb bytes.
std::size_t LogFrameSize(std::size_t cb);
// The received bytes in a batch of records.
std::uint64_t LogFrameBytes(const std::vector<char>& batch);

// Turns batches into the file's text; whether a line is open carries over from one batch to the next.
class LogComposer {
 public:
  explicit LogComposer(bool fTimestamps) : fTimestamps_(fTimestamps) {}
  // The text of a batch in *pOut (replaced), and in *paStamps the offset of every stamp in it.
  void compose(const std::vector<char>& batch, std::vector<char>* pOut, std::vector<std::size_t>* paStamps);

 private:
  bool fTimestamps_;
  bool fLineStart_ = true;  // the next byte begins a line
};

// The received bytes in out from offset cbFrom on, not counting the stamps that start at aStamps.
std::uint64_t LogReceivedFrom(const std::vector<char>& out, const std::vector<std::size_t>& aStamps,
                              std::size_t cbFrom);
