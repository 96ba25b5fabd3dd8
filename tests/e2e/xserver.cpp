// Xvfb picks a free display itself and writes its number to the descriptor given to -displayfd once
// it takes connections: no guessed display number, no race with another test's server.
#include "tests/e2e/xserver.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "tests/support/ptyline.h"

namespace e2e {

bool startXvfb(Child* pServer, const std::string& logPath, std::string* pDisplay, std::string* pWhy) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const Spawn spawn{{"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                    "", {}, logPath, fds[1]};
  const bool fStarted = pServer->start(spawn);
  ::close(fds[1]);
  const std::string number = fStarted ? support::readFd(fds[0], 16, 10000) : "";
  ::close(fds[0]);
  if (number.empty() || number.back() != '\n') {
    std::ifstream log(logPath);
    *pWhy = fStarted ? "no display within 10 s: " + std::string(std::istreambuf_iterator<char>(log), {})
                     : "Xvfb not found";
    return false;
  }
  *pDisplay = ":" + number.substr(0, number.size() - 1);
  return true;
}

}  // namespace e2e
