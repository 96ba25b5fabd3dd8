// The terminal fixture: the frame made and started as main does, and taken down again.
#include "terminaltest.h"

#include <QApplication>
#include <QWidget>

#include <sstream>

#include "extras/linesetup.h"
#include "extras/session.h"
#include "os/win/pmwin.h"
#include "os/win/winregistry.h"
#include "resources/resid.h"
#include "screen/avio.h"
#include "shell/linkora.h"

namespace shelltest {

void TerminalTest::SetUp() {
  ASSERT_TRUE(line.ok());
  // Must be written before CreateTerminal, which reads it; with no options given, these settings
  // show in the title as pty0 9600 8N1.
  dir.write(OPTS_FILE, "9600 0 8 20 1 0 0 pty0\r\n");
  hWndFrame = CreateTerminal(&hWndClient);
  ASSERT_NE(NULLHANDLE, hWndFrame);
  AvioStartup(hWndClient);
  QApplication::processEvents();
  // Connected only after start-up's events have run, so the first entry in titles is the one that
  // Start brings about.
  QObject::connect(os::win::widgetOf(hWndFrame), &QWidget::windowTitleChanged,
                   [this](const QString& title) { titles << title; });
}

void TerminalTest::TearDown() {
  // Closes the port while the window still exists to handle the message; a test may already have
  // closed it itself.
  Command(IDM_CLOSE);
  LineEnd();  // the watcher and the log ExtStart started
  AvioClose();
  WinDestroyWindow(hWndFrame);
}

void TerminalTest::Start(std::vector<const char*> args) {
  // Takes the place of argv[0], so callers pass only the real arguments.
  args.insert(args.begin(), "linkora");
  CmdOptions opts;
  ASSERT_EQ(CMD_GO_ON, CmdStart(static_cast<int>(args.size()), args.data(), &opts));
  ExtStart(hWndFrame, hWndClient, opts, &comTerm);
}

void TerminalTest::StartUnchecked(std::vector<const char*> args) {
  args.insert(args.begin(), "linkora");
  CmdOptions opts;
  std::ostringstream out, err;
  // Parser messages land in err, which is printed only if the assertion fails.
  ASSERT_EQ(CMD_GO_ON, CmdParse(static_cast<int>(args.size()), args.data(), &opts, out, err)) << err.str();
  ExtStart(hWndFrame, hWndClient, opts, &comTerm);
}

void TerminalTest::Command(USHORT id) {
  // Sent, not posted: the handler has run by the time this returns, so a test can check the title
  // straight away.
  WinSendMsg(hWndClient, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, 0));
}

QString TerminalTest::Title() const { return os::win::widgetOf(hWndFrame)->windowTitle(); }

}  // namespace shelltest
