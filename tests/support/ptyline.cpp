/*
 * Runs both ends of a pseudo-terminal, polling before each transfer. The constructor opens the
 * pair and links the slave under the given name; write and read then use the master, while
 * pendingInput, readSlave and slaveTermios look at the slave. writeAndWait joins the two sides by
 * writing at one and counting at the other.
 */
#include "tests/support/ptyline.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

namespace support {

std::string readFd(int fd, std::size_t cb, int msIdle) {
  std::string got;
  char ach[4096];
  while (got.size() < cb) {
    pollfd pfd{fd, POLLIN, 0};
    const int rc = ::poll(&pfd, 1, msIdle);
    if (rc < 0 && errno == EINTR) continue;
    // The timeout starts afresh on each pass, so it bounds the silence between pieces, not the
    // whole read.
    if (rc <= 0) break;
    const ssize_t n = ::read(fd, ach, std::min(sizeof ach, cb - got.size()));
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // End of file or a hung-up line ends the read; the bytes gathered so far are still returned.
    if (n <= 0) break;
    got.append(ach, static_cast<std::size_t>(n));
  }
  return got;
}

PtyLine::PtyLine(std::string link) : link_(std::move(link)) {
  char szSlave[PATH_MAX] = {};
  if (::openpty(&fdMaster_, &fdSlave_, szSlave, nullptr, nullptr) != 0) {
    fdMaster_ = fdSlave_ = -1;
    return;
  }
  ::fcntl(fdMaster_, F_SETFD, FD_CLOEXEC);
  ::fcntl(fdSlave_, F_SETFD, FD_CLOEXEC);
  slavePath_ = szSlave;
  ::unlink(link_.c_str());
  // symlink fails on a name that exists, so a link left by an earlier run has to go first.
  fOk_ = ::symlink(szSlave, link_.c_str()) == 0;
}

PtyLine::~PtyLine() {
  if (fOk_) ::unlink(link_.c_str());
  if (fdMaster_ >= 0) ::close(fdMaster_);
  if (fdSlave_ >= 0) ::close(fdSlave_);
}

_COM PtyLine::settings(USHORT fWrap) const {
  _COM com{};
  // copy adds no terminator; the zeroed struct and the byte held back supply it.
  link_.copy(com.szPort, sizeof com.szPort - 1);
  com.usBaud = 9600;
  com.bParity = 0;
  com.bData = 8;
  com.bStop = 20;
  com.fWrap = fWrap;
  return com;
}

termios PtyLine::slaveTermios() const {
  termios tio{};
  ::tcgetattr(fdSlave_, &tio);
  return tio;
}

int PtyLine::pendingInput() const {
  int cb = 0;
  return ::ioctl(fdSlave_, FIONREAD, &cb) == 0 ? cb : -1;
}

bool PtyLine::write(std::string_view bytes, int msIdle) const {
  while (!bytes.empty()) {
    pollfd pfd{fdMaster_, POLLOUT, 0};
    const int rc = ::poll(&pfd, 1, msIdle);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return false;
    const ssize_t n = ::write(fdMaster_, bytes.data(), bytes.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    // A write may take only part: 4 of 10 bytes taken leaves 6 for the next pass.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool PtyLine::writeAndWait(std::string_view bytes) const {
  // Bytes already unread count too: 3 waiting and 5 sent means waiting for 8.
  const int cbWanted = pendingInput() + static_cast<int>(bytes.size());
  if (!write(bytes)) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (pendingInput() < cbWanted && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return pendingInput() >= cbWanted;
}

std::string PtyLine::read(std::size_t cb, int msIdle) const { return readFd(fdMaster_, cb, msIdle); }

std::string PtyLine::readSlave(std::size_t cb, int msIdle) const { return readFd(fdSlave_, cb, msIdle); }

void PtyLine::closeMaster() {
  if (fdMaster_ >= 0) ::close(fdMaster_);
  // Keeps the destructor from closing this number again, when it may belong to another file.
  fdMaster_ = -1;
}

}  // namespace support
