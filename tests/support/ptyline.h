// A pseudo-terminal pair as the serial line of a test or benchmark: the port opens the slave through a
// link named like a port; the test holds the master (the far end) and keeps the slave open too, so that
// the line outlives a Close Port and its settings can be read back. Every wait is bounded. One thread.
//
// Use:  support::ScratchDir dir;              // first: a fresh current directory, removed at the end
//       support::PtyLine line{"pty0"};        // then the line, linked there as port name pty0
//       ComInit(line.settings()) / ThdInitialize(hwnd, line.settings());  // 9600 8N1 on pty0
//       line.write("bytes") / line.writeAndWait("bytes");   // the far end sends
//       line.read(cb, msIdle), line.slaveTermios();         // what came back, how the port set it up
// Link with test_support (CMake); ring lines come from support::LineOf in tests/support/lineinfo.h.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "port/comdef.h"

namespace support {

// Up to cb bytes from fd, until msIdle passes without one (0: what is there now).
std::string readFd(int fd, std::size_t cb, int msIdle);

class PtyLine {
 public:
  // Opens the pair and makes the link (a port name in the current directory, or a path) point at the
  // slave; ok() says whether both worked. Both descriptors are closed on exec.
  explicit PtyLine(std::string link);
  ~PtyLine();  // removes the link and closes what is still open
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  bool ok() const { return fOk_; }
  int master() const { return fdMaster_; }
  int slave() const { return fdSlave_; }
  const std::string& slavePath() const { return slavePath_; }

  // 9600 8N1, no flow control, wrap as given, on this line: settings a pseudo-terminal accepts.
  _COM settings(USHORT fWrap = TRUE) const;
  // The slave's settings as the port left them.
  termios slaveTermios() const;
  // Bytes waiting at the slave that no reader has taken.
  int pendingInput() const;

  // Writes all of bytes at the far end, waiting for room up to msIdle at a time; false if they did not go.
  bool write(std::string_view bytes, int msIdle = 5000) const;
  // Writes, then waits (up to 2 s) until the slave holds them all unread: the pty hands bytes over from
  // a kernel worker, so a read right after a write may otherwise find nothing yet.
  bool writeAndWait(std::string_view bytes) const;
  // What arrives at the far end: up to cb bytes, until msIdle passes without one (0: what is there now).
  std::string read(std::size_t cb, int msIdle) const;
  // The same at the slave: what no port took.
  std::string readSlave(std::size_t cb, int msIdle) const;
  // Hangs the line up: the port's reads then fail as when the device has gone.
  void closeMaster();

 private:
  std::string link_;
  std::string slavePath_;
  int fdMaster_ = -1;
  int fdSlave_ = -1;
  bool fOk_ = false;
};

}  // namespace support
