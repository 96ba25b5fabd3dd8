// One Xvfb for the binary's tests, and the window layer on it.
#include "tests/win/xlayer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/e2e/xserver.h"
#include "tests/support/scratchdir.h"
#include "tests/support/windowrun.h"

namespace xlayer {

int runOnOwnXServer(std::string* pDisplay) {
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // the build lists the tests: no server
  const support::ScratchDir scratch;
  e2e::Child server;
  std::string why;
  if (!e2e::startXvfb(&server, (scratch.path() / "xvfb.log").string(), pDisplay, &why)) {
    std::fprintf(stderr, "no X server: %s\n", why.c_str());
    return 1;
  }
  setenv("DISPLAY", pDisplay->c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  return support::runInWindowLayer();
}

}  // namespace xlayer
