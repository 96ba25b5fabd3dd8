// Runs a binary's tests inside the real window layer, joined once with one queue for all of them.
#pragma once

namespace support {

// Joins the window layer on the platform QT_QPA_PLATFORM names, runs every test, leaves the layer;
// the tests' status, or 1 when the window layer cannot be joined. After InitGoogleTest.
int runInWindowLayer();

}  // namespace support
