// ser2net for the tests: a YAML configuration, a child process, a wait until it accepts.
#include "ser2net.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <fstream>
#include <thread>

extern char** environ;

namespace nettest {

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

}  // namespace

int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = loopback(0);
  socklen_t cb = sizeof sa;
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &cb);
  ::close(fd);
  return ntohs(sa.sin_port);
}

bool listening(int port, int msTimeout) {
  // a connect to see would make ser2net open the device, and the next connection could find it busy
  char szLocal[32];
  std::snprintf(szLocal, sizeof szLocal, "0100007F:%04X", port);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(msTimeout);
  do {
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    while (std::getline(tcp, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      if (local == szLocal && state == "0A") return true;  // 0A: LISTEN
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

bool Ser2net::installed() { return ::access("/usr/sbin/ser2net", X_OK) == 0; }

Ser2net::Ser2net(const std::string& device, const std::string& dir)
    : device_(device), config_(dir + "/ser2net.yaml"), log_(dir + "/ser2net.log"), portRaw_(freePort()), portRfc_(freePort()) {
  std::ofstream yaml(config_);
  yaml << "%YAML 1.1\n---\n";
  // "local": a pseudo-terminal has no modem lines to wait for; kickolduser: a test's reconnect need not
  // wait for ser2net to notice the old connection went
  for (const auto& [port, accepter] : {std::pair{portRaw_, std::string("tcp")}, {portRfc_, "telnet(rfc2217),tcp"}}) {
    yaml << "connection: &p" << port << "\n"
         << "  accepter: " << accepter << ",127.0.0.1," << port << "\n"
         << "  connector: serialdev," << device_ << ",9600n81,local\n"
         << "  options:\n    kickolduser: true\n";
  }
}

Ser2net::~Ser2net() { stop(); }

bool Ser2net::start() {
  stop();
  const char* const argv[] = {"ser2net", "-n", "-d", "-c", config_.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int r = ::posix_spawn(&pid_, "/usr/sbin/ser2net", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) {
    pid_ = 0;
    return false;
  }
  return listening(portRaw_, 5000) && listening(portRfc_, 5000);
}

void Ser2net::stop() {
  if (pid_ == 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = 0;
}

}  // namespace nettest
