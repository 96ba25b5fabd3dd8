// A real ser2net for the network port's tests: started on 127.0.0.1 with free ports, serving one
// pseudo-terminal the test holds both as raw TCP and as telnet with RFC 2217. Test thread only.
#pragma once

#include <sys/types.h>

#include <string>

namespace nettest {

// A TCP port on 127.0.0.1 that nothing listens on now.
int freePort();
// Waits up to msTimeout until something listens on 127.0.0.1:port.
bool listening(int port, int msTimeout);

class Ser2net {
 public:
  // Whether the ser2net program is installed; tests skip with a message when it is not.
  static bool installed();

  // Serves device (a pseudo-terminal's slave path); its configuration and log go into dir.
  explicit Ser2net(const std::string& device, const std::string& dir = ".");
  ~Ser2net();  // stops it
  Ser2net(const Ser2net&) = delete;
  Ser2net& operator=(const Ser2net&) = delete;

  // Starts it (again) on the same ports; false if it did not accept within a few seconds.
  bool start();
  // Ends it and waits until it has gone.
  void stop();

  pid_t pid() const { return pid_; }
  std::string rawPath() const { return "tcp://127.0.0.1:" + std::to_string(portRaw_); }
  std::string rfc2217Path() const { return "rfc2217://127.0.0.1:" + std::to_string(portRfc_); }

 private:
  std::string device_;
  std::string config_;
  std::string log_;
  int portRaw_;
  int portRfc_;
  pid_t pid_ = 0;
};

}  // namespace nettest
