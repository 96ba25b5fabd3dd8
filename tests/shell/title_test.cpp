// The title on the real frame: the text for each state and setting, the states it goes through as
// the port is opened, fails to open and is closed, and the command line's settings in the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "extras/session.h"
#include "extras/title.h"
#include "os/serial/serialdev.h"
#include "os/win/pmwin.h"
#include "os/win/winregistry.h"
#include "resources/resid.h"
#include "screen/avio.h"
#include "shell/linkora.h"
#include "shelltest.h"
#include "terminaltest.h"
#include "tests/support/ptyline.h"

namespace {

TEST(TitleText, NamesPortRateFormatAndState) {
  static const struct {
    _COM com;
    LinkState state;
    const char* text;
  } aCase[] = {
      {_COM{"usb0", 115200, 0, 8, 20, 0, 0, 0}, LinkState::Open, "Linkora \u2014 usb0 115200 8N1 \u2014 open"},
      {_COM{"com1", 9600, 2, 7, 20, 0, 0, 0}, LinkState::Closed, "Linkora \u2014 com1 9600 7E1 \u2014 closed"},
      {_COM{"acm3", 300, 1, 5, 21, 0, 0, 0}, LinkState::Unplugged, "Linkora \u2014 acm3 300 5O1.5 \u2014 unplugged"},
      {_COM{"pty0", 4000000, 3, 6, 22, 0, 0, 0}, LinkState::Reconnecting, "Linkora \u2014 pty0 4000000 6M2 \u2014 reconnecting"},
      {_COM{"ama9", 1200, 4, 8, 22, 0, 0, 0}, LinkState::Open, "Linkora \u2014 ama9 1200 8S2 \u2014 open"},
      // what an options file can hold that no dialog makes
      {_COM{"", 0, 9, 0, 0, 0, 0, 0}, LinkState::Closed, "Linkora \u2014  0 0[9][0] \u2014 closed"},
      {_COM{"com1", 9600, 0, 9, 20, 0, 0, 0}, LinkState::Closed, "Linkora \u2014 com1 9600 9N1 \u2014 closed"},
      {_COM{"com1", 9600, 255, 8, 23, 0, 0, 0}, LinkState::Open, "Linkora \u2014 com1 9600 8[255][23] \u2014 open"},
  };
  for (const auto& c : aCase) EXPECT_EQ(TitleText(c.com, c.state), c.text) << c.text;
}

using TitleTest = shelltest::TerminalTest;

// Open and Close change the title once each; what arrives on the line changes nothing.
TEST_F(TitleTest, FollowsOpenAndClose) {
  Start({});
  Command(IDM_OPEN);
  ASSERT_TRUE(line.write("hello\r\nworld\r\n"));
  ASSERT_TRUE(shelltest::runUntil([&] { return line.pendingInput() == 0; }));  // the reader took them
  QApplication::processEvents();                                                // and they were drawn
  Command(IDM_CLOSE);
  EXPECT_EQ(QStringList({"Linkora \u2014 pty0 9600 8N1 \u2014 closed", "Linkora \u2014 pty0 9600 8N1 \u2014 open",
                         "Linkora \u2014 pty0 9600 8N1 \u2014 closed"}),
            titles);
}

// A port that does not open, or opens and refuses a setting (the port layer then holds the device
// with its lock, and data flows): after the box the title says which until Close Port, then closed.
struct FailedOpenCase {
  const char* pszName;
  std::vector<const char*> args;
  BYTE bData;  // the data bits Open Port asks for (9: what an options file can hold and a driver refuses)
  const char* pszTitle;
  friend void PrintTo(const FailedOpenCase& c, std::ostream* os) { *os << c.pszName; }
};

class TitleAfterFailedOpen : public shelltest::TerminalTest, public ::testing::WithParamInterface<FailedOpenCase> {};

TEST_P(TitleAfterFailedOpen, SaysWhatIsTrueUntilClosePort) {
  const FailedOpenCase& c = GetParam();
  Start(c.args);
  comTerm.bData = c.bData;
  shelltest::ModalScript script;
  script.box();
  Command(IDM_OPEN);
  ASSERT_TRUE(shelltest::runUntil([&] { return script.done(); }));
  EXPECT_TRUE(script.texts.value(0).startsWith("Error opening port")) << script.texts.value(0).toStdString();
  EXPECT_EQ(QString::fromUtf8(c.pszTitle), Title());
  Command(IDM_CLOSE);
  EXPECT_TRUE(Title().endsWith(QString::fromUtf8("\u2014 closed"))) << Title().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Title, TitleAfterFailedOpen,
    ::testing::Values(FailedOpenCase{"NoSuchDevice", {"-b", "57600", "nope"}, 8, "Linkora \u2014 nope 57600 8N1 \u2014 not open"},
                      FailedOpenCase{"SettingRefused", {}, 9, "Linkora \u2014 pty0 9600 9N1 \u2014 open, settings refused"}),
    [](const auto& info) { return std::string(info.param.pszName); });

// --open opens the port once the loop runs, with the command line's settings over the file's.
TEST_F(TitleTest, OpenOptionOpensOnceTheLoopRuns) {
  Start({"--open", "-f", "7E1", "-b", "19200"});
  EXPECT_EQ("Linkora \u2014 pty0 19200 7E1 \u2014 closed", Title());
  ASSERT_TRUE(shelltest::runUntil([&] { return Title().endsWith("open"); }));
  EXPECT_EQ("Linkora \u2014 pty0 19200 7E1 \u2014 open", Title());
}

// The dialog shows the command line's settings, Save writes them, and new settings from the dialog
// show in the title while the port is closed; the options file is not touched before Save.
TEST_F(TitleTest, DialogShowsAndSavesTheOptions) {
  Start({"-b", "115200", "--flow", "rtscts", "-f", "8N2", "/dev/ttyUSB3"});
  EXPECT_EQ("9600 0 8 20 1 0 0 pty0\r\n", dir.read(OPTS_FILE));
  shelltest::ModalScript script;
  script.then([](QWidget* w) {
    CHAR szPort[8], szBaud[16];
    WinQueryDlgItemText(shelltest::handleOf(w), IDC_PORT, sizeof szPort, szPort);
    WinQueryDlgItemText(shelltest::handleOf(w), IDC_BAUD, sizeof szBaud, szBaud);
    EXPECT_STREQ("usb3", szPort);
    EXPECT_STREQ("115200", szBaud);
    EXPECT_TRUE(SHORT1FROMMR(WinSendDlgItemMsg(shelltest::handleOf(w), IDC_HW, BM_QUERYCHECK, MPVOID, MPVOID)));
    EXPECT_FALSE(SHORT1FROMMR(WinSendDlgItemMsg(shelltest::handleOf(w), IDC_SW, BM_QUERYCHECK, MPVOID, MPVOID)));
    WinSetDlgItemText(shelltest::handleOf(w), IDC_PORT, "pty0");
    shelltest::clickButton(w, "Save");
  });
  Command(IDM_SETTINGS);
  EXPECT_TRUE(script.done());
  EXPECT_EQ("115200 0 8 22 1 1 0 pty0\r\n", dir.read(OPTS_FILE));
  EXPECT_EQ(QStringList({"Linkora \u2014 usb3 115200 8N2 \u2014 closed", "Linkora \u2014 pty0 115200 8N2 \u2014 closed"}),
            titles);
}

// A device path with no port name (the line's own /dev/pts/N) opens for the run, under its path.
class RunDeviceTest : public TitleTest {
 protected:
  void TearDown() override {
    TitleTest::TearDown();
    os::serial::setRunDevice("");
  }
};

TEST_F(RunDeviceTest, OpensByItsPath) {
  const std::string path = line.slavePath();
  Start({path.c_str()});
  Command(IDM_OPEN);
  ASSERT_TRUE(line.write("hello\r\n"));
  ASSERT_TRUE(shelltest::runUntil([&] { return line.pendingInput() == 0; }));  // the reader took them
  EXPECT_EQ(QStringList({QString::fromStdString("Linkora \u2014 " + path + " 9600 8N1 \u2014 closed"),
                         QString::fromStdString("Linkora \u2014 " + path + " 9600 8N1 \u2014 open")}),
            titles);
}

struct RunSaveCase {
  const char* name;
  const char* pszButton;
  bool fLinkHere;     // the link pty0 in the current directory leads to the device
  const char* pszFile;  // the options file afterwards
  bool fBox;          // Save says the port cannot be kept
  bool fNamed;        // the title names the port by the link afterwards
};
void PrintTo(const RunSaveCase& c, std::ostream* os) { *os << c.name; }

class RunDeviceSaveTest : public RunDeviceTest, public ::testing::WithParamInterface<RunSaveCase> {};

// The dialog shows the path; Ok keeps the device for the run; Save keeps it in the file only by a
// name that reaches it, and otherwise keeps the file's port and says so.
TEST_P(RunDeviceSaveTest, DialogShowsThePathAndSaveKeepsOnlyAName) {
  const RunSaveCase& c = GetParam();
  std::strcpy(comTerm.szPort, "com1");  // as though the options file had named it
  if (!c.fLinkHere) std::filesystem::remove("pty0");
  const std::string path = line.slavePath();
  Start({path.c_str()});
  shelltest::ModalScript script;
  script.then([&](QWidget* w) {
    CHAR szPort[64];
    WinQueryDlgItemText(shelltest::handleOf(w), IDC_PORT, sizeof szPort, szPort);
    EXPECT_EQ(path, szPort);
    WinSetDlgItemText(shelltest::handleOf(w), IDC_BAUD, "19200");
    shelltest::clickButton(w, c.pszButton);
  });
  if (c.fBox) script.box();
  Command(IDM_SETTINGS);
  ASSERT_TRUE(shelltest::runUntil([&] { return script.done(); }));
  EXPECT_EQ(c.pszFile, dir.read(OPTS_FILE));
  if (c.fBox) {
    ASSERT_EQ(1, script.texts.size());
    EXPECT_EQ(QString::fromStdString("The port " + path + " cannot be kept in linkora.ini: only a name of at most 4 "
                                     "characters can, such as a link to it (ln -s " + path +
                                     " u10).\nThe other settings were saved; linkora.ini keeps the port \"com1\"."),
              script.texts[0]);
  } else {
    EXPECT_TRUE(script.texts.isEmpty()) << script.texts.join('|').toStdString();
  }
  const std::string port = c.fNamed ? "pty0" : path;
  EXPECT_EQ(QString::fromStdString("Linkora \u2014 " + port + " 19200 8N1 \u2014 closed"), Title());
  Command(IDM_OPEN);
  ASSERT_TRUE(shelltest::runUntil([&] { return Title().endsWith("open"); }));
}

// A network port has no name linkora.ini could keep, and no link can name it: Save says so, without
// the link that a device path is offered.
TEST_F(RunDeviceTest, SaveSaysANetworkPortIsNotKept) {
  std::strcpy(comTerm.szPort, "com1");
  const std::string path = "tcp://127.0.0.1:4001";
  Start({path.c_str()});
  shelltest::ModalScript script;
  script.then([&](QWidget* w) { shelltest::clickButton(w, "Save"); });
  script.box();
  Command(IDM_SETTINGS);
  ASSERT_TRUE(shelltest::runUntil([&] { return script.done(); }));
  ASSERT_EQ(1, script.texts.size());
  EXPECT_EQ(QString::fromStdString("The port " + path + " cannot be kept in linkora.ini: only a name of at most 4 "
                                   "characters can, and a network port has none; give it on the command line.\n"
                                   "The other settings were saved; linkora.ini keeps the port \"com1\"."),
            script.texts[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, RunDeviceSaveTest,
    ::testing::Values(RunSaveCase{"OkKeepsItForTheRun", "Ok", true, "9600 0 8 20 1 0 0 pty0\r\n", false, false},
                      RunSaveCase{"SaveWritesTheLinkThatNamesIt", "Save", true, "19200 0 8 20 1 0 0 pty0\r\n", false, true},
                      RunSaveCase{"SaveWithoutANameKeepsTheFilesPort", "Save", false, "19200 0 8 20 1 0 0 com1\r\n",
                                  true, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
