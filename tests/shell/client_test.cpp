// The client window on the real frame, screen and thread set: menu states, reports, keys, Ctrl+L.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "os/dos/doscalls.h"
#include "os/serial/serialdev.h"
#include "os/win/pmwin.h"
#include "os/vio/viospace.h"
#include "tests/support/ptyline.h"
#include "resources/resid.h"
#include "ring/circleq.h"
#include "screen/avio.h"
#include "screen/aviostate.h"
#include "shell/linkora.h"
#include "shelltest.h"
#include "threads/threads.h"
#include "tests/support/lineinfo.h"

namespace {

// Drives a real client window and checks what it does from outside: menu attributes, cells of the
// presentation space, bytes that reach the far end of the pseudo-terminal, and texts of modal
// boxes. Commands and keys are sent, so their effect can be checked at once, while thread reports
// are posted and take effect when a test pumps the queue with runUntil. A box blocks the code that
// opened it, so its ModalScript steps are set up beforehand. The ring, comTerm and hVPS are
// globals shared with the program, which is why each test starts from a fresh window and screen.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(line.ok());
    // Must be written before the window is created, because creation reads it. The port name
    // matches the one given to the PtyLine member.
    dir.write(OPTS_FILE, "9600 0 8 20 1 0 0 pty0\r\n");
    hWndFrame = shelltest::CreateTerminal(&hWndClient);
    ASSERT_NE(NULLHANDLE, hWndFrame);
    AvioStartup(hWndClient);  // an empty ring and a blank screen, whatever an earlier test left
    QApplication::processEvents();  // and no posts of an earlier test's window still queued
    hWndMenu = WinWindowFromID(hWndFrame, FID_MENU);
  }
  void TearDown() override {
    Command(IDM_CLOSE);
    AvioClose();
    WinDestroyWindow(hWndFrame);
  }

  void Command(USHORT id) { WinSendMsg(hWndClient, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, 0)); }
  // Posts as a worker thread does; a queue still full of an earlier window's messages drains first.
  void Report(USHORT code, USHORT value) {
    // A successful post means no more than that the message is queued; the caller still has to
    // pump until the effect shows.
    EXPECT_TRUE(shelltest::runUntil(
        [&] { return WinPostMsg(hWndClient, WM_THDMESSAGE, MPFROMSHORT(code), MPFROMSHORT(value)) != FALSE; }));
  }
  bool Attr(USHORT id, USHORT mask) {
    // TRUE makes the query search the submenus too, where these items sit.
    return (SHORT1FROMMR(WinSendMsg(hWndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(mask))) &
            mask) != 0;
  }
  bool Enabled(USHORT id) { return !Attr(id, MIA_DISABLED); }
  // Returns the first ten columns with trailing blanks kept, so an empty row compares as ten
  // spaces and not as an empty string.
  std::string Row(int r) {
    const os::vio::Space* ps = os::vio::spaceOf(hVPS);
    std::string s;
    for (int c = 0; c < 10; ++c) s += (char)ps->cells[r][c].ch;
    return s;
  }
  // The menu's enabled items, as the connection's state decides them.
  void ExpectConnected(bool f) {
    EXPECT_EQ(!f, Enabled(IDM_SETTINGS));
    EXPECT_EQ(!f, Enabled(IDM_OPEN));
    EXPECT_EQ(f, Enabled(IDM_CLOSE));
    EXPECT_EQ(f, Enabled(IDM_COMMANDS));
    EXPECT_EQ(f, Enabled(IDM_BREAK));
    // The same in both states: a read error report enables this item, and none has come where this
    // check is used.
    EXPECT_FALSE(Enabled(IDM_ERRORS));
  }

  shelltest::ScratchDir dir;
  support::PtyLine line{"pty0"};
  HWND hWndFrame = NULLHANDLE, hWndClient = NULLHANDLE, hWndMenu = NULLHANDLE;
};

TEST_F(ClientTest, MenuStatesAtStartAfterOpenAndAfterClose) {
  ExpectConnected(false);
  EXPECT_FALSE(Attr(IDM_PAGEMODE, MIA_CHECKED));
  EXPECT_EQ(9600u, comTerm.usBaud);  // the settings were read at creation
  Command(IDM_OPEN);
  ExpectConnected(true);
  Command(IDM_CLOSE);
  ExpectConnected(false);
}

TEST_F(ClientTest, SystemMenuEndsWithSeparatorAndAbout) {
  HWND hSM = WinWindowFromID(hWndFrame, FID_SYSMENU);
  // The system menu's bar holds one item at position 0; the commands are in the submenu that
  // MM_QUERYITEM returns for it.
  USHORT idSM = SHORT1FROMMR(WinSendMsg(hSM, MM_ITEMIDFROMPOSITION, MPFROMSHORT(0), MPVOID));
  MENUITEM mi{};
  WinSendMsg(hSM, MM_QUERYITEM, MPFROM2SHORT(idSM, FALSE), MPFROMP(&mi));
  std::vector<USHORT> aid;
  for (SHORT i = 0;; ++i) {
    USHORT id = SHORT1FROMMR(WinSendMsg(mi.hwndSubMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(i), MPVOID));
    // The cast is needed to end the loop: MIT_ERROR is -1, while id is unsigned and holds 65535,
    // so without it the two would never compare equal.
    if (id == (USHORT)MIT_ERROR) break;
    aid.push_back(id);
  }
  // Fatal on purpose, as size() - 2 below would wrap around for a shorter list.
  ASSERT_GE(aid.size(), 2u);
  EXPECT_EQ(IDM_ABOUT, aid.back());
  MENUITEM miSep{};
  WinSendMsg(mi.hwndSubMenu, MM_QUERYITEM, MPFROM2SHORT(aid[aid.size() - 2], FALSE), MPFROMP(&miSep));
  EXPECT_EQ(MIS_SEPARATOR, miSep.afStyle & MIS_SEPARATOR);
  MENUITEM miAbout{};
  WinSendMsg(mi.hwndSubMenu, MM_QUERYITEM, MPFROM2SHORT(IDM_ABOUT, FALSE), MPFROMP(&miAbout));
  // Compared whole, not masked like the separator, so an added style bit such as MIS_SYSCOMMAND
  // fails the test.
  EXPECT_EQ(MIS_TEXT, miAbout.afStyle);  // a command for the client, not a system command
}

TEST_F(ClientTest, AboutAndHelpOpenAndCloseOnTheirButton) {
  shelltest::ModalScript script;
  // Runs inside the box's modal loop while Command is still waiting. Sending DID_OK as a push
  // button does lets the dialog close itself through its own procedure.
  const auto answer = [&](QWidget* w) {
    script.texts << shelltest::boxText(w);
    WinSendMsg(shelltest::handleOf(w), WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
  };
  script.then(answer).then(answer);
  Command(IDM_ABOUT);
  Command(IDM_HELP);
  ASSERT_EQ(2, script.texts.size());
  EXPECT_TRUE(script.texts[0].contains("Linkora for Linux, 2026"));
  EXPECT_TRUE(script.texts[1].contains("Linkora Help"));
  EXPECT_EQ(0, script.cUnexpected);
}

TEST_F(ClientTest, OpenWhileConnectedDoesNothing) {
  Command(IDM_OPEN);
  // Taken after the first open, so a second open that started another set of threads would raise
  // the count.
  const ULONG cThreads = DosThreadsOutstanding();
  Command(IDM_OPEN);
  EXPECT_EQ(cThreads, DosThreadsOutstanding());
  Command(IDM_CLOSE);
  Command(IDM_CLOSE);  // closing twice is harmless
  ExpectConnected(false);
}

TEST_F(ClientTest, KeysGoOutOnlyWhileConnectedAndNeverOnRelease) {
  WinSendMsg(hWndClient, WM_CHAR, MPFROMSHORT(KC_CHAR), MPFROM2SHORT('n', 0));
  Command(IDM_OPEN);
  WinSendMsg(hWndClient, WM_CHAR, MPFROMSHORT(KC_CHAR | KC_KEYUP), MPFROM2SHORT('u', 0));
  WinSendMsg(hWndClient, WM_CHAR, MPFROMSHORT(KC_CHAR), MPFROM2SHORT('y', 0));
  // Asks for two bytes though one is due, so that a wrongly sent 'n' or 'u' shows up, for example
  // as "ny" or "uy".
  EXPECT_EQ("y", line.read(2, 500));
}

TEST_F(ClientTest, ReadErrorThenErrorsShowsEachBitAndDisables) {
  shelltest::ModalScript script;
  script.box().box();
  Command(IDM_OPEN);
  // Value 5 is the bits 1 and 4, hence two boxes, one for each bit.
  Report(2, 5);
  ASSERT_TRUE(shelltest::runUntil([&] { return Enabled(IDM_ERRORS); }));
  Command(IDM_ERRORS);
  EXPECT_EQ((QStringList{"Receive Queue Overrun", "Parity Error"}), script.texts);
  // Showing the errors uses them up, so the item is disabled until another report.
  EXPECT_FALSE(Enabled(IDM_ERRORS));
  EXPECT_EQ(0, script.cUnexpected);
}

TEST_F(ClientTest, UnknownCodeShowsNothing) {
  shelltest::ModalScript script;
  Report(7, 1);
  // Posted behind code 7 in the same queue: once this one has enabled the Errors item, the unknown
  // code has been handled as well.
  Report(2, 8);  // a marker behind it
  ASSERT_TRUE(shelltest::runUntil([&] { return Enabled(IDM_ERRORS); }));
  QApplication::processEvents();
  EXPECT_EQ(0, script.cUnexpected) << script.texts.join('|').toStdString();
}

TEST_F(ClientTest, FullRingMovesThePageOnlyAfterOk) {
  // The condition is never true, so this just pumps messages until the time is up. A late size
  // change could otherwise redraw row 0 and look like the page move.
  shelltest::runUntil([] { return false; }, 200);  // let the frame's first sizes settle
  // more lines than a page, not yet drawn: no update has run since they came
  for (int i = 0; i < 40; ++i) {
    char sz[16];
    std::snprintf(sz, sizeof sz, "line %02d", i);
    const _LINEINFO li = support::LineOf(sz, true);
    QueInsertLine(&li);
  }
  const std::string before = Row(0);
  shelltest::ModalScript script;
  script.then([&](QWidget* w) {
    script.texts << shelltest::boxText(w);
    // Checked while the box is still up: the page must not have moved before the answer.
    EXPECT_EQ(before, Row(0));
    shelltest::clickButton(w, "OK");
  });
  Report(3, 1);
  ASSERT_TRUE(shelltest::runUntil([&] { return script.done() && Row(0) != before; }));
  EXPECT_EQ(QStringList{"Circular buffer overflowing"}, script.texts);
  // The number is not compared, so the test does not depend on which of the 40 lines reaches the
  // top.
  EXPECT_EQ("line ", Row(0).substr(0, 5));
}

// A key pressed while "Circular buffer overflowing" is up: what types goes to the line as without the
// box, which stays (the user can stop the far end that floods the line); Enter and Esc answer it.
struct BoxKeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers mods;
  const char* pszText;  // the key's text, as the window system gives it
  const char* pszSent;  // what reaches the line
  bool fBoxStays;
};

// The arrow has no text of its own, yet three bytes go out, so its sequence must come from the key
// and not from the text.
const BoxKeyCase kBoxKeys[] = {
    {"CtrlCGoesToTheLine", Qt::Key_C, Qt::ControlModifier, "\x03", "\x03", true},
    {"LetterGoesToTheLine", Qt::Key_A, Qt::NoModifier, "a", "a", true},
    {"SpaceGoesToTheLine", Qt::Key_Space, Qt::NoModifier, " ", " ", true},
    {"ArrowGoesToTheLine", Qt::Key_Up, Qt::NoModifier, "", "\x1b[A", true},
    {"EnterAnswersTheBox", Qt::Key_Return, Qt::NoModifier, "\r", "", false},
    {"EscAnswersTheBox", Qt::Key_Escape, Qt::NoModifier, "\x1b", "", false},
};

class BoxKeyTest : public ClientTest, public ::testing::WithParamInterface<BoxKeyCase> {};

TEST_P(BoxKeyTest, OverflowBox) {
  const BoxKeyCase& c = GetParam();
  Command(IDM_OPEN);
  std::string sSent;
  bool fStayed = false;
  shelltest::ModalScript script;
  script.then([&](QWidget* w) {
    script.texts << shelltest::boxText(w);
    // The key goes where the window system would deliver it; a box without a focus widget gets it
    // directly.
    QWidget* focus = w->focusWidget() ? w->focusWidget() : w;
    QKeyEvent down(QEvent::KeyPress, c.key, c.mods, QString::fromLatin1(c.pszText));
    QApplication::sendEvent(focus, &down);
    QKeyEvent up(QEvent::KeyRelease, c.key, c.mods, QString::fromLatin1(c.pszText));
    QApplication::sendEvent(focus, &up);
    // At least one byte is asked for even when none is expected, so the read waits and catches a
    // key that leaked to the line. The arrow case asks for three.
    sSent = line.read(std::max<std::size_t>(1, std::strlen(c.pszSent)), 300);
    QApplication::processEvents();
    fStayed = w->isVisible();
    // A box that stayed has to be dismissed here, or its modal loop would go on and the script
    // would not finish.
    if (fStayed) shelltest::clickButton(w, "OK");
  });
  Report(THDMSG_OVERFLOW, 1);
  ASSERT_TRUE(shelltest::runUntil([&] { return script.done(); }));
  EXPECT_EQ(QStringList{"Circular buffer overflowing"}, script.texts);
  EXPECT_EQ(c.pszSent, sSent);
  EXPECT_EQ(c.fBoxStays, fStayed);
  EXPECT_EQ(0, script.cUnexpected);
}

INSTANTIATE_TEST_SUITE_P(Keys, BoxKeyTest, ::testing::ValuesIn(kBoxKeys),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClientTest, CtrlLRedrawsTheScreen) {
  const std::string before = Row(3);
  // Written straight to the space, past the ring, so a redraw from the ring is what brings the old
  // row back.
  VioWrtCharStr("XXXXXXXXXX", 10, 3, 0, hVPS);
  ASSERT_EQ("XXXXXXXXXX", Row(3));
  EXPECT_EQ(0, Filter(KC_CHAR | KC_CTRL, 'l', 0));
  EXPECT_EQ(before, Row(3));
}

// The open-error box, with the cause on a second line: what the device said, or the setting it refused.
struct OpenFailureCase {
  const char* name;
  const char* pszPort;   // nullptr: the line's own name
  ULONG usBaud;
  BYTE bData;
  USHORT fHardware;
  bool fLocked;          // another program holds the line
  int rOpen;             // nonzero (-errno): the device's open answers this
  bool fRefuseCts;       // the device refuses CTS flow control
  const char* pszBox;
};
// Found by GoogleTest through the argument's type; a failing case prints its name instead of its
// raw bytes.
void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

// The tty, with the faults a case puts in.
std::atomic<int> grOpen{0};
// Atomic, since the device functions may run on another thread than the one that sets the faults.
std::atomic<bool> gfRefuseCts{false};
// A copy of the real tty's table with two functions replaced, so the rest of an open behaves as
// usual. Being static, it outlives each test that hands its address to setDevice.
const os::serial::DeviceOps& FaultyTty() {
  static const os::serial::DeviceOps ops = [] {
    os::serial::DeviceOps o = os::serial::ttyDevice();
    o.open = [](const char* path) { return grOpen ? grOpen.load() : os::serial::ttyDevice().open(path); };
    o.setControl = [](int fd, const os::serial::Control& c) {
      // Refuses just the requests that ask for CTS, so settings without it still reach the tty.
      return gfRefuseCts && c.fCtsOut ? -EINVAL : os::serial::ttyDevice().setControl(fd, c);
    };
    return o;
  }();
  return ops;
}

class PortThatCannotOpen : public ClientTest, public ::testing::WithParamInterface<OpenFailureCase> {
 protected:
  void TearDown() override {
    // First, so that the connection is closed while the faulty device is still in place; then the
    // device and the faults are reset for the next test.
    ClientTest::TearDown();
    os::serial::setDevice(nullptr);
    grOpen = 0;
    gfRefuseCts = false;
  }
};

TEST_P(PortThatCannotOpen, IsReported) {
  const OpenFailureCase& c = GetParam();
  const int fdOther = ::open(line.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fdOther, 0);
  if (c.fLocked) {
    // A flock belongs to the open file description, so this second open of the same line conflicts
    // with the program's own, even within one process.
    ASSERT_EQ(::flock(fdOther, LOCK_EX | LOCK_NB), 0);
  }
  // Settings are changed after creation has read the file and before the open uses them. An empty
  // name is not null, so it is copied and tests the missing port name.
  if (c.pszPort) std::strcpy(comTerm.szPort, c.pszPort);
  comTerm.usBaud = c.usBaud;
  comTerm.bData = c.bData;
  comTerm.fHardware = c.fHardware;
  grOpen = c.rOpen;
  gfRefuseCts = c.fRefuseCts;
  os::serial::setDevice(&FaultyTty());
  shelltest::ModalScript script;
  script.box();
  Command(IDM_OPEN);
  // The menu already shows the connected state although the open fails; the failure arrives later
  // as a report, when messages are pumped.
  ExpectConnected(true);
  ASSERT_TRUE(shelltest::runUntil([&] { return script.done() && !script.texts.isEmpty(); }));
  EXPECT_EQ(QStringList{c.pszBox}, script.texts);
  ::close(fdOther);
}

// Each case breaks one thing and leaves the rest valid. In PathQuoted the escape byte must appear
// as a backslash and an e; in FormatRefused nine data bits give 9N1.
const OpenFailureCase aOpenFailure[] = {
    {"NoSuchDevice", "qty0", 9600, 8, 0, false, 0, false, "Error opening port\nNo such device: qty0"},
    {"PathQuoted", "q\x1b", 9600, 8, 0, false, 0, false, "Error opening port\nNo such device: q\\e"},
    {"EmptyPortName", "", 9600, 8, 0, false, 0, false, "Error opening port\nNo port name: give one in Settings"},
    {"HeldByAnotherProgram", nullptr, 9600, 8, 0, true, 0, false, "Error opening port\nin use by another program"},
    {"PermissionDenied", nullptr, 9600, 8, 0, false, -EACCES, false,
     "Error opening port\nPermission denied: add your user to the dialout group"},
    {"RateRefused", nullptr, 0, 8, 0, false, 0, false, "Error opening port\nThe driver refused the rate 0"},
    {"FormatRefused", nullptr, 9600, 9, 0, false, 0, false, "Error opening port\nThe driver refused the format 9N1"},
    {"FlowControlRefused", nullptr, 9600, 8, 1, false, 0, true,
     "Error opening port\nThe driver refused the flow control rtscts"},
    // what a port on another machine answers
    {"ConnectionRefused", nullptr, 9600, 8, 0, false, -ECONNREFUSED, false, "Error opening port\nConnection refused: pty0"},
    {"TimedOut", nullptr, 9600, 8, 0, false, -ETIMEDOUT, false, "Error opening port\nTimed out: pty0"},
    {"NoSuchHost", nullptr, 9600, 8, 0, false, -os::serial::kErrNoSuchHost, false, "Error opening port\nNo such host: pty0"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PortThatCannotOpen, ::testing::ValuesIn(aOpenFailure),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
