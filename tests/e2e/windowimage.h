// The pixels of a window as the X server shows them, for tests that check the colours drawn, not
// only the cells' text. Any thread; each call makes a connection of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct WindowImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row from the top left
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The whole of window on display (a true-colour window of 24 bits in 32-bit pixels, as Xvfb's
// default screen has); false, and why, if it cannot be read.
bool grabWindow(const std::string& display, unsigned long window, WindowImage* pImage, std::string* pWhy);

}  // namespace e2e
