// A private X server for the end-to-end tests: Xvfb on a display no one else uses.
#pragma once

#include <string>

#include "tests/e2e/proc.h"

namespace e2e {

// Starts Xvfb (1024 x 768, one screen, no TCP) in *pServer, its output to logPath. True with the
// display's name (":n") once it takes connections; false, and why, if it cannot start within 10 s.
bool startXvfb(Child* pServer, const std::string& logPath, std::string* pDisplay, std::string* pWhy);

// Asks the window to close as a window manager does (WM_DELETE_WINDOW); true once the server took it.
bool requestClose(const std::string& display, unsigned long window);

}  // namespace e2e
