// The main of a test binary whose tests run the real window layer on an X server of its own: Xvfb
// started for the binary, Qt on xcb there, every test run, the server ended.
#pragma once

#include <string>

namespace xlayer {

// After InitGoogleTest: runs every test with *pDisplay naming the server; the tests' status, or 1 when
// no server starts. Listing the tests starts none.
int runOnOwnXServer(std::string* pDisplay);

}  // namespace xlayer
