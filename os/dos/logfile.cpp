// Append-only files (open, write, close) and local time stamps.
#include "os/dos/logfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {
constexpr int kAppend = O_WRONLY | O_APPEND | O_CLOEXEC;

// The open descriptor, its writes made blocking again, or -errno (fd closed).
int blocking(int fd) {
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0 && ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0) return fd;
  const int err = errno;
  ::close(fd);
  return -err;
}
}  // namespace

int openAppend(const char* pszPath) {
  // a new file is made exclusively, so that only a file this call created has its mode set
  int fd = ::open(pszPath, kAppend | O_NONBLOCK | O_CREAT | O_EXCL, 0644);
  if (fd >= 0) {
    if (::fchmod(fd, 0644) != 0) {
      const int err = errno;
      ::close(fd);
      return -err;
    }
    return blocking(fd);
  }
  if (errno != EEXIST) return -errno;
  // not waiting here: a FIFO without a reader says ENXIO at once
  fd = ::open(pszPath, kAppend | O_NONBLOCK);
  return fd >= 0 ? blocking(fd) : -errno;
}

bool waitsForReader(int rcOpen) { return rcOpen == -ENXIO; }

int openAppendWaiting(const char* pszPath) {
  for (;;) {
    const int fd = ::open(pszPath, kAppend);
    if (fd >= 0) return fd;
    if (errno != EINTR) return -errno;
  }
}

int releaseWaitingOpen(const char* pszPath) {
  struct stat st{};
  if (::stat(pszPath, &st) != 0) return -errno;
  if (!S_ISFIFO(st.st_mode)) return -EINVAL;
  const int fd = ::open(pszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  return fd >= 0 ? fd : -errno;
}

int checkAppendable(const char* pszPath) {
  struct stat st{};
  if (::stat(pszPath, &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return ::access(pszPath, W_OK) == 0 ? 0 : errno;
  }
  const int fd = openAppend(pszPath);
  if (fd < 0) return -fd;
  ::close(fd);
  return 0;
}

void ignoreBrokenPipe() {
  struct sigaction sa{};
  sa.sa_handler = SIG_IGN;
  ::sigemptyset(&sa.sa_mask);
  ::sigaction(SIGPIPE, &sa, nullptr);
}

int syncFile(int fd) {
  if (::fdatasync(fd) == 0) return 0;
  return errno == EINVAL || errno == EROFS ? 0 : errno;
}

std::size_t writeAll(int fd, const void* pv, std::size_t cb, int* pErr) {
  const auto* pb = static_cast<const char*>(pv);
  std::size_t cbDone = 0;
  *pErr = 0;
  while (cbDone < cb) {
    const ssize_t n = ::write(fd, pb + cbDone, cb - cbDone);
    if (n > 0) {
      cbDone += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      *pErr = n < 0 ? errno : EIO;  // a file that takes nothing and says no more
      break;
    }
  }
  return cbDone;
}

void closeFile(int fd) { ::close(fd); }

std::string errorText(int err) { return std::strerror(err); }

void formatLocalTime(std::int64_t msSinceEpoch, char* pch) {
  const std::time_t t = static_cast<std::time_t>(msSinceEpoch / 1000);
  std::tm tmLocal{};
  ::localtime_r(&t, &tmLocal);
  char sz[64];  // room for any year the clock gives
  std::snprintf(sz, sizeof sz, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", tmLocal.tm_year + 1900, tmLocal.tm_mon + 1,
                tmLocal.tm_mday, tmLocal.tm_hour, tmLocal.tm_min, tmLocal.tm_sec,
                static_cast<int>(msSinceEpoch % 1000));
  std::memcpy(pch, sz, kStampChars);
}

}  // namespace os
