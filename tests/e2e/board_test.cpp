// The QEMU board (scripts/board) in the real window: Debian's kernel and busybox booted under
// software emulation, its serial console a pseudo-terminal that QEMU holds, opened by the test build
// with --vt as a user would. The busybox prompt is red and followed by ESC[6n; under the emulation no
// escape shows as text, the red cells are drawn red on the screen, and the cursor query is answered
// through the line, so that a shell that waits for it goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/desktop.h"
#include "tests/e2e/paintlog.h"
#include "tests/e2e/proc.h"
#include "tests/e2e/windowimage.h"

namespace {

using e2e::fileText;
using e2e::kStepMs;

constexpr int kUpMs = 180000;   // the first run downloads the kernel and busybox (72 MB)
constexpr int kBootMs = 60000;  // the prompt comes (about 5 s on one core)
const std::string kBoard = LINKORA_SOURCE_DIR "/scripts/board";
const std::string kPrompt = "board:/ #";

// The last row with anything on it; -1 for a blank screen.
int lastRow(const e2e::Paint& p) {
  for (int row = e2e::kRows - 1; row >= 0; --row)
    if (!e2e::trimmed(p.rows[row]).empty()) return row;
  return -1;
}

// The screen ends with a command's row, the rows of its output (given, or any one row if empty), and
// the next prompt; the command's row, or -1.
int commandRow(const e2e::Paint& p, const std::string& command, const std::vector<std::string>& output) {
  const int prompt = lastRow(p);
  const int row = prompt - 1 - static_cast<int>(output.empty() ? 1 : output.size());
  if (row < 0 || e2e::trimmed(p.rows[prompt]) != kPrompt || e2e::trimmed(p.rows[row]) != kPrompt + " " + command)
    return -1;
  for (std::size_t k = 0; k < output.size(); ++k)
    if (e2e::trimmed(p.rows[row + 1 + k]) != output[k]) return -1;
  return row;
}

// Each row as the cells the window draws in red ('R') and not ('.'), the dots at the end left out.
// The cells fill the window below the menu bar: 80 columns, 25 rows, on black.
bool redCells(const e2e::WindowImage& image, std::vector<std::string>* pRows, std::string* pWhy) {
  int top = 0;  // the menu bar is light to the right of its items; the cells are black
  while (top < image.height && image.at(image.width - 1, top) != 0) ++top;
  if (image.width % e2e::kCols != 0 || (image.height - top) % e2e::kRows != 0) {
    *pWhy = "the cells do not fill " + std::to_string(image.width) + " x " + std::to_string(image.height - top) +
            " pixels below the menu bar";
    return false;
  }
  const int cx = image.width / e2e::kCols;
  const int cy = (image.height - top) / e2e::kRows;
  pRows->assign(e2e::kRows, std::string(e2e::kCols, '.'));
  for (int y = top; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t pixel = image.at(x, y);
      const bool fRed = (pixel >> 16) >= 0x80 && ((pixel >> 8) & 0xFF) < 0x40 && (pixel & 0xFF) < 0x40;
      if (fRed) (*pRows)[(y - top) / cy][x / cx] = 'R';
    }
  for (std::string& row : *pRows) row.erase(row.find_last_not_of('.') + 1);
  return true;
}

class Board : public e2e::Desktop {
 protected:
  void SetUp() override {
    Desktop::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    int status = -1;
    const bool fEnded = e2e::run({{kBoard, "up", path("board")}, "", {}, path("board.log")}, kUpMs, &status, &pty_);
    fUp_ = true;
    ASSERT_TRUE(fEnded && status == 0 && !pty_.empty()) << "scripts/board up: status " << status << "\n"
                                                        << fileText(path("board.log"));
    pty_.erase(pty_.find('\n'));
  }

  void TearDown() override {
    program_.kill();
    if (fUp_) e2e::run({{kBoard, "down", path("board")}, "", {}, path("board.log")}, 10000, nullptr);
    Desktop::TearDown();
  }

  void type(const std::string& text) { xdotool({"type", "--delay", "40", text}); }

  std::string pty_;    // the board's serial console
  bool fUp_ = false;   // scripts/board up ran: down stops what it started
};

TEST_F(Board, BusyboxPromptIsRedWithNoEscapeTextAndItsCursorQueryIsAnswered) {
  e2e::PaintLog log(path("paint.log"));
  ASSERT_TRUE(program_.start({{LINKORA_TESTBUILD, "--vt", "-b", "115200", "-f", "8N1", "--open", pty_}, dir_,
                              programEnv(), path("program.log")}));
  ASSERT_TRUE(focusWindow()) << programLog();
  const auto promptIsLast = [](const e2e::Paint& p) { return lastRow(p) >= 0 && e2e::trimmed(p.rows[lastRow(p)]) == kPrompt; };
  if (!log.waitFor(promptIsLast, kBootMs)) {
    keys({"Return"});  // the console drops what comes before it is opened: a prompt missed that way comes again
    ASSERT_TRUE(log.waitFor(promptIsLast, kStepMs)) << "no prompt\n" << e2e::show(log.last()) << programLog()
                                                    << fileText(path("board/qemu.log"));
  }

  // ash reads the answer to its ESC[6n as input: one it did not take for an answer would be typed text
  type("ls /");
  keys({"Return"});
  const std::vector<std::string> ls{"bin   dev   etc   init  proc  root  sys   tmp"};
  EXPECT_TRUE(log.waitFor([&](const e2e::Paint& p) { return commandRow(p, "ls /", ls) >= 0; }, kStepMs))
      << e2e::show(log.last());

  const std::string echo = "echo -e '\\033[31mred\\033[0m'";
  type(echo);
  keys({"Return"});
  EXPECT_TRUE(log.waitFor([&](const e2e::Paint& p) { return commandRow(p, echo, {"red"}) >= 0; }, kStepMs))
      << e2e::show(log.last());

  // the board's cpr prints the answer to an ESC[6n it sends: the cursor was on the row below the command
  type("cpr");
  keys({"Return"});
  int row = -1;
  EXPECT_TRUE(log.waitFor([&](const e2e::Paint& p) { return (row = commandRow(p, "cpr", {})) >= 0; }, kStepMs))
      << e2e::show(log.last());
  ASSERT_GE(row, 0);
  EXPECT_EQ(e2e::trimmed(log.last().rows[row + 1]), "cursor at " + std::to_string(row + 2) + ";1");

  std::vector<std::string> expected(e2e::kRows);
  for (int r = 0; r < e2e::kRows; ++r) {
    const std::string& text = log.last().rows[r];
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << "an escape shows on row " << r << "\n" << e2e::show(log.last());
    if (text.compare(0, kPrompt.size(), kPrompt) == 0) expected[r] = "RRRRR";  // "board"
    if (e2e::trimmed(text) == "red") expected[r] = "RRR";
  }
  e2e::WindowImage image;
  std::string why;
  ASSERT_TRUE(e2e::grabWindow(display_, std::stoul(window_), &image, &why)) << why;
  std::vector<std::string> red;
  ASSERT_TRUE(redCells(image, &red, &why)) << why;
  EXPECT_EQ(red, expected) << e2e::show(log.last());
}

}  // namespace
