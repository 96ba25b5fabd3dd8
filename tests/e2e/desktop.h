// The end-to-end tests' fixture: a fresh Xvfb display with nothing on it and a scratch directory,
// the test build started there and driven with xdotool as a person would; all of it ends with the
// test. Used by the tests' own thread.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/proc.h"

namespace e2e {

constexpr int kStartMs = 20000;  // the window comes up
constexpr int kStepMs = 5000;    // each step shows its result

// Polls done every 20 ms until it holds (true) or ms have passed (false).
bool waitUntil(const std::function<bool()>& done, int ms);
// The file's contents, or "" if it cannot be read.
std::string fileText(const std::string& path);

class Desktop : public ::testing::Test {
 protected:
  // A scratch directory, and Xvfb on a display of its own (the test is skipped if Xvfb cannot start).
  void SetUp() override;
  // Ends the program, what it started and the server; removes the directory.
  void TearDown() override;

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  bool startX(std::string* pWhy);
  // The program's environment: the test's display and the paint log path("paint.log").
  std::map<std::string, std::string> programEnv() const;
  // xdotool on the test's display; its stdout. A failure or no end within ms fails the test.
  std::string xdotool(std::vector<std::string> args, int ms = kStepMs);
  // Waits for the program's window (its title begins with the name) and gives it the keyboard, as a
  // click into it would.
  bool focusWindow();
  // The frame's title as the window manager sees it.
  std::string windowName();
  void keys(const std::vector<std::string>& names);
  // Chooses a menu item as a person would: the system menu (pulldown "") with a click at the menu
  // bar's left end (it has no key here: Alt+Space belongs to a window manager), a pull-down with Alt
  // and its mnemonic; then the item's mnemonic letter.
  void choose(const std::string& pulldown, const std::string& mnemonic);
  std::string programLog() const;
  // The test build started in the test's directory on settings for the line pty0 there (115200 8N1),
  // its window given the keyboard; false if it did not come up.
  bool startOnPty0();

  std::string dir_;
  std::string display_;
  std::string window_;  // the frame's X window id
  Child xvfb_;
  Child program_;
  std::vector<pid_t> started_;  // what the program (or the run script) started, ended with the test
};

}  // namespace e2e
