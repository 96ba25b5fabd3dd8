// Replacing a file through a fresh temporary beside its real target, with fsync of file and directory.
#include "os/dos/filesync.h"

#include "os/dos/logfile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

constexpr int kMaxLinks = 40;    // the kernel's own limit on the links of one path
constexpr int kMaxTries = 100;   // fresh names tried before giving up (each taken one is a planted name)

// The directory part of a path, with its slash; empty for a name in the current directory.
std::string dirOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path) { return path.substr(dirOf(path).size()); }

// Follows path's chain of symbolic links to its end, a name that is no link (or names nothing yet).
// False when the chain cannot be read or is too long.
bool resolveTarget(std::string path, std::string* pTarget, struct stat* pst, bool* pfExists) {
  for (int i = 0; i <= kMaxLinks; ++i) {
    if (::lstat(path.c_str(), pst) != 0) {
      if (errno != ENOENT) return false;
      *pfExists = false;
      *pTarget = path;
      return true;
    }
    if (!S_ISLNK(pst->st_mode)) {
      *pfExists = true;
      *pTarget = path;
      return true;
    }
    char szLink[PATH_MAX];
    const ssize_t cch = ::readlink(path.c_str(), szLink, sizeof(szLink));
    if (cch <= 0 || cch == static_cast<ssize_t>(sizeof(szLink))) return false;
    const std::string link(szLink, static_cast<std::size_t>(cch));
    path = link[0] == '/' ? link : dirOf(path) + link;
  }
  return false;
}

// Creates a file under a fresh random name that nothing held before (O_EXCL: never through a link);
// its descriptor, or -1.
int createFresh(const std::string& prefix, std::string* pName) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int iTry = 0; iTry < kMaxTries; ++iTry) {
    unsigned char ab[6];
    if (::getrandom(ab, sizeof(ab), 0) != static_cast<ssize_t>(sizeof(ab))) return -1;
    std::string name = prefix;
    for (unsigned char b : ab) name += kChars[b % (sizeof(kChars) - 1)];
    // the umask applies as to any new file; an existing target's mode is copied afterwards
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *pName = name;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Writes the regular file at target over in place, for a folder that takes no new file beside it: not
// atomic, but what its user may do to it. 0, ERROR_ACCESS_DENIED or ERROR_WRITE_FAULT.
USHORT rewriteInPlace(const std::string& target, const void* pv, std::size_t cb) {
  // never blocked by, nor writing into, a FIFO or device put there since the target was looked at
  const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return ERROR_ACCESS_DENIED;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ERROR_ACCESS_DENIED;
  }
  int err = 0;
  bool fDone = writeAll(fd, pv, cb, &err) == cb && ::ftruncate(fd, static_cast<off_t>(cb)) == 0 && ::fsync(fd) == 0;
  fDone = ::close(fd) == 0 && fDone;
  return fDone ? NO_ERROR : ERROR_WRITE_FAULT;
}

// Makes the names in the directory of path durable.
void syncDirectoryOf(const std::string& path) {
  const std::string dir = dirOf(path);
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

USHORT replaceFile(PCSZ pszPath, const void* pv, std::size_t cb) {
  std::string target;
  struct stat st{};
  bool fExists = false;
  if (!resolveTarget(pszPath, &target, &st, &fExists)) return ERROR_ACCESS_DENIED;
  // a device, FIFO or directory at the end of the links is never replaced by a file
  if (fExists && !S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
  // a file its user may not write stays as it is, as an open for writing would leave it
  if (fExists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return ERROR_ACCESS_DENIED;

  std::string temp;
  const int fd = createFresh(dirOf(target) + baseOf(pszPath) + ".tmp", &temp);
  // a folder its user may not write still leaves the file they may write to them
  if (fd < 0 && errno == EACCES && fExists) return rewriteInPlace(target, pv, cb);
  if (fd < 0) return ERROR_ACCESS_DENIED;
  int err = 0;
  bool fDone = (!fExists || ::fchmod(fd, st.st_mode & 07777) == 0) &&
               writeAll(fd, pv, cb, &err) == cb && ::fsync(fd) == 0;
  // on the disk before it replaces the old file, so that a power cut leaves one or the other
  fDone = ::close(fd) == 0 && fDone;
  if (!fDone || ::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return ERROR_WRITE_FAULT;
  }
  // the contents are in place whatever the directory's sync does
  syncDirectoryOf(target);
  return NO_ERROR;
}

}  // namespace os
