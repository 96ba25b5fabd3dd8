/*
 * Opens a pseudo-terminal pair, links a name to the slave and moves bytes through the master, so
 * code that opens the name talks to the test.
 */
#include "ptyline.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace shelltest {

PtyLine::PtyLine(const char* name) {
  if (::openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
    master_ = -1;
    return;
  }
  ::unlink(name);
  if (::symlink(::ttyname(slave_), name) != 0) std::perror("symlink");
}

PtyLine::~PtyLine() {
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
}

std::string PtyLine::read(std::size_t cb, int ms) {
  std::string s;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (s.size() < cb) {
    // Counted from one fixed deadline, so bytes that trickle in cannot stretch the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{master_, POLLIN, 0};
    if (::poll(&pfd, 1, (int)left.count()) <= 0) break;
    char buf[256];
    // Takes whatever is waiting, so the result can exceed cb: with cb 5 and 8 bytes ready, all 8
    // return.
    ssize_t n = ::read(master_, buf, sizeof(buf));
    if (n <= 0) break;
    s.append(buf, (std::size_t)n);
  }
  return s;
}

void PtyLine::write(const std::string& bytes) {
  if (::write(master_, bytes.data(), bytes.size()) < 0) std::perror("write");
}

}  // namespace shelltest
