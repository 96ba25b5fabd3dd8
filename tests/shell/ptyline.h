// A pseudo-terminal as the serial line: the test holds the master, the port opens a link to the slave.
#pragma once

#include <string>

namespace shelltest {

class PtyLine {
 public:
  // Makes the link `name` (in the current directory) point at the slave.
  explicit PtyLine(const char* name);
  ~PtyLine();
  bool ok() const { return master_ >= 0; }
  // Bytes that arrive at the master within ms, stopping once cb have come.
  std::string read(std::size_t cb, int ms);
  void write(const std::string& bytes);

 private:
  int master_ = -1;
  int slave_ = -1;
};

}  // namespace shelltest
