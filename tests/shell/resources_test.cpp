// The installed icon file shows the same picture as the icon resource the frame and About dialog use.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "os/win/pmres.h"
#include "resources/resid.h"

namespace {

// The 32 pixel rows of an XPM file with one character per pixel.
std::vector<std::string> XpmRows(const char* path) {
  std::ifstream in(path);
  std::vector<std::string> rows;
  std::string line;
  int cSkip = 4;  // the header line and the three colours
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != '"') continue;
    if (cSkip-- > 0) continue;
    rows.push_back(line.substr(1, line.find('"', 1) - 1));
  }
  return rows;
}

TEST(Icon, FileMatchesTheMasks) {
  const auto* pt = static_cast<const POINTERTEMPLATE*>(os::findResource(RT_POINTER, ID_RESOURCE));
  ASSERT_NE(nullptr, pt);
  const auto rows = XpmRows(LINKORA_SOURCE_DIR "/resources/linkora.xpm");
  ASSERT_EQ(32u, rows.size());
  int cOpaque = 0;
  for (int y = 0; y < 32; ++y) {
    ASSERT_EQ(32u, rows[y].size()) << "row " << y;
    for (int x = 0; x < 32; ++x) {
      const int iBit = 0x80 >> (x % 8);
      const bool fAnd = pt->abAnd[y * 4 + x / 8] & iBit, fXor = pt->abXor[y * 4 + x / 8] & iBit;
      const char c = fAnd ? (fXor ? '?' : '.') : (fXor ? 'o' : '#');
      EXPECT_EQ(rows[y][x], c) << "pel " << x << "," << y;
      cOpaque += !fAnd;
    }
  }
  EXPECT_GT(cOpaque, 300);  // a picture, not an empty mask
  EXPECT_EQ(16, pt->xHotspot);
  EXPECT_EQ(16, pt->yHotspot);
}

}  // namespace
