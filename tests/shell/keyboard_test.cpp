// Keyboard translation through the real type-ahead buffer and port writer onto a pseudo-terminal.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "os/win/pmwin.h"
#include "tests/support/ptyline.h"
#include "shell/linkora.h"
#include "shelltest.h"
#include "threads/threads.h"

namespace {

// Feeds key events to Filter and reads what comes out at the far end of a pseudo-terminal, so
// translation, the type-ahead buffer and the port writer are tested together. Each table case
// opens the line, sends one key and then a marker, and compares all bytes received. Ctrl is
// checked directly, and a last test fills the buffer with no connection to drain it.
struct KeyCase {
  const char* name;
  USHORT fs;
  UCHAR ch;
  USHORT vkey;
  const char* bytes;  // what reaches the line
  // Counts every byte sent: Ctrl+Home is a four-byte clear and a three-byte home, so 7.
  std::size_t cb;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Fills three fields of a KeyCase at once: the flags, a zero character and the key.
#define VK(k) KC_VIRTUALKEY, 0, k
// With Ctrl, letters of either case become 1 to 26, so 'Z' gives 0x1A, and other characters pass
// unchanged. Ctrl+L is the exception: it redraws the screen and puts nothing on the line.
const KeyCase aKey[] = {
    {"Up", VK(VK_UP), "\x1b[A", 3},
    {"Down", VK(VK_DOWN), "\x1b[B", 3},
    {"Right", VK(VK_RIGHT), "\x1b[C", 3},
    {"Left", VK(VK_LEFT), "\x1b[D", 3},
    {"CtrlUpIsUp", KC_VIRTUALKEY | KC_CTRL, 0, VK_UP, "\x1b[A", 3},
    {"Home", VK(VK_HOME), "\x1b[H", 3},
    {"CtrlHomeClearsThenHomes", KC_VIRTUALKEY | KC_CTRL, 0, VK_HOME, "\x1b[2J\x1b[H", 7},
    {"Printable", KC_CHAR, 'q', 0, "q", 1},
    {"EnterIsCarriageReturnAlone", KC_CHAR | KC_VIRTUALKEY, 0x0D, VK_NEWLINE, "\r", 1},
    {"OtherVirtualKeyByItsCharacter", KC_CHAR | KC_VIRTUALKEY, 0x1B, VK_ESC, "\x1b", 1},
    {"CtrlUpperA", KC_CHAR | KC_CTRL, 'A', 0, "\x01", 1},
    {"CtrlLowerA", KC_CHAR | KC_CTRL, 'a', 0, "\x01", 1},
    {"CtrlZ", KC_CHAR | KC_CTRL, 'Z', 0, "\x1a", 1},
    {"CtrlBracketUnchanged", KC_CHAR | KC_CTRL, '[', 0, "[", 1},
    {"CtrlDigitUnchanged", KC_CHAR | KC_CTRL, '5', 0, "5", 1},
    {"CtrlHighByteUnchanged", KC_CHAR | KC_CTRL, 0xE1, 0, "\xe1", 1},
    {"FunctionKeySendsNothing", VK(VK_F5), "", 0},
    {"CtrlWithoutCharacterSendsNothing", KC_CTRL, 0, 0, "", 0},
    {"CtrlLSendsNothing", KC_CHAR | KC_CTRL, 'L', 0, "", 0},
    {"CtrlLowerLSendsNothing", KC_CHAR | KC_CTRL, 'l', 0, "", 0},
};

class FilterTest : public ::testing::TestWithParam<KeyCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(line.ok());
    // No window is given, so an open failure has to be asked for with ThdOpenError.
    ThdInitialize(NULLHANDLE, line.settings(FALSE));
    ASSERT_EQ(0, ThdOpenError());
  }
  void TearDown() override { ThdTerminate(); }

  shelltest::ScratchDir dir;
  support::PtyLine line{"pty0"};
};

TEST_P(FilterTest, QueuesTheKeysBytes) {
  const KeyCase& k = GetParam();
  EXPECT_EQ(0, Filter(k.fs, k.ch, k.vkey));
  // a marker after the key shows that nothing more, and nothing less, went out before it
  EXPECT_EQ(0, Filter(KC_CHAR, '.', 0));
  // For a key that sends nothing, the marker alone must arrive.
  EXPECT_EQ(std::string(k.bytes, k.cb) + ".", line.read(k.cb + 1, 2000));
}

INSTANTIATE_TEST_SUITE_P(Keys, FilterTest, ::testing::ValuesIn(aKey),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Ctrl, MapsLettersOnly) {
  // '@', '[', '`' and '{' sit directly beside the letter ranges and catch a bound that is off by
  // one.
  const struct {
    UCHAR ch;
    USHORT result;
  } a[] = {{'a', 1}, {'z', 26}, {'A', 1}, {'Z', 26}, {'@', '@'}, {'[', '['}, {'`', '`'}, {'{', '{'}, {0, 0},
           {0x80, 0x80}, {0xFF, 0xFF}};
  for (const auto& c : a) EXPECT_EQ(c.result, Ctrl(c.ch)) << (int)c.ch;
}

TEST(FilterFull, AFullBufferReturnsOne) {
  // no connection: nothing drains the type-ahead buffer, so it fills within its 2056 places
  USHORT rc = 0;
  int cKeys = 0;
  // The limit ends the loop even if Filter never reports a full buffer. With 2056 places, the
  // 2057th key at the latest must fail, leaving cKeys at 2057; a count of 2058 fails the check
  // below.
  while (rc == 0 && cKeys <= 2057) {
    rc = Filter(KC_CHAR, 'a', 0);
    ++cKeys;
  }
  EXPECT_EQ(1, rc);
  EXPECT_LE(cKeys, 2057);
  // an escape sequence that cannot be queued is a failure too
  EXPECT_NE(0, Filter(KC_VIRTUALKEY, 0, VK_UP));
  EXPECT_EQ(1, Filter(KC_VIRTUALKEY | KC_CTRL, 0, VK_HOME));
}

}  // namespace
