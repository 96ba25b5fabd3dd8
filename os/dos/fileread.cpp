// A regular file opened without blocking, its kind checked on the descriptor itself.
#include "os/dos/fileread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

std::FILE* openRegularFile(PCSZ pszPath) {
  struct stat st{};
  // a device is not even opened: opening a serial port raises its modem lines
  if (::stat(pszPath, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  // without O_NONBLOCK, a FIFO put under the name since the look above would wait for a writer
  const int fd = ::open(pszPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // what counts is what was opened; reads then behave as usual
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* pf = ::fdopen(fd, "r");
  if (pf == nullptr) ::close(fd);
  return pf;
}

}  // namespace os
