// The end-to-end tests' fixture (desktop.h): Xvfb, the test build and xdotool.
#include "tests/e2e/desktop.h"

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/e2e/xserver.h"

namespace e2e {

// The condition is tested before the clock, so it runs at least once and one that already holds
// gives true even with ms at 0.
bool waitUntil(const std::function<bool()>& done, int ms) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Desktop::SetUp() {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/linkora-e2e.XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  dir_ = dir;
  std::string why;
  // The skip returns only from this function; a derived SetUp has to test IsSkipped() before going
  // on, and TearDown still runs.
  if (!startX(&why)) GTEST_SKIP() << "Xvfb cannot start, so the window cannot be driven: " << why;
}

void Desktop::TearDown() {
  program_.kill();
  for (pid_t pid : started_) ::kill(pid, SIGKILL);
  xvfb_.kill();
  // With an error code, a failed removal does not throw out of the teardown.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

bool Desktop::startX(std::string* pWhy) { return startXvfb(&xvfb_, path("xvfb.log"), &display_, pWhy); }

std::map<std::string, std::string> Desktop::programEnv() const {
  return {{"DISPLAY", display_}, {"LINKORA_PAINT_LOG", path("paint.log")}, {"QT_QPA_PLATFORM", ""},
          {"WAYLAND_DISPLAY", ""}};
}

std::string Desktop::xdotool(std::vector<std::string> args, int ms) {
  args.insert(args.begin(), "xdotool");
  int status = -1;
  std::string out;
  const bool fEnded = run({args, "", {{"DISPLAY", display_}}, path("xdotool.log")}, ms, &status, &out);
  std::string command;
  for (const std::string& arg : args) command += " " + arg;
  // A failure is recorded without ending the test, so callers still get whatever output came,
  // perhaps none.
  EXPECT_TRUE(fEnded && status == 0) << command << ": status " << status << "\n" << fileText(path("xdotool.log"));
  return out;
}

bool Desktop::focusWindow() {
  const std::string out = xdotool({"search", "--sync", "--onlyvisible", "--name", "^Linkora"}, kStartMs);
  // Only the first id is kept when several windows match; without a newline, find gives npos and
  // substr takes the whole output.
  window_ = out.substr(0, out.find('\n'));
  if (window_.empty()) return false;
  xdotool({"windowfocus", "--sync", window_});
  return true;
}

std::string Desktop::windowName() {
  const std::string out = xdotool({"getwindowname", window_});
  return out.substr(0, out.find('\n'));
}

void Desktop::keys(const std::vector<std::string>& names) {
  std::vector<std::string> args{"key", "--delay", "40"};
  args.insert(args.end(), names.begin(), names.end());
  xdotool(args);
}

void Desktop::choose(const std::string& pulldown, const std::string& mnemonic) {
  // The click is relative to window_, so focusWindow must have succeeded first.
  if (pulldown.empty()) xdotool({"mousemove", "--window", window_, "12", "9", "click", "1"});
  else keys({"alt+" + pulldown});
  keys({mnemonic});
}

std::string Desktop::programLog() const { return "program output:\n" + fileText(path("program.log")); }

bool Desktop::startOnPty0() {
  // The temporary stream closes at the end of this statement, so the settings are on disk before
  // the program starts. In ScanOpts's order they are rate 115200, parity 0, 8 data bits, stop code
  // 20, wrap 1, both handshakes 0, then the port.
  std::ofstream(path("linkora.ini")) << "115200 0 8 20 1 0 0 pty0\r\n";
  return program_.start({{LINKORA_TESTBUILD}, dir_, programEnv(), path("program.log")}) && focusWindow();
}

}  // namespace e2e
