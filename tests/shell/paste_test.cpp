// Pasting and the wheel on the real client, frame, thread set and a pseudo-terminal line: Shift+Insert
// sends the clipboard's text as typed bytes (line ends, TAB, glyphs, what is left out), a megabyte
// whole and in order with no box while keys still go out, nothing with the port closed, and Close Port
// drops the rest; a notch of the wheel is Page Up or Page Down.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QStringList>
#include <QWheelEvent>
#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

#include "os/vio/viospace.h"
#include "os/win/pmwin.h"
#include "os/win/winregistry.h"
#include "resources/resid.h"
#include "screen/avio.h"
#include "screen/aviostate.h"
#include "shell/linkora.h"
#include "farend.h"
#include "shelltest.h"
#include "terminaltest.h"
#include "tests/support/ptyline.h"

namespace {

using Receiver = shelltest::FarEnd;

// A terminal started as main starts it, which also makes it take pastes.
class PasteTest : public shelltest::TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    Start(Args());
  }
  // The command line the terminal starts with.
  virtual std::vector<const char*> Args() const { return {}; }
  QWidget* client() const { return os::win::widgetOf(hWndClient); }
  void key(int qtKey, Qt::KeyboardModifiers mods, const QString& text = QString()) {
    QKeyEvent down(QEvent::KeyPress, qtKey, mods, text);
    QCoreApplication::sendEvent(client(), &down);
  }
  void paste(const std::u32string& text) {
    QApplication::clipboard()->setText(QString::fromStdU32String(text));
    key(Qt::Key_Insert, Qt::ShiftModifier);
  }
  // Everything that reaches the far end until cb bytes came or ms passed.
  std::string receive(std::size_t cb, int ms) {
    Receiver far(line.master(), cb);
    shelltest::runUntil([&] { return far.done(); }, ms);
    return far.stop();
  }
  std::string row(int r) {
    const os::vio::Space* ps = os::vio::spaceOf(hVPS);
    std::string s;
    for (int c = 0; c < 8; ++c) s += static_cast<char>(ps->cells[r][c].ch);
    return s;
  }
};

struct PasteCase {
  const char* name;
  std::u32string text;
  std::string bytes;
  friend void PrintTo(const PasteCase& c, std::ostream* os) { *os << c.name; }
};

class PasteBytesTest : public PasteTest, public ::testing::WithParamInterface<PasteCase> {};

// A full stop typed after the paste ends what the line receives.
TEST_P(PasteBytesTest, GoOutAsTyped) {
  Command(IDM_OPEN);
  paste(GetParam().text);
  key(Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
  EXPECT_EQ(receive(GetParam().bytes.size() + 1, 5000), GetParam().bytes + ".");
}

INSTANTIATE_TEST_SUITE_P(
    Paste, PasteBytesTest,
    ::testing::Values(PasteCase{"LineFeedIsEnter", U"ls\npwd\n", "ls\rpwd\r"},
                      PasteCase{"CrLfIsOneEnter", U"ls\r\npwd\r\n\r\n", "ls\rpwd\r\r"},
                      PasteCase{"LoneCrIsEnter", U"a\rb", "a\rb"},
                      PasteCase{"TabStays", U"a\tb", "a\tb"},
                      PasteCase{"GlyphsAsTheirBytes", U"\u00E9\u00DF\u250C\u2500\u2510", "\x82\xE1\xDA\xC4\xBF"},
                      // symbols whose code-page byte is a control: SUB ESC BEL ETX DC3 LF CR DEL RS, and SOH
                      PasteCase{"ControlLookAlikesLeftOut",
                                U"a\u2192\u2190\u2022\u2665\u203C\u25D9\u266A\u2302\u25B2\u263Ab", "ab"},
                      PasteCase{"NoCodePageByteLeftOut", U"\u20AC5 \u4E2D!", "5 !"},
                      PasteCase{"ControlCharactersLeftOut", U"a\x01\x1B[1mb\x7F\x85" U"c", "a[1mbc"}),
    [](const auto& info) { return std::string(info.param.name); });

// A megabyte of numbered lines: each line once, in order, though the buffer holds 2056 places; no box
// comes up, and a key typed meanwhile still goes out.
TEST_F(PasteTest, AMegabyteArrivesWholeAndInOrder) {
  std::u32string text;
  std::string bytes;
  char buf[80];
  for (int n = 0; bytes.size() < (1u << 20); ++n) {
    std::snprintf(buf, sizeof buf, "%07d the quick brown fox jumps over the lazy dog", n);
    text += std::u32string(buf, buf + std::char_traits<char>::length(buf)) + U"\n";
    bytes += std::string(buf) + "\r";
  }
  shelltest::ModalScript script;
  Command(IDM_OPEN);
  paste(text);
  Receiver far(line.master(), bytes.size() + 1);
  shelltest::runUntil([] { return false; }, 50);
  key(Qt::Key_Z, Qt::NoModifier, QStringLiteral("Z"));  // while the paste goes on
  ASSERT_TRUE(shelltest::runUntil([&] { return far.done(); }, 60000)) << "the paste did not arrive whole";
  std::string got = far.stop();
  const std::size_t z = got.find('Z');
  ASSERT_NE(z, std::string::npos) << "the typed key went out";
  got.erase(z, 1);
  EXPECT_TRUE(got == bytes) << "first difference at byte " << std::mismatch(got.begin(), got.end(), bytes.begin()).first - got.begin();
  EXPECT_EQ(script.cUnexpected, 0) << "no box came up";
}

TEST_F(PasteTest, WithThePortClosedNothingIsSentLater) {
  paste(U"typed while closed\n");
  shelltest::runUntil([] { return false; }, 100);
  Command(IDM_OPEN);
  EXPECT_EQ(receive(1, 500), "");
}

TEST_F(PasteTest, ClosePortDropsTheRest) {
  Command(IDM_OPEN);
  paste(std::u32string(200000, U'x'));
  EXPECT_EQ(receive(20000, 5000).size(), 20000u);
  key(Qt::Key_F4, Qt::NoModifier);  // Close Port, by its accelerator
  receive(200000, 300);             // what the line held before the port closed
  Command(IDM_OPEN);
  EXPECT_EQ(receive(1, 500), "") << "the paste went on after Close Port";
}

// The far end goes away in the middle of a paste held by XOFF: one "Error writing port" box for the
// connection, not one a character; the rest of the paste is dropped with the line, so that with
// --reconnect the new device gets none of it, rather than its end with a hole before it.
struct UnplugCase {
  const char* pszName;
  std::vector<const char*> args;
  bool fReconnect;
  std::size_t cchPaste;  // enough to outlast the reconnect while every write fails
  friend void PrintTo(const UnplugCase& c, std::ostream* os) { *os << c.pszName; }
};

class PasteUnplugTest : public PasteTest, public ::testing::WithParamInterface<UnplugCase> {
 protected:
  std::vector<const char*> Args() const override { return GetParam().args; }
  bool TitleBecomes(const char* pszState) {
    return shelltest::runUntil([&] { return Title().endsWith(QString::fromUtf8(pszState)); }, 5000);
  }
};

TEST_P(PasteUnplugTest, DropsThePasteAndTellsOnce) {
  shelltest::ModalScript script;
  script.box();
  Command(IDM_OPEN);
  ASSERT_TRUE(line.write("\x13"));  // XOFF, and never XON
  shelltest::runUntil([] { return false; }, 50);
  std::u32string text;
  char buf[32];
  for (int n = 0; text.size() < GetParam().cchPaste; ++n) {
    std::snprintf(buf, sizeof buf, "%06d pasted\n", n);
    text += std::u32string(buf, buf + std::char_traits<char>::length(buf));
  }
  paste(text);
  shelltest::runUntil([] { return false; }, 200);  // the type-ahead buffer fills behind the held line
  line.closeMaster();
  ASSERT_TRUE(TitleBecomes(GetParam().fReconnect ? "\u2014 reconnecting" : "\u2014 unplugged")) << Title().toStdString();
  std::string sAfter;
  if (GetParam().fReconnect) {
    support::PtyLine back{"pty0"};
    ASSERT_TRUE(back.ok());
    ASSERT_TRUE(TitleBecomes("\u2014 open")) << Title().toStdString();
    Receiver far(back.master(), 1);
    shelltest::runUntil([&] { return far.done(); }, 1000);
    sAfter = far.stop();
  } else {
    shelltest::runUntil([] { return false; }, 1000);
  }
  EXPECT_EQ("", sAfter.substr(0, 40)) << sAfter.size() << " bytes of the paste reached the new device";
  EXPECT_EQ("Error writing port", script.texts.join('|').toStdString());
  EXPECT_EQ(0, script.cUnexpected) << "boxes beyond the first";
}

INSTANTIATE_TEST_SUITE_P(
    Paste, PasteUnplugTest,
    ::testing::Values(UnplugCase{"Unplugged", {"--flow", "xonxoff"}, false, 100000},
                      UnplugCase{"Reconnected", {"--flow", "xonxoff", "--reconnect"}, true, 2000000}),
    [](const auto& info) { return std::string(info.param.pszName); });

// Page Up and Page Down follow the wheel by whole notches, however it is split; without a connection
// their commands are disabled, and so is the wheel.
TEST_F(PasteTest, WheelNotchesPageUpAndDown) {
  Command(IDM_OPEN);
  const auto shows = [&](const std::string& text) {
    for (int r = 0; r < 25; ++r)
      if (row(r) == text) return true;
    return false;
  };
  // in pieces smaller than a page, so that following them never turns Page Mode on
  for (int first = 1; first <= 60; first += 10) {
    std::string lines;
    for (int n = first; n < first + 10; ++n) lines += "line " + std::to_string(n) + "\r\n";
    ASSERT_TRUE(line.write(lines));
    ASSERT_TRUE(shelltest::runUntil([&] { return shows("line " + std::to_string(first + 9) + " "); }, 5000));
  }
  int top = 0;
  ASSERT_EQ(std::sscanf(row(0).c_str(), "line %d", &top), 1) << row(0);
  const auto topIs = [&](int n) { return row(0) == "line " + std::to_string(n) + " "; };
  const auto wheel = [&](int delta) {
    const QPointF at(10, 10);
    QWheelEvent event(at, client()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(client(), &event);
  };
  wheel(60);
  EXPECT_TRUE(topIs(top)) << "half a notch moves nothing: " << row(0);
  wheel(60);
  EXPECT_TRUE(topIs(top - 25)) << row(0);
  for (int i = 0; i < 4; ++i) wheel(-30);
  EXPECT_TRUE(topIs(top)) << row(0);
  Command(IDM_CLOSE);
  wheel(120);
  EXPECT_TRUE(topIs(top)) << row(0);
}

}  // namespace
