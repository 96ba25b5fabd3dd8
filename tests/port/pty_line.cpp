/*
 * Gives each port test a pseudo-terminal: the port opens the slave end, and the test plays the far
 * end on the master. SetUp opens the pair, moves into a fresh directory and links the slave there
 * as "tty0", a relative name that works only from that directory. TearDown closes the port first,
 * then takes the rest down.
 */
#include "pty_line.h"

#include <dirent.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "os/serial/serialdev.h"
#include "port/comport.h"

void PtyLine::SetUp() {
  char szSlave[PATH_MAX] = {};
  ASSERT_EQ(::openpty(&fdMaster, &fdSlave, szSlave, nullptr, nullptr), 0) << std::strerror(errno);
  slavePath = szSlave;
  char szDir[] = "/tmp/linkora-port-XXXXXX";
  ASSERT_NE(::mkdtemp(szDir), nullptr);
  dir = szDir;
  char szOld[PATH_MAX] = {};
  ASSERT_NE(::getcwd(szOld, sizeof szOld), nullptr);
  oldDir = szOld;
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  ASSERT_EQ(::symlink(slavePath.c_str(), "tty0"), 0);
}

void PtyLine::TearDown() {
  ComClose();  // whatever the test left open
  os::serial::setDevice(nullptr);
  if (fdMaster >= 0) ::close(fdMaster);
  if (fdSlave >= 0) ::close(fdSlave);
  // TearDown runs even when an assertion stops SetUp, so each step checks what was really set up;
  // oldDir is empty if the directory was never left.
  if (!oldDir.empty()) {
    EXPECT_EQ(::chdir(oldDir.c_str()), 0);
  }
  // rmdir needs an empty directory, so the entries go first; unlink removes the "tty0" link, not
  // the terminal behind it.
  if (DIR* pDir = ::opendir(dir.c_str())) {
    while (dirent* pEntry = ::readdir(pDir))
      if (std::strcmp(pEntry->d_name, ".") != 0 && std::strcmp(pEntry->d_name, "..") != 0)
        ::unlink((dir + "/" + pEntry->d_name).c_str());
    ::closedir(pDir);
    ::rmdir(dir.c_str());
  }
}

_COM PtyLine::settings(USHORT fSoftware, USHORT fHardware) {
  return _COM{"tty0", 9600, 2, 7, 20, 1, fSoftware, fHardware};
}

termios PtyLine::slaveTermios() const {
  termios tio{};
  EXPECT_EQ(::tcgetattr(fdSlave, &tio), 0);
  return tio;
}

// Counts what the slave still holds; bytes the port has already taken into its own buffer are not
// included.
int PtyLine::pendingInput() const {
  int cb = 0;
  EXPECT_EQ(::ioctl(fdSlave, FIONREAD, &cb), 0);
  return cb;
}

void PtyLine::sendFromFarEnd(const std::string& bytes) const {
  const int cbBefore = pendingInput();
  ASSERT_EQ(::write(fdMaster, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // the pty hands bytes over from a kernel worker: wait (boundedly) until the port holds them
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // The target is relative: with 3 bytes pending and 5 sent, it waits for 8, so nothing may read
  // the port meanwhile.
  while (pendingInput() < cbBefore + static_cast<int>(bytes.size()) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_GE(pendingInput(), cbBefore + static_cast<int>(bytes.size()));
}

std::string PtyLine::receiveAtFarEnd(std::size_t cb, int msTimeout) const {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(msTimeout);
  while (got.size() < cb) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd pfd{fdMaster, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
    char ach[256];
    // Never takes more than was asked for: with cb 300, the first read is limited to 256 and the
    // next, after a full one, to 44.
    const ssize_t n = ::read(fdMaster, ach, std::min(sizeof ach, cb - got.size()));
    if (n <= 0) break;
    got.append(ach, static_cast<std::size_t>(n));
  }
  return got;
}

// The total includes "." and ".." and the descriptor opendir itself uses, so only differences
// between two calls mean anything.
int openDescriptors() {
  int c = 0;
  if (DIR* pDir = ::opendir("/proc/self/fd")) {
    while (::readdir(pDir) != nullptr) ++c;
    ::closedir(pDir);
  }
  return c;
}
