// The paint hook of the test build: the view calls it after it has drawn a space into its window.
// Defined only in linkora_testbuild (os/vio/testhook.cpp); in the product the weak symbol stays null.
// Window thread only.
#pragma once

#include "os/vio/viospace.h"

namespace os::vio {

[[gnu::weak]] void spacePainted(const Space& space);

}  // namespace os::vio
