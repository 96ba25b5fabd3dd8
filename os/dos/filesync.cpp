// fsync of a stream's file and of a directory.
#include "os/dos/filesync.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace os {

USHORT syncFile(std::FILE* pf) {
  if (std::fflush(pf) != 0 || fsync(fileno(pf)) != 0) return ERROR_WRITE_FAULT;
  return NO_ERROR;
}

USHORT syncDirectoryOf(PCSZ pszPath) {
  const std::string path(pszPath);
  const std::string::size_type slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return ERROR_WRITE_FAULT;
  const int rc = fsync(fd);
  close(fd);
  return rc == 0 ? NO_ERROR : ERROR_WRITE_FAULT;
}

}  // namespace os
