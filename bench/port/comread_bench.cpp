// The read path's cost: a pseudo-terminal's far end sends 64 MB as fast as it can while ComRead takes
// it block by block, as the port reader does; prints the rate, the reads made and the bytes per read.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "port/comport.h"
#include "tests/support/ptyline.h"
#include "tests/support/scratchdir.h"

int main() {
  support::ScratchDir dir;
  support::PtyLine line{"tty0"};
  if (!line.ok()) {
    std::perror("pseudo-terminal");
    return 1;
  }
  // no flow control, so that every byte value passes and nothing is held
  if (ComInit(_COM{"tty0", 115200, 0, 8, 20, 1, 0, 0}) != 0) {
    std::fprintf(stderr, "ComInit failed\n");
    return 1;
  }
  constexpr long kTotal = 64L << 20;
  std::thread sender([fdMaster = line.master()] {
    std::string block(4096, 'x');
    for (long cb = 0; cb < kTotal; cb += static_cast<long>(block.size()))
      if (::write(fdMaster, block.data(), block.size()) <= 0) return;
  });
  long cbGot = 0, cReads = 0;
  const auto t0 = std::chrono::steady_clock::now();
  _LINEINFO li{};
  while (cbGot < kTotal) {
    if (ComRead(&li) != 0) break;
    cbGot += li.cch;
    ++cReads;
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  sender.join();
  ComClose();
  std::printf("%ld bytes in %.3f s: %.1f MB/s, %ld reads, %.1f bytes per read, %.2f us per read\n", cbGot, s,
              cbGot / s / 1e6, cReads, static_cast<double>(cbGot) / cReads, s * 1e6 / cReads);
  return cbGot == kTotal ? 0 : 1;
}
