// Append-only files (open, write, close) and local time stamps.
#include "os/dos/logfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

int openAppend(const char* pszPath) {
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC;
  // a new file is made exclusively, so that only a file this call created has its mode set
  int fd = ::open(pszPath, flags | O_CREAT | O_EXCL, 0644);
  if (fd >= 0) {
    if (::fchmod(fd, 0644) != 0) {
      const int err = errno;
      ::close(fd);
      return -err;
    }
    return fd;
  }
  if (errno != EEXIST) return -errno;
  fd = ::open(pszPath, flags);
  return fd >= 0 ? fd : -errno;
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
