// Terminal emulation (--vt) on the real window, screen and thread set, with a pseudo-terminal as the
// line: what the cells show and what goes back to the far end for streams of real programs and for
// each kind of sequence, written down from what xterm shows and answers; the keys; the scroll-back.
// Every test here runs with --vt, so they have a binary of their own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "os/vio/combined.h"
#include "os/vio/glyphs.h"
#include "os/vio/glyphset.h"
#include "os/vio/viospace.h"
#include "os/win/pmwin.h"
#include "os/win/winregistry.h"
#include "resources/resid.h"
#include "extras/vt.h"
#include "os/dos/doscalls.h"
#include "screen/aviostate.h"
#include "terminaltest.h"
#include "threads/threads.h"

namespace {

std::string Fixture(const char* name) {
  std::ifstream in(std::string(LINKORA_VT_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void AppendUtf8(std::string& s, char32_t cp) {
  char ach[4];
  s.append(ach, static_cast<std::size_t>(VtUtf8(cp, ach)));
}

// A run of cells: from (row, col), text (UTF-8) in attribute attr.
struct Span {
  int row;
  int col;
  const char* text;
  std::uint8_t attr;
};

class VtTest : public shelltest::TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    Start({"--vt"});
    Command(IDM_OPEN);
  }
  // the emulator's screen and scroll-back outlive the window: the next test starts as a new program
  // does, not on a view this one left far back (whose first catch-up would turn Page Mode on)
  void TearDown() override {
    TerminalTest::TearDown();
    VtReset();
  }
  const os::vio::Space& Space() const { return *os::vio::spaceOf(hVPS); }
  // Row r as text, a wide character once, a character with marks as its text, trailing blanks left out.
  std::string Row(int r) const {
    std::string s;
    for (int c = 0; c < os::vio::kCols; ++c) {
      const os::vio::GlyphSource src = os::vio::glyphSource(Space().cells[r][c].ch);
      if (src.half == 2) continue;
      for (const char32_t cp : os::vio::combinedText(src.cp)) AppendUtf8(s, cp);
    }
    return s.erase(s.find_last_not_of(' ') + 1);
  }
  // Every row, joined by '|', the blank rows at the end left out.
  std::string Screen() const {
    std::string s;
    for (int r = 0; r < os::vio::kRows; ++r) s += (r ? "|" : "") + Row(r);
    return s.erase(s.find_last_not_of('|') + 1);
  }
  // The far end sends bytes; success once the screen shows expected (5 s at most), else what it shows.
  ::testing::AssertionResult SendAndShow(const std::string& bytes, const std::string& expected) {
    if (!line.write(bytes)) return ::testing::AssertionFailure() << "the far end could not write";
    if (shelltest::runUntil([&] { return Screen() == expected; }, 5000)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen shows \"" << Screen() << '"';
  }
  // What came back to the far end, the window going on meanwhile (it hands the answers over at its
  // catch-ups): until pred holds of it (5 s at most), then 300 ms more for anything after it.
  std::string AnswersUntil(const std::function<bool(const std::string&)>& pred) {
    std::string s;
    const auto take = [&] {
      s += line.read(4096, 0);
      return pred(s);
    };
    if (!pred(s)) shelltest::runUntil(take, 5000);
    shelltest::runUntil([] { return false; }, 300);
    return s + line.read(4096, 0);
  }
  // The same, until as many bytes as expected came.
  std::string Answers(const std::string& expected) {
    return AnswersUntil([&](const std::string& s) { return s.size() >= expected.size(); });
  }
  void ExpectSpans(const std::vector<Span>& spans) {
    for (const Span& sp : spans) {
      std::string text;
      int col = sp.col;
      for (int k = 0; sp.text[k] != '\0'; ++col) {
        const os::vio::Cell& cell = Space().cells[sp.row][col];
        EXPECT_EQ(sp.attr, cell.attr) << "row " << sp.row << " col " << col << " in \"" << sp.text << '"';
        const os::vio::GlyphSource src = os::vio::glyphSource(cell.ch);
        std::string one;
        AppendUtf8(one, src.cp);
        text += one;
        k += static_cast<int>(one.size());
      }
      EXPECT_EQ(sp.text, text) << "row " << sp.row;
    }
  }
  // Shift+Insert with text on the clipboard, as a user pastes.
  void Paste(const std::u32string& text) {
    QApplication::clipboard()->setText(QString::fromStdU32String(text));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
    QCoreApplication::sendEvent(os::win::widgetOf(hWndClient), &down);
  }
  void Key(USHORT fs, UCHAR ch, USHORT vkey) {
    WinSendMsg(hWndClient, WM_CHAR, MPFROM2SHORT(fs, 1), MPFROM2SHORT(ch, vkey));
  }
};

// The title tells the mode, after the connection's state.
TEST_F(VtTest, TitleEndsWithTheMode) {
  EXPECT_TRUE(shelltest::runUntil([&] { return Title() == "Linkora \u2014 pty0 9600 8N1 \u2014 open \u2014 vt"; }))
      << Title().toStdString();
}

// ---- recorded streams ----

// `ls --color=always -1` recorded on a pseudo-terminal (LS_COLORS di=01;34:ln=01;36:ex=01;32): bold
// colours show as the bright ones, a name without colour in the default light grey.
TEST_F(VtTest, LsColorShowsEachNameInItsColour) {
  ASSERT_TRUE(SendAndShow(Fixture("ls-color.bin"), "bin|docs|link|notes.txt|run.sh"));
  ExpectSpans({{0, 0, "bin", 0x09}, {1, 0, "docs", 0x09}, {2, 0, "link", 0x0B}, {3, 0, "notes.txt", 0x07},
               {4, 0, "run.sh", 0x0A}});
  EXPECT_EQ(5, Space().cursorRow);
  EXPECT_EQ(0, Space().cursorCol);
  EXPECT_EQ("", Answers(""));
}

// A busybox shell's greeting and prompt, then its cursor query: the answer is the cursor after "~ # ".
TEST_F(VtTest, BusyboxPromptIsAnsweredWithTheCursorAfterIt) {
  ASSERT_TRUE(SendAndShow(Fixture("busybox-prompt.bin"),
                          "||BusyBox v1.36.1 (Debian 1:1.36.1-9) built-in shell (ash)|"
                          "Enter 'help' for a list of built-in commands.||~ #"));
  EXPECT_EQ("\x1b[6;5R", Answers("\x1b[6;5R"));
  EXPECT_EQ(5, Space().cursorRow);
  EXPECT_EQ(4, Space().cursorCol);
}

// A systemd boot's probes (the size, then a cursor report from the far corner between save and
// restore), its coloured status lines, DSR 5 and DA: four answers in order, the text from the top.
TEST_F(VtTest, SystemdBootProbesAreAnsweredInOrderAndItsStatusIsColoured) {
  ASSERT_TRUE(SendAndShow(Fixture("systemd-boot.bin"),
                          "[  OK  ] Reached target Local File Systems.|"
                          "         Starting systemd-journald.service - Journal Service...|"
                          "[FAILED] Failed to start network.service."));
  EXPECT_EQ("\x1b[8;25;80t\x1b[25;80R\x1b[0n\x1b[?1;2c", Answers("\x1b[8;25;80t\x1b[25;80R\x1b[0n\x1b[?1;2c"));
  ExpectSpans({{0, 0, "[", 0x07}, {0, 1, "  OK  ", 0x02}, {0, 7, "] Reached target ", 0x07},
               {0, 24, "Local File Systems", 0x0F}, {0, 42, ".", 0x07},
               {1, 18, "systemd-journald.service", 0x0F}, {2, 1, "FAILED", 0x0C}, {2, 25, "network.service", 0x0F}});
}

// vim recorded on a 25 x 80 pseudo-terminal: it opens on the alternate screen (its text, its blue
// tildes, its message line; its two cursor probes answered), and :q gives back the shell's screen.
TEST_F(VtTest, VimOnTheAlternateScreenAndBack) {
  ASSERT_TRUE(SendAndShow("$ vim f.txt\r\n", "$ vim f.txt"));
  std::string expected = "one|two|three";
  for (int r = 3; r < 24; ++r) expected += "|~";
  expected += "|\"f.txt\" 3L, 14B";
  ASSERT_TRUE(SendAndShow(Fixture("vim-open.bin"), expected));
  ExpectSpans({{0, 0, "one", 0x07}, {3, 0, "~", 0x09}, {23, 0, "~", 0x09}, {24, 0, "\"f.txt\"", 0x07}});
  const std::string answers = AnswersUntil([](const std::string& s) {
    const std::size_t first = s.find("\x1b[2;2R");
    return first != std::string::npos && s.find("\x1b[3;1R", first) != std::string::npos;
  });
  const std::size_t first = answers.find("\x1b[2;2R");
  ASSERT_NE(std::string::npos, first) << answers;
  EXPECT_NE(std::string::npos, answers.find("\x1b[3;1R", first)) << answers;
  ASSERT_TRUE(SendAndShow(Fixture("vim-quit.bin"), "$ vim f.txt"));
  EXPECT_EQ(1, Space().cursorRow);
  EXPECT_EQ(0, Space().cursorCol);
}

// ---- each kind of sequence ----

TEST_F(VtTest, ControlsCursorMovesErasesAndEdits) {
  static const struct {
    const char* name;
    const char* bytes;
    const char* screen;
  } aCase[] = {
      {"CR returns to the line's start", "10%\r20%\r30%\r\n", "30%"},
      {"BS moves left and erases nothing", "abc\b\bX", "aXc"},
      {"TAB goes to the next multiple of 8", "a\tb\tc", "a       b       c"},
      {"LF keeps the column", "ab\ncd", "ab|  cd"},
      {"CUU CUD CUF CUB with counts", "\x1b[5;5H\x1b[2A\x1b[3B\x1b[4C\x1b[2DX", "|||||      X"},
      {"CUP and HVP are clamped to the screen", "\x1b[99;99HZ\x1b[3;2fY", ""},
      {"CHA and VPA", "abcdef\x1b[3GX\x1b[3dY", "abXdef||   Y"},
      {"save and restore the cursor: ESC 7/8 and CSI s/u", "\x1b[2;3Ha\x1b" "7\x1b[1;1Hb\x1b" "8c\x1b[s\x1b[5;1Hd\x1b[ue",
       "b|  ace|||d"},
      {"EL 0, 1 and 2", "abcdef\x1b[4G\x1b[K\r\nabcdef\x1b[4G\x1b[1K\r\nabcdef\x1b[2K", "abc|    ef"},
      {"ED 0, 1 and 2", "one\r\ntwo\r\nthree\x1b[2;2H\x1b[J", "one|t"},
      {"ED 1 erases up to the cursor", "one\r\ntwo\r\nthree\x1b[2;2H\x1b[1J", "|  o|three"},
      {"ED 2 erases everything", "one\r\ntwo\x1b[2J", ""},
      {"ICH and DCH", "abcdef\x1b[1;3H\x1b[2@\r\nabcdef\x1b[2;3H\x1b[2P", "ab  cdef|abef"},
      {"IL and DL", "1\r\n2\r\n3\x1b[2;1H\x1b[L\x1b[4;1H\x1b[M", "1||2"},
      {"a scroll region keeps the rows outside it", "top\x1b[2;4r\x1b[2;1Ha\r\nb\r\nc\r\nd\x1b[r\x1b[5;1Hfoot",
       "top|b|c|d|foot"},
      {"?1049 leaves the alternate screen with the cursor restored", "main\x1b[?1049h\x1b[2J\x1b[Halt\x1b[?1049l!",
       "main!"},
      {"?47 and ?1047 leave the alternate screen with the cursor where it went",
       "main\x1b[?47h\x1b[2J\x1b[Halt\x1b[?47l!\r\nmain\x1b[?1047h\x1b[2J\x1b[Halt\x1b[?1047l?", "mai?|main"},
      {"autowrap at column 80", "", ""},  // its bytes and screen are made below
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.name);
    std::string bytes = std::string("\x1b" "c") + c.bytes;  // RIS: each case on a fresh screen
    std::string screen = c.screen;
    // the cases whose screens are too long to write out
    if (std::string(c.name) == "autowrap at column 80") {
      bytes = std::string("\x1b" "c") + std::string(85, 'w');
      screen = std::string(80, 'w') + "|wwwww";
    } else if (std::string(c.name).starts_with("CUP")) {
      screen = "|| Y" + std::string(22, '|') + std::string(79, ' ') + "Z";
    }
    EXPECT_TRUE(SendAndShow(bytes, screen)) << Screen();
  }
}

// Without autowrap the last column takes every character past it.
TEST_F(VtTest, AutowrapOffOverwritesTheLastColumn) {
  EXPECT_TRUE(SendAndShow("\x1b[?7l" + std::string(79, 'a') + "bcd", std::string(79, 'a') + "d")) << Screen();
}

TEST_F(VtTest, SgrColoursAndAttributes) {
  ASSERT_TRUE(SendAndShow("\x1b[31mr\x1b[42mg\x1b[39;49md\x1b[1mB\x1b[22mn\x1b[7mR\x1b[27mn\x1b[4mU\x1b[24mn"
                          "\x1b[97;104mb\x1b[0mz\x1b[38;5;196mX\x1b[38;5;21;48;5;231mY\x1b[0;38;5;244mG\x1b[1;35mM",
                          "rgdBnRnUnbzXYGM"));
  ExpectSpans({{0, 0, "r", 0x04}, {0, 1, "g", 0x24}, {0, 2, "d", 0x07}, {0, 3, "B", 0x0F}, {0, 4, "n", 0x07},
               {0, 5, "R", 0x70}, {0, 6, "n", 0x07}, {0, 7, "U", 0x07}, {0, 8, "n", 0x07}, {0, 9, "b", 0x9F},
               {0, 10, "z", 0x07}, {0, 11, "X", 0x04}, {0, 12, "Y", 0xF1}, {0, 13, "G", 0x07}, {0, 14, "M", 0x0D}});
  EXPECT_EQ(os::vio::kUnderline, Space().cells[0][7].flags);
  EXPECT_EQ(0, Space().cells[0][8].flags);
}

// UTF-8 in: every character one cell (Latin, Greek, Cyrillic, box drawing, blocks), a wide one two.
TEST_F(VtTest, Utf8CharactersAndWideOnes) {
  ASSERT_TRUE(SendAndShow("Gr\xc3\xbc\xc3\x9f" "e caf\xc3\xa9 \xce\xa9\xce\xbb \xd0\x96 \xe2\x94\x8c\xe2\x94\x80\xe2\x95\xad \xe2\x96\x88\xe2\x96\x91 \xe4\xb8\xad!",
                          "Gr\xc3\xbc\xc3\x9f" "e caf\xc3\xa9 \xce\xa9\xce\xbb \xd0\x96 \xe2\x94\x8c\xe2\x94\x80\xe2\x95\xad \xe2\x96\x88\xe2\x96\x91 \xe4\xb8\xad!"));
  // the wide character fills columns 23 and 24, and the next one follows it
  EXPECT_EQ(1, os::vio::glyphSource(Space().cells[0][23].ch).half);
  EXPECT_EQ(2, os::vio::glyphSource(Space().cells[0][24].ch).half);
  EXPECT_EQ('!', Space().cells[0][25].ch);
  // what code page 850 has is drawn from its byte
  EXPECT_EQ(0x81, Space().cells[0][2].ch);
}

// A character's combining marks show in its cell, composed as xterm shows them: "e" and U+0301 as
// "é" (file names made on macOS come so), Vietnamese's two marks as one letter, an acute over an
// x, which Unicode has no letter for, drawn over it; the cursor after them as after the letters
// alone; and a triple click and Ctrl+Insert copy them with their marks.
TEST_F(VtTest, CombiningMarksShowInTheirCharactersCellAndCopyWithIt) {
  ASSERT_TRUE(SendAndShow("caf\x65\xcc\x81 Vie\xcc\xa3\xcc\x82t x\xcc\x81!", "caf\xc3\xa9 Vi\xe1\xbb\x87t x\xcc\x81!"));
  EXPECT_EQ(12, Space().cursorCol);
  QWidget* client = os::win::widgetOf(hWndClient);
  const QPointF at(2.5 * os::vio::glyphWidth(), 0.5 * os::vio::glyphHeight());
  const auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, client->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(client, &event);
  };
  for (const QEvent::Type press : {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick, QEvent::MouseButtonPress}) {
    mouse(press, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
  }
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_Insert, Qt::ControlModifier);
  QCoreApplication::sendEvent(client, &copy);
  EXPECT_EQ(U"caf\u00e9 Vi\u1ec7t x\u0301!", QApplication::clipboard()->text().toStdU32String());
}

// ?25 hides and shows the cursor; a malformed or unknown sequence never stalls what follows.
TEST_F(VtTest, CursorModeAndUnknownSequences) {
  ASSERT_TRUE(SendAndShow("\x1b[?25la", "a"));
  EXPECT_TRUE(shelltest::runUntil([&] { return Space().cursor.attr == 0xFFFF; }));
  ASSERT_TRUE(SendAndShow("\x1b[?25hb\x1b[99;99;99;99;99;99;99;99;99;99;99;99;99;99;99;99;99;99;99zc\x1b]0;t\x07"
                          "d\x1bP junk \x1b\\e\x1b[?9999hf\x9bg",
                          "abcdef\xef\xbf\xbdg"));
  EXPECT_NE(0xFFFF, Space().cursor.attr);
}

// A character that one read ends inside and the next completes shows whole (libvterm 0.1.4 alone shows
// two U+FFFD), and text that is no UTF-8 shows U+FFFD.
TEST_F(VtTest, Utf8SplitBetweenReadsAndInvalidBytes) {
  ASSERT_TRUE(SendAndShow("a\xe2", "a"));
  ASSERT_TRUE(SendAndShow("\x96\xbd" "b", "a\xe2\x96\xbd" "b")) << Screen();
  ASSERT_TRUE(SendAndShow("\xff\xcf" "c", "a\xe2\x96\xbd" "b\xef\xbf\xbd\xef\xbf\xbd" "c")) << Screen();
}

// The DEC line-drawing set (ESC ( 0, and G1 by SO) turns letters into lines, also after a character
// of UTF-8 in the same read; ESC ( B gives the letters back.
TEST_F(VtTest, LineDrawingSetAroundUtf8) {
  EXPECT_TRUE(SendAndShow("\x1b(0l\xc3\xa9lq\x1b(Bl\r\n\x1b)0\x0eq\xce\xa9x\x0fx",
                          "\xe2\x94\x8c\xc3\xa9\xe2\x94\x8c\xe2\x94\x80l|\xe2\x94\x80\xce\xa9\xe2\x94\x82x"));
}

// A CSI of more parameters than libvterm 0.1.4 has room for, also one that ends a string, is taken
// without a crash, and what follows shows.
TEST_F(VtTest, LongParameterListsAfterAndInsideStrings) {
  std::string csi = "\x1b[";
  for (int k = 0; k < 40; ++k) csi += "1;";
  csi += "1m";
  ASSERT_TRUE(SendAndShow(csi + "a\x1b]0;title" + csi + "b\x1bPq" + csi + "c", "abc")) << Screen();
}

// ---- keys ----

TEST_F(VtTest, KeysSendWhatXtermSends) {
  using namespace std::literals;
  static const struct {
    const char* name;
    USHORT fs;
    UCHAR ch;
    USHORT vkey;
    std::string_view bytes;
  } aCase[] = {
      {"Delete", KC_VIRTUALKEY, 0, VK_DELETE, "\x1b[3~"},
      {"Insert", KC_VIRTUALKEY, 0, VK_INSERT, "\x1b[2~"},
      {"End", KC_VIRTUALKEY, 0, VK_END, "\x1b[F"},
      {"Home", KC_VIRTUALKEY, 0, VK_HOME, "\x1b[H"},
      {"Up", KC_VIRTUALKEY, 0, VK_UP, "\x1b[A"},
      {"Ctrl+Right", KC_VIRTUALKEY | KC_CTRL, 0, VK_RIGHT, "\x1b[1;5C"},
      {"F2", KC_VIRTUALKEY, 0, VK_F2, "\x1bOQ"},
      {"F5", KC_VIRTUALKEY, 0, VK_F5, "\x1b[15~"},
      {"F9", KC_VIRTUALKEY, 0, VK_F9, "\x1b[20~"},
      {"F11", KC_VIRTUALKEY, 0, VK_F11, "\x1b[23~"},
      {"F12", KC_VIRTUALKEY, 0, VK_F12, "\x1b[24~"},
      {"Shift+Tab", KC_VIRTUALKEY | KC_SHIFT, 0, VK_BACKTAB, "\x1b[Z"},
      {"Alt+x", KC_CHAR | KC_ALT, 'x', 0, "\x1bx"},
      {"Alt+Enter", KC_CHAR | KC_VIRTUALKEY | KC_ALT, 0x0D, VK_NEWLINE, "\x1b\r"},
      {"Ctrl+[", KC_CHAR | KC_CTRL, '[', 0, "\x1b"},
      {"Ctrl+\\", KC_CHAR | KC_CTRL, '\\', 0, "\x1c"},
      {"Ctrl+]", KC_CHAR | KC_CTRL, ']', 0, "\x1d"},
      {"Ctrl+Space", KC_CHAR | KC_VIRTUALKEY | KC_CTRL, ' ', VK_SPACE, "\0"sv},
      {"Ctrl+2", KC_CHAR | KC_CTRL, '2', 0, "\0"sv},
      {"Ctrl+3", KC_CHAR | KC_CTRL, '3', 0, "\x1b"},
      {"Ctrl+4", KC_CHAR | KC_CTRL, '4', 0, "\x1c"},
      {"Ctrl+5", KC_CHAR | KC_CTRL, '5', 0, "\x1d"},
      {"Ctrl+6", KC_CHAR | KC_CTRL, '6', 0, "\x1e"},
      {"Ctrl+^", KC_CHAR | KC_CTRL | KC_SHIFT, '^', 0, "\x1e"},
      {"Ctrl+/", KC_CHAR | KC_CTRL, '/', 0, "\x1f"},
      {"Ctrl+_", KC_CHAR | KC_CTRL | KC_SHIFT, '_', 0, "\x1f"},
      {"Ctrl+8", KC_CHAR | KC_CTRL, '8', 0, "\x7f"},
      {"Alt+Ctrl+6", KC_CHAR | KC_CTRL | KC_ALT, '6', 0, "\x1b\x1e"},
      {"Ctrl+1, as ever", KC_CHAR | KC_CTRL, '1', 0, "1"},
      {"Ctrl+C, as ever", KC_CHAR | KC_CTRL, 'c', 0, "\x03"},
      {"Enter, as ever", KC_CHAR | KC_VIRTUALKEY, 0x0D, VK_NEWLINE, "\r"},
      {"a typed letter of the code page goes as UTF-8", KC_CHAR, 0x81, 0, "\xc3\xbc"},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.name);
    Key(c.fs, c.ch, c.vkey);
    EXPECT_EQ(c.bytes, line.read(c.bytes.size(), 3000));
  }
}

// ?1 turns the cursor keys to the application's form; answers go before a key typed after them.
TEST_F(VtTest, ApplicationCursorKeysAndAnswersBeforeKeys) {
  ASSERT_TRUE(SendAndShow("\x1b[?1hx", "x"));
  Key(KC_VIRTUALKEY, 0, VK_UP);
  Key(KC_VIRTUALKEY, 0, VK_HOME);
  EXPECT_EQ("\x1bOA\x1bOH", line.read(6, 3000));
  // the query is fed while the window does not run, so its answer waits for the next catch-up
  ASSERT_TRUE(line.write("\x1b[5n"));
  // the line quiet for 50 ms on end: the pty has handed the bytes over and the screen writer fed them
  for (int ms = 0, msQuiet = 0; ms < 3000 && msQuiet < 50; ++ms) {
    msQuiet = line.pendingInput() > 0 || ThdBlockPending() ? 0 : msQuiet + 1;
    DosSleep(1);
  }
  Key(KC_CHAR, 'k', 0);
  EXPECT_EQ("\x1b[0nk", Answers("\x1b[0nk"));
}

// A paste goes as UTF-8, line ends as Enter; once the far end asks (?2004), wrapped as xterm wraps it.
TEST_F(VtTest, PasteGoesAsUtf8AndIsBracketedWhenAsked) {
  Paste(U"\u00e9\u2192\u4e2d\x01\n");
  EXPECT_EQ("\xc3\xa9\xe2\x86\x92\xe4\xb8\xad\r", line.read(10, 3000));
  ASSERT_TRUE(SendAndShow("\x1b[?2004hx", "x"));
  Paste(U"ls\n");
  EXPECT_EQ("\x1b[200~ls\r\x1b[201~", line.read(15, 3000));
}

// A line that software flow control holds, with the type-ahead buffer full: the far end's query is
// answered once the line goes on, after the keys typed before it (the catch-up had waited for room and
// then dropped the answer).
class VtHeldLineTest : public VtTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    Start({"--vt", "--flow", "xonxoff"});
    Command(IDM_OPEN);
  }
};

TEST_F(VtHeldLineTest, AnswerWaitsForRoomAndGoesAfterTheKeysBeforeIt) {
  constexpr char chXon = 0x11;
  constexpr char chXoff = 0x13;
  ASSERT_TRUE(SendAndShow(std::string(1, chXoff) + "x", "x"));
  // the port writer takes '#' and holds it, then the keys fill the buffer
  ASSERT_EQ(ThdPutChar('#'), 0);
  ASSERT_TRUE(shelltest::runUntil([] { return ThdRoom() == TYPEAHEAD_SIZE; }, 3000));
  std::string sTyped;
  for (int i = 0; i < TYPEAHEAD_SIZE; ++i) sTyped += static_cast<char>('a' + i % 26);
  ASSERT_EQ(ThdPutString(sTyped.data(), static_cast<SHORT>(sTyped.size())), 0);
  ASSERT_EQ(line.read(1, 50), "") << "XOFF did not hold the line";
  ASSERT_TRUE(SendAndShow("\x1b[6ny", "xy"));
  shelltest::runUntil([] { return !VtUndrawn(); }, 300);  // catch-ups meanwhile
  ASSERT_TRUE(line.write(std::string(1, chXon)));
  const std::string sExpected = "#" + sTyped + "\x1b[1;2R";
  EXPECT_EQ(sExpected, Answers(sExpected));
}

// --charset cp850: the far end's bytes are code page 850 (escapes still work), and so are the keys sent.
class VtCp850Test : public VtTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    Start({"--vt", "--charset", "cp850"});
    Command(IDM_OPEN);
  }
};

TEST_F(VtCp850Test, BytesShownAndKeysSentInTheCodePage) {
  ASSERT_TRUE(SendAndShow("\x1b[31mGr\x81\xe1" "e \xda\xc4\xbf", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90"));
  ExpectSpans({{0, 0, "Gr\xc3\xbc", 0x04}});
  Key(KC_CHAR, 0x81, 0);
  Key(KC_CHAR | KC_ALT, 0x81, 0);
  EXPECT_EQ("\x81\x1b\x81", line.read(3, 3000));
  Paste(U"\u00fc\n");
  EXPECT_EQ("\x81\r", line.read(2, 3000));
}

// ---- scroll-back and Page Mode ----

std::string Numbered(int first, int last) {
  std::string s;
  for (int n = first; n <= last; ++n) s += std::to_string(n) + "\r\n";
  return s;
}
std::string Rows(int first, int last) {
  std::string s;
  for (int n = first; n <= last; ++n) s += (n > first ? "|" : "") + std::to_string(n);
  return s;
}

TEST_F(VtTest, PageUpAndDownGoThroughTheScrollBack) {
  for (int n = 1; n <= 60; n += 10) ASSERT_TRUE(SendAndShow(Numbered(n, n + 9), Rows(std::max(1, n + 10 - 24), n + 9)));
  Command(IDM_UP);
  EXPECT_TRUE(shelltest::runUntil([&] { return Screen() == Rows(12, 36); })) << Screen();
  Command(IDM_UP);
  EXPECT_TRUE(shelltest::runUntil([&] { return Screen() == Rows(1, 25); })) << Screen();
  Command(IDM_DOWN);
  EXPECT_TRUE(shelltest::runUntil([&] { return Screen() == Rows(26, 50); })) << Screen();
  Command(IDM_DOWN);
  EXPECT_TRUE(shelltest::runUntil([&] { return Screen() == Rows(37, 60); })) << Screen();
}

// A burst the line hands over as fast as it is read, as a program on a pseudo-terminal or a TCP relay
// writes it, is followed to its last line: the emulator may not take a block's many short lines past a
// page before the window catches up, which would turn Page Mode on and leave the view on an early page.
struct VtBurst {
  const char* name;
  std::string bytes;
  std::string lastPage;
};

TEST_F(VtTest, BurstsOfShortLinesAreFollowedToTheirEnd) {
  // no scheduling stall of this test's thread may outlast the hold: the window here catches up whenever asked
  const LONG lHoldMsBefore = ThdSetHoldLimit(60000);
  const VtBurst aCase[] = {
      {"numbers", Numbered(1, 300), Rows(277, 300)},
      {"empty lines, eighty to a block", std::string(300, '\n') + "end", std::string(24, '|') + "end"},
  };
  for (const VtBurst& c : aCase) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SendAndShow("\x1b[H\x1b[2J", ""));
    EXPECT_TRUE(SendAndShow(c.bytes, c.lastPage));
  }
  ThdSetHoldLimit(lHoldMsBefore);
}

// The scroll-back keeps the newest 10 000 lines that left the screen: paging back stops at the oldest.
TEST_F(VtTest, ScrollBackKeepsTenThousandLines) {
  // 10 030 lines and the empty row after them: 10 006 left the screen, the first 6 are gone
  ASSERT_TRUE(line.write(Numbered(1, 10030) + "\x1b[6n"));
  ASSERT_EQ("\x1b[25;1R", Answers("\x1b[25;1R"));  // the emulator has taken them all
  for (int k = 0; k < 450 && Screen() != Rows(10007, 10030); ++k) Command(IDM_DOWN);
  ASSERT_EQ(Rows(10007, 10030), Screen());
  for (int k = 0; k < 450; ++k) Command(IDM_UP);
  EXPECT_EQ(Rows(7, 31), Screen());
}

// Page Mode holds the page while the emulator goes on: the lines that reach its rows are drawn, those
// past it wait; Page Down then shows where the emulator got to.
TEST_F(VtTest, PageModeFreezesTheViewWhileTheEmulatorGoesOn) {
  ASSERT_TRUE(SendAndShow(Numbered(1, 10), Rows(1, 10)));
  Command(IDM_PAGEMODE);
  ASSERT_TRUE(line.write(Numbered(11, 40) + "\x1b[6n"));
  // the answer shows that the emulator took every line: the cursor is on the last row
  EXPECT_EQ("\x1b[25;1R", Answers("\x1b[25;1R"));
  EXPECT_EQ(Rows(1, 25), Screen());
  Command(IDM_DOWN);
  EXPECT_TRUE(shelltest::runUntil([&] { return Screen() == Rows(17, 40); })) << Screen();
}


// Page Mode off follows the newest line again at once, however far back the view stood: a view held
// 10 000 lines back had moved one page on at each catch-up and turned Page Mode back on, so that only
// some 400 Page Downs led back to the live screen.
TEST_F(VtTest, PageModeOffReturnsToTheLiveScreen) {
  ASSERT_TRUE(SendAndShow(Numbered(1, 10), Rows(1, 10)));
  Command(IDM_PAGEMODE);
  ASSERT_TRUE(line.write(Numbered(11, 10030) + "\x1b[6n"));
  ASSERT_EQ("\x1b[25;1R", Answers("\x1b[25;1R"));  // the emulator has taken them all
  ASSERT_TRUE(shelltest::runUntil([&] { return Screen() == Rows(7, 31); })) << Screen();  // the oldest kept
  Command(IDM_PAGEMODE);
  EXPECT_TRUE(shelltest::runUntil([&] { return Screen() == Rows(10007, 10030); })) << Screen();
  // and it goes on following
  EXPECT_TRUE(SendAndShow(Numbered(10031, 10032), Rows(10009, 10032)));
}

}  // namespace
