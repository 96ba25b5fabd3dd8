// A private X server for the end-to-end tests: Xvfb on a display no one else uses.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/proc.h"

struct xcb_connection_t;

namespace e2e {

// Starts Xvfb (1024 x 768, one screen, no TCP, and any extra arguments) in *pServer, its output to
// logPath. True with the display's name (":n") once it takes connections (nothing connects to ask);
// false, and why, if it cannot start within 10 s.
bool startXvfb(Child* pServer, const std::string& logPath, std::string* pDisplay, std::string* pWhy,
               const std::vector<std::string>& extraArgs = {});

// Owns an X selection ("CLIPBOARD", "PRIMARY") on a display and never answers a request for it, as a
// program that hung holding text does, for the object's life.
class SilentOwner {
 public:
  SilentOwner(const std::string& display, const char* pszSelection);
  ~SilentOwner();
  SilentOwner(const SilentOwner&) = delete;
  SilentOwner& operator=(const SilentOwner&) = delete;
  // The server names it the selection's owner.
  bool owns() const;

 private:
  xcb_connection_t* conn_;
  unsigned window_ = 0;
  unsigned selection_ = 0;
};

// Asks the window to close as a window manager does (WM_DELETE_WINDOW); true once the server took it.
bool requestClose(const std::string& display, unsigned long window);

}  // namespace e2e
