// Reads the paint log as the program appends to it, woken by inotify rather than by polling.
#include "tests/e2e/paintlog.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace e2e {
namespace {

// Turns a growing log file into parsed screens and lets a caller wait until one satisfies a
// predicate. waitFor tries the last paint, then alternates readNew with a poll on inotify until a
// deadline. readNew cuts the appended bytes into lines for parsePaint, which has decodeRow undo
// the escapes row by row. The file offset, the unfinished line and the last paint persist between
// calls.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One row of 80 cells: plain bytes, or \xHH for the ones the log escapes.
bool decodeRow(const std::string& text, std::string* pRow) {
  pRow->clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      *pRow += text[i];
      continue;
    }
    // An escape takes four characters, its last digit at i + 3: with 81 characters and the
    // backslash at 78, 81 >= 81 refuses it.
    if (i + 3 >= text.size() || text[i + 1] != 'x') return false;
    const int hi = hexDigit(text[i + 2]);
    const int lo = hexDigit(text[i + 3]);
    if (hi < 0 || lo < 0) return false;
    *pRow += static_cast<char>(hi * 16 + lo);
    i += 3;
  }
  return pRow->size() == static_cast<std::size_t>(kCols);
}

}  // namespace

bool parsePaint(const std::string& line, Paint* pPaint) {
  std::istringstream in(line);
  Paint paint;
  std::string cells;
  if (!(in >> paint.ns >> paint.originRow >> paint.originCol)) return false;
  // Takes just one separating space, because further spaces are already cells of the first row.
  if (in.get() != ' ' || !std::getline(in, cells)) return false;
  std::size_t start = 0;
  for (int row = 0; row < kRows; ++row) {
    const std::size_t bar = cells.find('|', start);
    const bool fLast = row == kRows - 1;
    // Only the last row may lack a bar: with 24 rows it is missing too early, with 26 one is left
    // over.
    if (fLast != (bar == std::string::npos)) return false;
    const std::size_t end = fLast ? cells.size() : bar;
    if (!decodeRow(cells.substr(start, end - start), &paint.rows[row])) return false;
    start = end + 1;
  }
  *pPaint = paint;
  return true;
}

std::string trimmed(const std::string& row) {
  std::size_t end = row.size();
  while (end > 0 && (row[end - 1] == ' ' || row[end - 1] == '\0')) --end;
  return row.substr(0, end);
}

int rowOf(const Paint& paint, const std::string& text) {
  for (int row = 0; row < kRows; ++row)
    if (trimmed(paint.rows[row]) == text) return row;
  return -1;
}

std::string show(const Paint& paint) {
  std::string text;
  for (const std::string& row : paint.rows) text += "|" + trimmed(row) + "\n";
  return text;
}

PaintLog::PaintLog(std::string path) : path_(std::move(path)) {
  // Non-blocking, so that the loop in waitFor that drains events ends once the queue is empty.
  inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // The directory is watched because a watch needs an existing path, and the log may come later.
  const std::string dir = path_.substr(0, path_.rfind('/') == std::string::npos ? 0 : path_.rfind('/'));
  ::inotify_add_watch(inotify_, dir.empty() ? "." : dir.c_str(), IN_CREATE | IN_MODIFY);
}

PaintLog::~PaintLog() {
  if (fd_ >= 0) ::close(fd_);
  if (inotify_ >= 0) ::close(inotify_);
}

bool PaintLog::readNew(const std::function<bool(const Paint&)>& match) {
  if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return false;
  char buf[65536];
  for (;;) {
    const ssize_t cb = ::read(fd_, buf, sizeof buf);
    if (cb <= 0) return false;
    partial_.append(buf, static_cast<std::size_t>(cb));
    std::size_t start = 0;
    for (std::size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1) {
      Paint paint;
      if (!parsePaint(partial_.substr(start, nl - start), &paint)) continue;
      last_ = paint;
      ++count_;
      if (match(last_)) {
        partial_.erase(0, nl + 1);
        return true;
      }
    }
    // Keeps the unfinished tail for the next read to complete.
    partial_.erase(0, start);
  }
}

bool PaintLog::waitFor(const std::function<bool(const Paint&)>& match, int ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  if (count_ > 0 && match(last_)) return true;
  for (;;) {
    // Reads before it polls; the watch dates from the constructor, so an append after this read
    // still wakes the poll.
    if (readNew(match)) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd pfd{inotify_, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left)) > 0) {
      char events[4096];
      // Drained before the next read, so an append in between is either read then or raises a new
      // event.
      while (::read(inotify_, events, sizeof events) > 0) {
      }
    }
  }
}

}  // namespace e2e
