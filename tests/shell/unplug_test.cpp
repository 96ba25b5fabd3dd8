// A device that goes away under an open port, on the real window with the real thread set: the
// title says so, no box comes, and the port opens again, by hand after Close Port or by itself with
// --reconnect, keeping what the screen shows; the log holds every byte of both connections.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <csignal>
#include <fstream>
#include <memory>
#include <regex>
#include <sys/resource.h>
#include <string>

#include "os/vio/viospace.h"
#include "os/win/pmwin.h"
#include "resources/resid.h"
#include "screen/aviostate.h"
#include "shelltest.h"
#include "terminaltest.h"
#include "tests/support/ptyline.h"

namespace {

const QString kTitle = QString::fromUtf8("Linkora \u2014 pty0 9600 8N1 \u2014 ");

class UnplugTest : public shelltest::TerminalTest {
 protected:
  // The state word of every title the frame took, in order.
  QStringList States() const {
    QStringList states;
    for (const QString& title : titles) states << title.mid(kTitle.size());
    return states;
  }
  bool StateBecomes(const char* pszState) {
    return shelltest::runUntil([&] { return !titles.isEmpty() && titles.back() == kTitle + pszState; }, 5000);
  }
  std::string Row(int r) {
    const os::vio::Space* ps = os::vio::spaceOf(hVPS);
    std::string s;
    for (int c = 0; c < 10; ++c) s += static_cast<char>(ps->cells[r][c].ch);
    return s;
  }
  bool RowBecomes(int r, const std::string& text) {
    return shelltest::runUntil([&] { return Row(r) == text; }, 5000);
  }
  // With --reconnect: hangs the line up, then puts a new device under its link; the new device once
  // the port has reconnected to it, else null.
  std::unique_ptr<support::PtyLine> UnplugAndReplug() {
    line.closeMaster();
    if (!StateBecomes("reconnecting")) return nullptr;
    auto back = std::make_unique<support::PtyLine>("pty0");
    if (!back->ok() || !StateBecomes("open")) return nullptr;
    return back;
  }
};

// Without options: "unplugged", no box while the reader keeps failing, the menus as they were until
// Close Port, and Open Port works again once the device is back.
TEST_F(UnplugTest, UnpluggedUntilCloseThenOpensAgainByHand) {
  Start({});
  Command(IDM_OPEN);
  shelltest::ModalScript script;  // no steps: any box that comes is counted
  line.closeMaster();
  ASSERT_TRUE(StateBecomes("unplugged"));
  // the reader fails again and again meanwhile; none of it may bring a box up
  shelltest::runUntil([] { return false; }, 700);
  EXPECT_EQ(0, script.cUnexpected);
  const HWND hWndMenu = WinWindowFromID(hWndFrame, FID_MENU);
  EXPECT_FALSE(SHORT1FROMMR(WinSendMsg(hWndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(IDM_CLOSE, TRUE),
                                       MPFROMSHORT(MIA_DISABLED))));
  Command(IDM_CLOSE);
  support::PtyLine back{"pty0"};
  ASSERT_TRUE(back.ok());
  Command(IDM_OPEN);
  ASSERT_TRUE(back.write("back\r\n"));
  EXPECT_TRUE(RowBecomes(0, "back      "));
  EXPECT_EQ(QStringList({"closed", "open", "unplugged", "closed", "open"}), States());
  EXPECT_EQ(0, script.cUnexpected);
}

// With --reconnect: a new device under the port's name is taken up with the same settings, the
// screen keeps the lines of the first connection, and the log holds every byte of both, as sent.
TEST_F(UnplugTest, ReconnectKeepsTheScreenAndLogsBothConnections) {
  Start({"--reconnect", "--log", "line.log"});
  Command(IDM_OPEN);
  ASSERT_TRUE(line.write("before\r\n"));
  ASSERT_TRUE(RowBecomes(0, "before    "));
  const std::unique_ptr<support::PtyLine> back = UnplugAndReplug();
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->write("after\r\n"));
  EXPECT_TRUE(RowBecomes(1, "after     "));
  EXPECT_EQ("before    ", Row(0));
  // the far end's speed is the one the port had: the settings came back with it
  const termios tios = back->slaveTermios();
  EXPECT_EQ(static_cast<speed_t>(B9600), cfgetospeed(&tios));
  Command(IDM_CLOSE);
  // Close Port writes the log out
  EXPECT_TRUE(shelltest::runUntil([&] { return dir.read("line.log") == "before\r\nafter\r\n"; }, 3000))
      << dir.read("line.log");
  EXPECT_EQ(QStringList({"closed", "open", "reconnecting", "open", "closed"}), States());
}

// --reconnect with PORT written as a path to a link in the current directory whose device has no port
// name (as `ln -s /dev/ttyUSB10 u10` makes; a pseudo-terminal has none either): the link itself is
// opened again once it leads to a device again.
TEST_F(UnplugTest, ReconnectReopensALinkToADeviceWithNoPortName) {
  Start({"--reconnect", "./pty0"});
  Command(IDM_OPEN);
  ASSERT_TRUE(StateBecomes("open"));
  const std::unique_ptr<support::PtyLine> back = UnplugAndReplug();
  ASSERT_TRUE(back);
  ASSERT_TRUE(back->write("after\r\n"));
  EXPECT_TRUE(RowBecomes(0, "after     "));
}

// --reconnect with the device not there at Open Port, named by a port name or by a path: reconnecting,
// after the box that says why, and the port opens once the device appears, as after an unplug.
class AbsentAtOpen : public UnplugTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AbsentAtOpen, ReconnectWaitsForTheDevice) {
  Start({"--reconnect", GetParam()});
  shelltest::ModalScript script;
  script.box();
  Command(IDM_OPEN);
  ASSERT_TRUE(shelltest::runUntil([&] { return script.done(); }));
  EXPECT_TRUE(Title().endsWith(QString::fromUtf8(" 9600 8N1 \u2014 reconnecting"))) << Title().toStdString();
  support::PtyLine there{"pty1"};
  ASSERT_TRUE(there.ok());
  ASSERT_TRUE(shelltest::runUntil([&] { return Title().endsWith(QString::fromUtf8(" 9600 8N1 \u2014 open")); }, 5000))
      << Title().toStdString();
  ASSERT_TRUE(there.write("there\r\n"));
  EXPECT_TRUE(RowBecomes(0, "there     "));
  EXPECT_EQ(0, script.cUnexpected);
}

INSTANTIATE_TEST_SUITE_P(Unplug, AbsentAtOpen, ::testing::Values("pty1", "./pty1"),
                         [](const auto& info) { return std::string(info.param[0] == '.' ? "Path" : "PortName"); });

// The box that says the device is not there, left up while the device appears: it goes by itself once
// the port has opened, its text as it was shown.
TEST_F(UnplugTest, ReconnectAnswersTheBoxOfTheFailedOpen) {
  Start({"--reconnect", "pty1"});
  shelltest::ModalScript script;
  std::unique_ptr<support::PtyLine> there;
  bool fOpen = false;
  bool fBoxWent = false;
  script.then([&](QWidget* w) {
    script.texts << shelltest::boxText(w);
    const QPointer<QWidget> box(w);
    there = std::make_unique<support::PtyLine>("pty1");
    fOpen = there->ok() &&
            shelltest::runUntil([&] { return Title().endsWith(QString::fromUtf8(" 9600 8N1 \u2014 open")); }, 5000);
    fBoxWent = shelltest::runUntil([&] { return box.isNull() || !box->isVisible(); }, 2000);
    if (!fBoxWent) shelltest::clickButton(w, "OK");
  });
  Command(IDM_OPEN);
  ASSERT_TRUE(shelltest::runUntil([&] { return script.done() && !QApplication::activeModalWidget(); }, 10000));
  EXPECT_TRUE(fOpen) << Title().toStdString();
  EXPECT_TRUE(fBoxWent) << "the box stayed up over the open port";
  EXPECT_EQ(QStringList{"Error opening port\nNo such device: pty1"}, script.texts);
  ASSERT_TRUE(there && there->write("there\r\n"));
  EXPECT_TRUE(RowBecomes(0, "there     "));
  EXPECT_EQ(0, script.cUnexpected);
}

// --send with the device not there at Open Port: the file goes once the reconnect has opened the line,
// as it goes at an Open Port that opens it.
TEST_F(UnplugTest, SendWaitsForADeviceAbsentAtOpen) {
  const std::string bytes = "sent once the line is there\r\n";
  std::ofstream("send.txt", std::ios::binary) << bytes;
  Start({"--reconnect", "--send", "send.txt", "pty1"});
  shelltest::ModalScript script;
  script.box();
  Command(IDM_OPEN);
  ASSERT_TRUE(shelltest::runUntil([&] { return script.done(); }));
  support::PtyLine there{"pty1"};
  ASSERT_TRUE(there.ok());
  ASSERT_TRUE(shelltest::runUntil([&] { return Title().endsWith(QString::fromUtf8(" 9600 8N1 \u2014 open")); }, 5000))
      << Title().toStdString();
  std::string got;
  ASSERT_TRUE(shelltest::runUntil([&] {
    got += there.read(bytes.size() - got.size(), 0);
    return got.size() >= bytes.size();
  }, 5000)) << "the file did not go; got \"" << got << "\"";
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(0, script.cUnexpected);
}

// Close Port while it waits for the device: no more tries, the device coming back changes nothing.
TEST_F(UnplugTest, ClosePortEndsTheTries) {
  Start({"--reconnect"});
  Command(IDM_OPEN);
  line.closeMaster();
  ASSERT_TRUE(StateBecomes("reconnecting"));
  Command(IDM_CLOSE);
  support::PtyLine back{"pty0"};
  ASSERT_TRUE(back.ok());
  // two tries' worth of time: a try would open the port and say so
  shelltest::runUntil([] { return false; }, 1200);
  EXPECT_EQ(QStringList({"closed", "open", "reconnecting", "closed"}), States());
  EXPECT_TRUE(back.writeAndWait("x\n"));  // nobody reads the new device
}

// A log that cannot be written: one box with the file, the reason and what was not logged; the line
// goes on being shown. A log that cannot even be made when the window starts (start-up refuses one it
// can tell of, so this one went in between): the same box, and the program runs on.
TEST_F(UnplugTest, FullDiskShowsOneBoxAndTheLineGoesOn) {
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit = old;
  limit.rlim_cur = 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  Start({"--log", "line.log"});
  Command(IDM_OPEN);
  shelltest::ModalScript script;
  script.box();
  ASSERT_TRUE(line.write("0123456789abcdefghij\r\n"));
  ASSERT_TRUE(shelltest::runUntil([&] { return script.done(); }, 5000));
  ASSERT_TRUE(line.write("more\r\n"));
  EXPECT_TRUE(RowBecomes(1, "more      "));
  shelltest::runUntil([] { return false; }, 300);  // a second box would come meanwhile
  Command(IDM_CLOSE);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_EQ(1, script.texts.size());
  const std::string text = script.texts[0].toStdString();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, std::regex("Error writing log\nline\\.log: File too large\nLogging has stopped; (\\d+) bytes not logged so far")))
      << text;
  EXPECT_GE(std::stoi(m[1]), 1);
  EXPECT_LE(std::stoi(m[1]), 12);
  EXPECT_EQ(0, script.cUnexpected);
  EXPECT_EQ("0123456789", dir.read("line.log"));
}

TEST_F(UnplugTest, LogThatCannotBeMadeShowsTheBoxAndTheProgramGoesOn) {
  shelltest::ModalScript script;
  script.box();
  StartUnchecked({"--log", "no/such/folder/line.log"});
  ASSERT_TRUE(shelltest::runUntil([&] { return script.done(); }, 5000));
  EXPECT_EQ(QStringList{"Error writing log\nno/such/folder/line.log: No such file or directory\nLogging has stopped; 0 bytes not logged so far"},
            script.texts);
  Command(IDM_OPEN);
  ASSERT_TRUE(line.write("fine\r\n"));
  EXPECT_TRUE(RowBecomes(0, "fine      "));
}

}  // namespace
