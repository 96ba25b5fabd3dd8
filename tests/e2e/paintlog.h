// The paint log of linkora_testbuild (os/vio/testhook.cpp), read as it grows: one painted screen a line.
#pragma once

#include <array>
#include <functional>
#include <string>

namespace e2e {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Paint {
  long long ns = 0;  // CLOCK_MONOTONIC
  int originRow = 0;
  int originCol = 0;
  std::array<std::string, kRows> rows;  // 80 bytes each, as the cells hold them
};

// One line of the log, without its line end; false if it is not a whole, well-formed paint.
bool parsePaint(const std::string& line, Paint* pPaint);
// The row's text without the blanks (spaces or NULs) at its end.
std::string trimmed(const std::string& row);
// The first row whose text, trimmed, is `text`; -1 if none.
int rowOf(const Paint& paint, const std::string& text);
// The screen as text, one row a line, for failure messages.
std::string show(const Paint& paint);

class PaintLog {
 public:
  explicit PaintLog(std::string path);  // the file need not exist yet
  ~PaintLog();
  PaintLog(const PaintLog&) = delete;
  PaintLog& operator=(const PaintLog&) = delete;

  // Waits up to ms for a paint for which `match` holds: the newest one read so far, or one that
  // arrives meanwhile. Each paint read becomes last().
  bool waitFor(const std::function<bool(const Paint&)>& match, int ms);
  const Paint& last() const { return last_; }
  int count() const { return count_; }

 private:
  // Reads what was appended; calls match on each new paint and stops at the first that holds.
  bool readNew(const std::function<bool(const Paint&)>& match);

  std::string path_;
  int fd_ = -1;
  int inotify_ = -1;
  std::string partial_;  // a line not yet ended
  Paint last_;
  int count_ = 0;
};

}  // namespace e2e
