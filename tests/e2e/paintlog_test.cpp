// The paint log's two ends: what the test build's hook writes for a painted space is what the
// tests read back, whatever bytes the cells hold.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "os/vio/testhook.h"
#include "tests/e2e/paintlog.h"

namespace {

// Checks the log format from both ends. The first test paints a space whose rows cycle through
// awkward cell contents, has the hook write it to a temporary file, and compares what PaintLog
// reads back with the source cells. The second feeds parsePaint lines that each break the format
// in one way, then a well-formed one.
std::string padded(std::string text, char fill = ' ') {
  text.resize(e2e::kCols, fill);
  return text;
}

struct RowCase {
  const char* name;
  std::string cells;
};

// Eight cases fill the 25 rows by row % 8, so rows 1 to 24 hold each of them three times.
const RowCase kRowCases[] = {
    {"Blank", padded("")},
    {"Text", padded("hello, world")},
    {"Separator", padded("a|b||c")},
    {"Backslash", padded("C:\\x41\\")},
    {"Nul", padded(std::string("a\0b", 3), '\0')},
    {"HighBytes", padded("\xB0\xB1\xB2\xDB\xFF\x80")},
    {"ControlBytes", padded("\x1B[A\r\n\t\x7F")},
    {"FullRowOfEscapes", std::string(e2e::kCols, '|')},
};

TEST(PaintLog, WhatTheHookWritesReadsBackRowForRow) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("paintlog." + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "paint.log").string();
  ::setenv("LINKORA_PAINT_LOG", path.c_str(), 1);

  os::vio::Space space{};
  space.originRow = 3;
  space.originCol = 17;
  for (int row = 0; row < os::vio::kRows; ++row) {
    const std::string& cells = kRowCases[row % std::size(kRowCases)].cells;
    for (int col = 0; col < os::vio::kCols; ++col) space.cells[row][col] = {static_cast<std::uint8_t>(cells[col]), 7};
  }
  os::vio::spacePainted(space);
  // Sets the second paint apart from the first, which has a space here; waiting for it makes the
  // reader pass both.
  space.cells[0][0].ch = 'Z';
  os::vio::spacePainted(space);

  e2e::PaintLog log(path);
  ASSERT_TRUE(log.waitFor([](const e2e::Paint& p) { return p.rows[0][0] == 'Z'; }, 2000));
  EXPECT_EQ(log.count(), 2) << "one line per paint";
  const e2e::Paint& paint = log.last();
  EXPECT_EQ(paint.originRow, 3);
  EXPECT_EQ(paint.originCol, 17);
  // Row 0 is left out because its first cell became Z.
  for (int row = 1; row < e2e::kRows; ++row) {
    const RowCase& c = kRowCases[row % std::size(kRowCases)];
    EXPECT_EQ(paint.rows[row], c.cells) << "row " << row << ": " << c.name;
  }
  std::filesystem::remove_all(dir);
}

struct LineCase {
  const char* name;
  std::string line;
};

// Joins with count - 1 bars, as parsePaint takes no bar after the last row.
std::string rows(int count, const std::string& row = padded("x")) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? "|" : "") + row;
  return text;
}

TEST(PaintLog, RefusesLinesThatAreNoWholePaint) {
  // CutEscape has its backslash at index 78 of 81 characters, one digit short. BadEscape is 80
  // characters as written, so its length before decoding looks right and the G has to be noticed.
  const LineCase cases[] = {
      {"NoTime", "  0 0 " + rows(25)},
      {"TwentyFourRows", "1 0 0 " + rows(24)},
      {"TwentySixRows", "1 0 0 " + rows(26)},
      {"ShortRow", "1 0 0 " + rows(24) + "|" + std::string(79, 'x')},
      {"LongRow", "1 0 0 " + rows(24) + "|" + std::string(81, 'x')},
      {"CutEscape", "1 0 0 " + rows(24) + "|" + std::string(78, 'x') + "\\x4"},
      {"BadEscape", "1 0 0 " + rows(24) + "|" + std::string(76, 'x') + "\\xG1"},
  };
  for (const LineCase& c : cases) {
    e2e::Paint paint;
    EXPECT_FALSE(e2e::parsePaint(c.line, &paint)) << c.name;
  }
  e2e::Paint paint;
  ASSERT_TRUE(e2e::parsePaint("12345 0 2 " + rows(25), &paint)) << "the well-formed line these cases break";
  EXPECT_EQ(paint.ns, 12345);
  EXPECT_EQ(paint.originCol, 2);
}

}  // namespace
