// Any byte stream, cut into writes anywhere, into libvterm 0.1.4's own screen layer and into the
// emulator's cells that replace it (extras/vtgrid.cpp): after every write both show the same packed
// cells, pushed the same lines to the scroll-back and have the cursor in the same place.
// Input: byte 0 the split's seed; the rest is the stream.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vttwin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::uint32_t seed = data[0] * 2654435761u + 1;
  const char* stream = reinterpret_cast<const char*>(data + 1);
  const std::size_t cb = size - 1;
  VtTwin twin;
  for (std::size_t i = 0; i < cb;) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(1 + (seed >> 16) % 160, cb - i);
    twin.write(std::string(stream + i, n));
    i += n;
    const std::string difference = twin.difference();
    if (!difference.empty()) {
      std::fprintf(stderr, "after %zu bytes: %s\n", i, difference.c_str());
      std::abort();
    }
  }
  return 0;
}
