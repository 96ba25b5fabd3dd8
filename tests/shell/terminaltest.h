// The fixture of the tests that start the program's additions on the real window: a terminal on the
// line pty0 of a scratch directory, started as main starts it (ExtStart with a command line), every
// title it takes recorded, and everything it started ended at the test's end.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <QString>
#include <vector>

#include "os/os2def.h"
#include "shelltest.h"
#include "tests/support/ptyline.h"

namespace shelltest {

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // ExtStart as main calls it, with these arguments.
  void Start(std::vector<const char*> args);
  // ExtStart with these arguments parsed, but without start-up's look at the log's file: as when the
  // file went away between start-up and the window.
  void StartUnchecked(std::vector<const char*> args);
  void Command(USHORT id);
  QString Title() const;

  ScratchDir dir;
  support::PtyLine line{"pty0"};
  HWND hWndFrame = NULLHANDLE, hWndClient = NULLHANDLE;
  QStringList titles;  // every text the frame's title took, in order
};

}  // namespace shelltest
