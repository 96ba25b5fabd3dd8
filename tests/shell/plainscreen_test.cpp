// Without --vt the program's own screen takes every byte as it always has, the terminal emulation
// built in beside it notwithstanding: an escape sequence shows as characters, CR is ignored, and
// nothing goes back to the far end.
#include <gtest/gtest.h>

#include <string>

#include "os/vio/viospace.h"
#include "resources/resid.h"
#include "screen/aviostate.h"
#include "terminaltest.h"

namespace {

using PlainScreenTest = shelltest::TerminalTest;

TEST_F(PlainScreenTest, EscapesShowAsCharactersCrIsIgnoredAndNothingIsAnswered) {
  Start({});
  Command(IDM_OPEN);
  // a colour, a carriage return, and the queries the emulation answers: DSR 6, DSR 5, DA, CSI 18 t
  const std::string bytes = "\x1b[31mA\rB\x1b[6n\x1b[5n\x1b[c\x1b[18t";
  ASSERT_TRUE(line.write(bytes));
  std::string expected = bytes;
  expected.erase(expected.find('\r'), 1);
  const auto row = [&] {
    std::string s;
    for (std::size_t c = 0; c < expected.size(); ++c) s += static_cast<char>(os::vio::spaceOf(hVPS)->cells[0][c].ch);
    return s;
  };
  EXPECT_TRUE(shelltest::runUntil([&] { return row() == expected; })) << row();
  EXPECT_EQ(0x07, os::vio::spaceOf(hVPS)->cells[0][5].attr);  // "A" in the one attribute there is
  shelltest::runUntil([] { return false; }, 300);                // the window runs on meanwhile
  EXPECT_EQ("", line.read(64, 0));
}

}  // namespace
