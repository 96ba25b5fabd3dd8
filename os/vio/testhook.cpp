// The test build's paint log: when LINKORA_PAINT_LOG names a file or FIFO, one line is appended per
// paint of the client, so that tests and benchmarks can read what was shown and when:
//   <CLOCK_MONOTONIC ns> <origin row> <origin column> <row 0>|<row 1>|...|<row 24>
// Each row is 80 characters; bytes outside 0x20-0x7E, and '\' and '|', are written as \xHH.
// Window thread only, like the view that calls it.
#include "os/vio/testhook.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace os::vio {
namespace {

constexpr int kUnopened = -1;
constexpr int kNoLog = -2;

// window thread only: the log's descriptor, or kUnopened before the first paint, or kNoLog
int gLogFd = kUnopened;

int logFd() {
  if (gLogFd != kUnopened) return gLogFd;
  const char* path = std::getenv("LINKORA_PAINT_LOG");
  gLogFd = kNoLog;
  if (path == nullptr || *path == '\0') return gLogFd;
  // a FIFO whose reader has gone must end the log, not the program
  std::signal(SIGPIPE, SIG_IGN);
  // a FIFO blocks here until its reader opens it, as a benchmark that reads it expects
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) gLogFd = fd;
  return gLogFd;
}

void appendCell(std::string& line, std::uint16_t ch) {
  if (ch > 0xFF) {  // a glyph beyond the code page, by its index
    line += "\\u" + std::to_string(ch) + ';';
    return;
  }
  if (ch >= 0x20 && ch <= 0x7E && ch != '\\' && ch != '|') {
    line += static_cast<char>(ch);
    return;
  }
  char hex[5];
  std::snprintf(hex, sizeof hex, "\\x%02X", ch);
  line += hex;
}

bool writeAll(int fd, const std::string& line) {
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t cb = ::write(fd, line.data() + done, line.size() - done);
    if (cb < 0 && errno == EINTR) continue;
    if (cb <= 0) return false;
    done += static_cast<std::size_t>(cb);
  }
  return true;
}

}  // namespace

void spacePainted(const Space& space) {
  const int fd = logFd();
  if (fd < 0) return;
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  std::string line = std::to_string(static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
  line += ' ' + std::to_string(space.originRow) + ' ' + std::to_string(space.originCol) + ' ';
  line.reserve(line.size() + kRows * (kCols + 1) + 1);
  for (int row = 0; row < kRows; ++row) {
    if (row > 0) line += '|';
    for (int col = 0; col < kCols; ++col) appendCell(line, space.cells[row][col].ch);
  }
  line += '\n';
  if (!writeAll(fd, line)) {
    ::close(fd);
    gLogFd = kNoLog;
  }
}

}  // namespace os::vio
