// The whole program as a person uses it: the real window under Xvfb, keys typed with xdotool, a
// pseudo-terminal as the serial line (the test holds the master), the screen read from the paint log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/e2e/desktop.h"
#include "tests/e2e/paintlog.h"
#include "tests/e2e/proc.h"
#include "tests/e2e/xserver.h"
#include "tests/net/ser2net.h"
#include "tests/support/ptyline.h"

// AddressSanitizer's quarantine keeps freed memory resident, so resident sizes mean nothing under it.
#if defined(__SANITIZE_ADDRESS__)
#define E2E_ADDRESS_SANITIZER
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define E2E_ADDRESS_SANITIZER
#endif
#endif

namespace {

using e2e::Desktop;
using e2e::fileText;
using e2e::kStartMs;
using e2e::kStepMs;
using e2e::waitUntil;

// The pull-downs of the menu bar by their mnemonics; the system menu has none.
const std::string kSystemMenu;
const std::string kSession = "s";
const std::string kCommands = "c";

// True while the process has a descriptor open on path.
bool holds(pid_t pid, const std::string& path) {
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code ecLink;
    if (std::filesystem::read_symlink(fd.path(), ecLink) == path) return true;
  }
  return false;
}

std::function<bool(const e2e::Paint&)> showsRow(const std::string& text) {
  return [text](const e2e::Paint& p) { return e2e::rowOf(p, text) >= 0; };
}

std::function<bool(const e2e::Paint&)> topRowIs(const std::string& text) {
  return [text](const e2e::Paint& p) { return e2e::trimmed(p.rows[0]) == text; };
}

std::string numbered(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "line %02d", n);
  return text;
}

TEST_F(Desktop, TalksOnAPseudoTerminalThroughTheRealWindow) {
  support::PtyLine line{path("pty0")};
  ASSERT_TRUE(line.ok());
  e2e::PaintLog log(path("paint.log"));
  ASSERT_TRUE(startOnPty0()) << programLog();
  ASSERT_TRUE(log.waitFor([](const e2e::Paint&) { return true; }, kStepMs)) << "nothing painted\n" << programLog();
  EXPECT_FALSE(holds(program_.pid(), line.slavePath())) << "the port is open before F3";
  EXPECT_EQ(windowName(), "Linkora \u2014 pty0 115200 8N1 \u2014 closed");

  // F3 opens the port; the keys after it go out as the line's bytes, in order
  keys({"F3", "h", "i", "Return", "Up", "ctrl+c"});
  EXPECT_EQ(line.read(7, kStepMs), "hi\r\x1B[A\x03");
  EXPECT_TRUE(holds(program_.pid(), line.slavePath()));
  const termios t = line.slaveTermios();
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << "the line is raw";
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), unsigned(CS8)) << "8 data bits, no parity, 1 stop bit";
  EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
  EXPECT_EQ(windowName(), "Linkora \u2014 pty0 115200 8N1 \u2014 open");

  ASSERT_TRUE(line.write("hello\r\n"));
  EXPECT_TRUE(log.waitFor(showsRow("hello"), kStepMs)) << e2e::show(log.last());

  // more than a page, in pieces smaller than one, so that following them never turns Page Mode on
  for (int first = 1; first <= 60; first += 10) {
    std::string text;
    for (int n = first; n < first + 10; ++n) text += numbered(n) + "\r\n";
    ASSERT_TRUE(line.write(text));
    ASSERT_TRUE(log.waitFor(showsRow(numbered(first + 9)), kStepMs)) << e2e::show(log.last());
  }
  const std::string top = e2e::trimmed(log.last().rows[0]);
  int topLine = 0;
  ASSERT_EQ(std::sscanf(top.c_str(), "line %d", &topLine), 1) << e2e::show(log.last());

  // Commands > Page Mode holds the page where Page Up puts it, past the catch-ups that follow
  choose(kCommands, "p");
  keys({"Prior"});
  EXPECT_TRUE(log.waitFor(topRowIs(numbered(topLine - 25)), kStepMs)) << e2e::show(log.last());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(log.waitFor(topRowIs(numbered(topLine - 25)), 0)) << "the page followed the line\n"
                                                                << e2e::show(log.last());
  keys({"Next"});
  EXPECT_TRUE(log.waitFor(topRowIs(top), kStepMs)) << e2e::show(log.last());

  // F4 closes the port: what arrives now is left on the line for the test alone
  keys({"F4"});
  EXPECT_TRUE(waitUntil([&] { return !holds(program_.pid(), line.slavePath()); }, kStepMs));
  ASSERT_TRUE(line.write("after\n"));
  EXPECT_EQ(line.readSlave(6, kStepMs), "after\n");
  EXPECT_EQ(e2e::rowOf(log.last(), "after"), -1);
  EXPECT_EQ(windowName(), "Linkora \u2014 pty0 115200 8N1 \u2014 closed");

  const pid_t pid = program_.pid();
  choose(kSession, "x");
  int status = -1;
  ASSERT_TRUE(program_.wait(kStepMs, &status)) << "Session > Exit did not end the program";
  EXPECT_EQ(status, 0) << programLog();
  EXPECT_TRUE(::kill(-pid, 0) != 0 && errno == ESRCH) << "a process of the program's group is left";
}

// Started with --open and --log: the port opens with the window, the log holds every byte as sent,
// the last of them written out as the program ends, and the new file has mode 0644.
TEST_F(Desktop, OpensAndLogsFromTheCommandLine) {
  support::PtyLine line{path("pty0")};
  ASSERT_TRUE(line.ok());
  std::ofstream(path("linkora.ini")) << "9600 0 8 20 1 0 0 pty0\r\n";
  e2e::PaintLog log(path("paint.log"));
  ASSERT_TRUE(program_.start({{LINKORA_TESTBUILD, "--open", "--log", "line.log", "-b", "19200", "pty0"}, dir_,
                              programEnv(), path("program.log")}));
  ASSERT_TRUE(focusWindow()) << programLog();
  EXPECT_TRUE(waitUntil([&] { return windowName() == "Linkora \u2014 pty0 19200 8N1 \u2014 open"; }, kStepMs))
      << windowName();
  const std::string sent = "first\r\n\tsecond\b\x1b[1m\r\nlast";
  ASSERT_TRUE(line.write(sent));
  EXPECT_TRUE(log.waitFor(showsRow("last"), kStepMs)) << e2e::show(log.last());
  // out at once, while the last bytes may still wait for the log's thread
  choose(kSession, "x");
  int status = -1;
  ASSERT_TRUE(program_.wait(kStepMs, &status)) << "Session > Exit did not end the program";
  EXPECT_EQ(status, 0) << programLog();
  EXPECT_EQ(fileText(path("line.log")), sent);
  struct stat st{};
  ASSERT_EQ(::stat(path("line.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// The line's options as a user gives them: Enter sends CR LF (--omap crcrlf) and shows as typed on
// a far end that echoes nothing (--echo), a far end that ends lines with CR alone shows rows (--imap
// crlf); with --hex the same bytes show as the rows of a dump.
TEST_F(Desktop, MapsEchoAndHexFromTheCommandLine) {
  support::PtyLine line{path("pty0")};
  ASSERT_TRUE(line.ok());
  std::ofstream(path("linkora.ini")) << "9600 0 8 20 1 0 0 pty0\r\n";
  e2e::PaintLog log(path("paint.log"));
  ASSERT_TRUE(program_.start({{LINKORA_TESTBUILD, "--open", "--echo", "--imap", "crlf", "--omap", "crcrlf", "pty0"},
                              dir_, programEnv(), path("program.log")}));
  ASSERT_TRUE(focusWindow()) << programLog();
  ASSERT_TRUE(waitUntil([&] { return windowName() == "Linkora \u2014 pty0 9600 8N1 \u2014 open"; }, kStepMs))
      << windowName();
  keys({"h", "i", "Return"});
  EXPECT_EQ(line.read(4, kStepMs), "hi\r\n");
  EXPECT_TRUE(log.waitFor(showsRow("hi"), kStepMs)) << e2e::show(log.last());
  ASSERT_TRUE(line.write("one\rtwo\r"));
  EXPECT_TRUE(log.waitFor([](const e2e::Paint& p) { return e2e::rowOf(p, "one") >= 0 && e2e::rowOf(p, "two") >= 0; },
                          kStepMs))
      << e2e::show(log.last());
  choose(kSession, "x");
  ASSERT_TRUE(program_.wait(kStepMs, nullptr)) << "Session > Exit did not end the program";

  ASSERT_TRUE(program_.start({{LINKORA_TESTBUILD, "--open", "--hex", "pty0"}, dir_, programEnv(), path("program.log")}));
  ASSERT_TRUE(focusWindow()) << programLog();
  ASSERT_TRUE(waitUntil([&] { return windowName() == "Linkora \u2014 pty0 9600 8N1 \u2014 open"; }, kStepMs))
      << windowName();
  ASSERT_TRUE(line.write("AT\r\n"));
  EXPECT_TRUE(log.waitFor(showsRow("00000000  41 54 0d 0a                                       |AT..|"), kStepMs))
      << e2e::show(log.last());
}

// A file dragged from another program (a file manager's drag, over XDND) and dropped on the window
// goes to the line whole, as it is.
TEST_F(Desktop, DroppedFileGoesToTheLine) {
  support::PtyLine line{path("pty0")};
  ASSERT_TRUE(line.ok());
  std::string bytes(30000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 256);
  std::ofstream(path("drop.bin"), std::ios::binary) << bytes;
  std::ofstream(path("linkora.ini")) << "115200 0 8 20 1 0 0 pty0\r\n";
  ASSERT_TRUE(program_.start({{LINKORA_TESTBUILD, "--open", "pty0"}, dir_, programEnv(), path("program.log")}));
  ASSERT_TRUE(focusWindow()) << programLog();
  ASSERT_TRUE(waitUntil([&] { return windowName() == "Linkora \u2014 pty0 115200 8N1 \u2014 open"; }, kStepMs))
      << windowName();
  e2e::Child source;
  ASSERT_TRUE(source.start({{LINKORA_DRAGSOURCE, path("drop.bin")}, dir_, programEnv(), path("dragsource.log")}));
  const std::string out = xdotool({"search", "--sync", "--onlyvisible", "--name", "^dragsource$"}, kStartMs);
  const std::string sourceWindow = out.substr(0, out.find('\n'));
  ASSERT_FALSE(sourceWindow.empty()) << fileText(path("dragsource.log"));
  // press in the source, move in steps over the terminal's client, let go there
  xdotool({"mousemove", "--sync", "--window", sourceWindow, "50", "50"});
  xdotool({"mousedown", "1"});
  for (const char* at : {"60", "90", "140", "200"}) {
    xdotool({"mousemove", "--window", window_, at, at});
    ::usleep(100 * 1000);
  }
  xdotool({"mouseup", "1"});
  int status = -1;
  EXPECT_TRUE(source.wait(kStepMs, &status) && status == 0) << "the drop was not taken\n" << fileText(path("dragsource.log"));
  EXPECT_TRUE(line.read(bytes.size(), kStepMs) == bytes) << "the file did not arrive whole";
}

// SIGINT (Ctrl+C in the shell that started it), SIGTERM (kill, a shutdown) and SIGHUP (its terminal
// closed) end the program as a close request does: the bytes read just before are in the log, and
// the status is 128 + the signal's number, as a shell reports it.
struct SignalCase {
  const char* name;
  int signo;
};

class EndingSignal : public Desktop, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(EndingSignal, EndsAsACloseRequestWithTheLogWhole) {
  support::PtyLine line{path("pty0")};
  ASSERT_TRUE(line.ok());
  std::ofstream(path("linkora.ini")) << "115200 0 8 20 1 0 0 pty0\r\n";
  e2e::PaintLog log(path("paint.log"));
  ASSERT_TRUE(program_.start({{LINKORA_TESTBUILD, "--open", "--log", "line.log", "pty0"}, dir_, programEnv(),
                              path("program.log")}));
  ASSERT_TRUE(focusWindow()) << programLog();
  ASSERT_TRUE(waitUntil([&] { return windowName() == "Linkora \u2014 pty0 115200 8N1 \u2014 open"; }, kStepMs))
      << windowName();
  std::string sent;
  for (int i = 0; i < 6; ++i) sent += numbered(i) + std::string(71, '.') + "\r\n";
  sent += "tail";
  ASSERT_EQ(sent.size(), 484u);
  ASSERT_TRUE(line.write(sent));
  ASSERT_TRUE(log.waitFor(showsRow("tail"), kStepMs)) << e2e::show(log.last());
  // at once, while the log's thread may still be gathering what was read
  ASSERT_EQ(::kill(program_.pid(), GetParam().signo), 0);
  int status = -1;
  ASSERT_TRUE(program_.wait(kStepMs, &status)) << "the signal did not end the program";
  EXPECT_EQ(status, 128 + GetParam().signo) << programLog();
  EXPECT_EQ(fileText(path("line.log")), sent);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT}, SignalCase{"Terminate", SIGTERM},
                                           SignalCase{"HangUp", SIGHUP}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// A far end that never stops sending: bursts written from a thread of the test until it ends. The
// ring fills faster than anyone pages, so the "Circular buffer overflowing" box keeps coming back.
class Flood {
 public:
  explicit Flood(const support::PtyLine& line)
      : thread_([this, &line] {
          // numbered, so that a page moved on shows other lines
          for (int first = 0; !fStop_; first += 100) {
            std::string burst;
            for (int n = first; n < first + 100; ++n) burst += "flood " + std::to_string(n) + "\r\n";
            while (!fStop_ && !line.write(burst, 100)) {}  // a held line refuses after 100 ms; try again
          }
        }) {}
  ~Flood() {
    fStop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> fStop_{false};
  std::thread thread_;
};

class OverflowBox : public Desktop {
 protected:
  // Starts the program on a flooded line (F3) in Page Mode, so that the ring fills, and waits for the
  // first overflow box. (Without Page Mode a window that keeps up follows the flood.)
  bool floodUntilTheBox() {
    line_.emplace(path("pty0"));
    if (!line_->ok()) return false;
    if (!startOnPty0()) return false;
    keys({"F3"});
    choose(kCommands, "p");
    flood_.emplace(*line_);
    return waitUntil([&] { return boxShown(); }, kStepMs);
  }
  // A message box is on the screen: a top-level window of the program's other than its frame.
  bool boxShown() {
    int status = -1;
    std::string out;
    e2e::run({{"xdotool", "search", "--maxdepth", "1", "--onlyvisible", "--classname", "^linkora$"}, "",
              {{"DISPLAY", display_}}, ""},
             kStepMs, &status, &out);
    std::istringstream windows(out);
    for (std::string id; std::getline(windows, id);)
      if (id != window_) return true;
    return false;
  }
  std::optional<support::PtyLine> line_;
  std::optional<Flood> flood_;  // goes before the line it writes to
};

TEST_F(OverflowBox, EscAnswersItAndF4ClosesThePortWithNoFurtherBox) {
  e2e::PaintLog log(path("paint.log"));
  ASSERT_TRUE(floodUntilTheBox()) << "no overflow box\n" << programLog();

  // Esc is the box's OK: the page moves on, and with the line still full the box comes back
  log.waitFor([](const e2e::Paint&) { return false; }, 300);  // the newest paint so far
  const std::string top = e2e::trimmed(log.last().rows[0]);
  keys({"Escape"});
  EXPECT_TRUE(log.waitFor([&](const e2e::Paint& p) { return e2e::trimmed(p.rows[0]) != top; }, kStepMs))
      << "Esc did not answer the box\n" << e2e::show(log.last());
  ASSERT_TRUE(waitUntil([&] { return boxShown(); }, kStepMs)) << "the flood brought no second box";

  // F4 answers the box and closes the port: no box comes after it
  keys({"F4"});
  EXPECT_TRUE(waitUntil([&] { return !holds(program_.pid(), line_->slavePath()); }, kStepMs)) << "the port is open";
  EXPECT_FALSE(waitUntil([&] { return boxShown(); }, 1500)) << "a box came after F4";
  EXPECT_EQ(windowName(), "Linkora \u2014 pty0 115200 8N1 \u2014 closed");

  choose(kSession, "x");
  int status = -1;
  ASSERT_TRUE(program_.wait(kStepMs, &status)) << "Session > Exit did not end the program";
  EXPECT_EQ(status, 0) << programLog();
}

// The user stops the far end that floods the line: Ctrl+C goes out while the box is up, and the box stays.
TEST_F(OverflowBox, CtrlCReachesTheLineAndTheBoxStays) {
  ASSERT_TRUE(floodUntilTheBox()) << "no overflow box\n" << programLog();
  keys({"ctrl+c"});
  EXPECT_EQ(line_->read(1, kStepMs), "\x03");
  EXPECT_TRUE(boxShown());
}

TEST_F(OverflowBox, CloseRequestForTheWindowEndsTheProgram) {
  ASSERT_TRUE(floodUntilTheBox()) << "no overflow box\n" << programLog();
  ASSERT_TRUE(e2e::requestClose(display_, std::stoul(window_)));
  int status = -1;
  ASSERT_TRUE(program_.wait(kStepMs, &status)) << "the close request beneath the box did not end the program";
  EXPECT_EQ(status, 0) << programLog();
}

// The flood line at the top of a page, or -1.
int floodAtTop(const e2e::Paint& p) {
  int n = -1;
  return std::sscanf(e2e::trimmed(p.rows[0]).c_str(), "flood %d", &n) == 1 ? n : -1;
}

long residentKiB(pid_t pid) {
  const std::string status = e2e::procFile(pid, "status");
  const auto at = status.find("VmRSS:");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// Boxes are kept and shown again: one made for each box grew the program by about 2 KiB a box.
TEST_F(OverflowBox, HundredsOfBoxesKeepMemoryFlat) {
#ifdef E2E_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer holds freed memory back: the resident size says nothing here";
#endif
  e2e::PaintLog log(path("paint.log"));
  ASSERT_TRUE(floodUntilTheBox()) << "no overflow box\n" << programLog();
  const auto answer = [&](int cKeys) {
    for (int i = 0; i < cKeys; i += 100) {
      std::vector<std::string> args{"key", "--delay", "10"};
      args.insert(args.end(), 100, "Escape");
      xdotool(args, 20000);
    }
    log.waitFor([](const e2e::Paint&) { return false; }, 500);  // the newest paint
  };
  answer(100);  // Qt's caches fill first
  const int firstBefore = floodAtTop(log.last());
  const long kibBefore = residentKiB(program_.pid());
  answer(600);
  // each answered box moves the page on by one page of 25 lines
  const int cBoxes = (floodAtTop(log.last()) - firstBefore) / 25;
  const long kibGrown = residentKiB(program_.pid()) - kibBefore;
  ASSERT_GE(cBoxes, 200) << "too few boxes to measure\n" << e2e::show(log.last());
  EXPECT_LT(double(kibGrown) / cBoxes, 0.5) << kibGrown << " KiB over " << cBoxes << " boxes";
}

// The README's run command on its demo line: a shell on a pseudo-terminal answers what is typed.
class RunScript : public Desktop {
 protected:
  // Starts scripts/run with the test build (bin names it, as LINKORA_BIN takes it from the test's
  // directory); true once its window is up and focused.
  bool startDemo(const std::string& bin = LINKORA_TESTBUILD) {
    auto env = programEnv();
    env["LINKORA_NO_BUILD"] = "1";
    env["LINKORA_BIN"] = bin;
    env["TMPDIR"] = dir_;  // the demo's scratch directory goes here, where the test can see it
    if (!program_.start({{LINKORA_SOURCE_DIR "/scripts/run"}, dir_, env, path("program.log")})) return false;
    if (!focusWindow()) return false;
    started_ = e2e::descendants(program_.pid());
    return true;
  }

  bool demoDirectoryLeft() const {
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      if (entry.path().filename().string().rfind("linkora-demo.", 0) == 0) return true;
    return false;
  }

  // What is left of the demo, for a failure message: each process with its state and what it waits in.
  std::string leftOver() const {
    std::string text;
    for (pid_t pid : started_) {
      if (!e2e::alive(pid)) continue;
      std::string cmd = e2e::procFile(pid, "cmdline");
      std::replace(cmd.begin(), cmd.end(), '\0', ' ');
      text += std::to_string(pid) + " [" + e2e::procFile(pid, "wchan") + "] " + cmd + "\n";
    }
    return text;
  }

  void expectAllEnded() {
    // the demo's shell is not the script's child: it ends on the hang-up that socat's end sends it
    for (pid_t pid : started_)
      EXPECT_TRUE(waitUntil([pid] { return !e2e::alive(pid); }, kStepMs)) << "process " << pid << " is left";
    EXPECT_FALSE(demoDirectoryLeft());
  }
};

TEST_F(RunScript, DemoLineAnswersAndExitEndsEverything) {
  e2e::PaintLog log(path("paint.log"));
  ASSERT_TRUE(startDemo()) << programLog();
  EXPECT_TRUE(demoDirectoryLeft()) << "the demo runs in a scratch directory";
  EXPECT_GE(started_.size(), 3u) << "the program, socat and the shell";

  keys({"F3"});
  xdotool({"type", "--delay", "40", "echo $((6*7))"});
  keys({"Return"});
  EXPECT_TRUE(log.waitFor(showsRow("42"), kStepMs)) << e2e::show(log.last()) << programLog();

  choose(kSystemMenu, "c");
  int status = -1;
  ASSERT_TRUE(program_.wait(kStepMs, &status)) << "the run script did not end with the program";
  EXPECT_EQ(status, 0) << programLog();
  expectAllEnded();
}

// LINKORA_BIN as the README gives it, a path from where the script is started: the demo, which runs in
// a scratch directory of its own, still finds the program.
TEST_F(RunScript, RelativeProgramPathIsTakenFromTheCallersDirectory) {
  std::filesystem::create_directory(path("bin"));
  std::filesystem::create_symlink(LINKORA_TESTBUILD, path("bin/linkora"));
  ASSERT_TRUE(startDemo("bin/linkora")) << programLog();
  choose(kSystemMenu, "c");
  int status = -1;
  ASSERT_TRUE(program_.wait(kStepMs, &status)) << "the run script did not end with the program";
  EXPECT_EQ(status, 0) << programLog();
  expectAllEnded();
}

TEST_F(RunScript, CtrlCEndsTheDemoCleanly) {
  ASSERT_TRUE(startDemo()) << programLog();
  ::kill(-program_.pid(), SIGINT);  // what Ctrl+C in the script's terminal sends
  int status = -1;
  ASSERT_TRUE(program_.wait(kStepMs, &status)) << "Ctrl+C did not end the run script; left:\n" << leftOver();
  EXPECT_EQ(status, 130);
  expectAllEnded();
}

}  // namespace

// Copy and paste through the real X selections, with xclip as the other program: a drag puts the
// cells on PRIMARY, Ctrl+Insert on CLIPBOARD; Shift+Insert sends CLIPBOARD and the middle button
// PRIMARY as typed bytes, line glyphs copied from the screen going back as the bytes that showed them.
class Selections : public Desktop {
 protected:
  std::string xclipOut(const std::string& selection) {
    int status = -1;
    std::string out;
    const bool fEnded = e2e::run({{"xclip", "-o", "-selection", selection}, "", {{"DISPLAY", display_}}, ""},
                                 kStepMs, &status, &out);
    return fEnded && status == 0 ? out : "(xclip -o failed)";
  }
  // Another program owns the selection with text until the test ends.
  void xclipIn(const std::string& selection, const std::string& text) {
    const std::string file = path("xclip-" + selection);
    std::ofstream(file) << text;
    owners_.emplace_back(std::make_unique<e2e::Child>());
    ASSERT_TRUE(owners_.back()->start(
        {{"xclip", "-quiet", "-i", "-selection", selection, file}, "", {{"DISPLAY", display_}}, path("xclip.log")}));
    ASSERT_TRUE(waitUntil([&] { return xclipOut(selection) == text; }, kStepMs)) << "xclip holds " << selection;
  }
  // The middle of a cell, in the frame's X window; the client lies below the menu bar, whose height is
  // what the frame has beyond 25 rows of cells.
  std::vector<std::string> cell(int row, int col) {
    const std::string geometry = xdotool({"getwindowgeometry", "--shell", window_});
    int width = 0, height = 0;
    std::sscanf(geometry.substr(geometry.find("WIDTH=")).c_str(), "WIDTH=%d", &width);
    std::sscanf(geometry.substr(geometry.find("HEIGHT=")).c_str(), "HEIGHT=%d", &height);
    const int cx = width / 80;
    int cy = 14;
    while (cy < 18 && height - 25 * cy > 36) ++cy;  // the menu bar is 12 to 36 pels high
    const int menu = height - 25 * cy;
    return {"mousemove", "--window", window_, std::to_string(col * cx + cx / 2),
            std::to_string(menu + row * cy + cy / 2)};
  }
  std::vector<std::unique_ptr<e2e::Child>> owners_;
};

TEST_F(Selections, CopyAndPasteThroughPrimaryAndClipboard) {
  if (::system("command -v xclip >/dev/null") != 0) GTEST_SKIP() << "xclip is not installed (scripts/deps)";
  support::PtyLine line{path("pty0")};
  ASSERT_TRUE(line.ok());
  e2e::PaintLog log(path("paint.log"));
  ASSERT_TRUE(startOnPty0()) << programLog();
  keys({"F3"});
  ASSERT_TRUE(line.write("cd /old_root/bin\r\n\xDA\xC4\xBF\r\n"));
  ASSERT_TRUE(log.waitFor(showsRow("cd /old_root/bin"), kStepMs)) << e2e::show(log.last());
  const int row = e2e::rowOf(log.last(), "cd /old_root/bin");

  // a drag over "/old_root" puts it on PRIMARY; Ctrl+Insert puts it on CLIPBOARD too
  auto drag = cell(row, 3);
  for (const std::string& step : {"mousedown", "1"}) drag.push_back(step);
  for (const std::string& step : cell(row, 8)) drag.push_back(step);
  for (const std::string& step : cell(row, 11)) drag.push_back(step);
  for (const std::string& step : {"mouseup", "1"}) drag.push_back(step);
  xdotool(drag);
  EXPECT_TRUE(waitUntil([&] { return xclipOut("primary") == "/old_root"; }, kStepMs)) << xclipOut("primary");
  keys({"ctrl+Insert"});
  EXPECT_TRUE(waitUntil([&] { return xclipOut("clipboard") == "/old_root"; }, kStepMs)) << xclipOut("clipboard");

  // Shift+Insert sends what another program put on CLIPBOARD, line ends as Enter
  xclipIn("clipboard", "ls -l\nexit\n");
  keys({"shift+Insert"});
  EXPECT_EQ(line.read(11, kStepMs), "ls -l\rexit\r");

  // a double click copies the box's edge; the middle button sends it back as the bytes it showed
  auto word = cell(row + 1, 1);
  for (const std::string& step : {"click", "--repeat", "2", "--delay", "80", "1"}) word.push_back(step);
  xdotool(word);
  EXPECT_TRUE(waitUntil([&] { return xclipOut("primary") == "\u250C\u2500\u2510"; }, kStepMs)) << xclipOut("primary");
  auto middle = cell(row + 3, 0);
  for (const std::string& step : {"click", "2"}) middle.push_back(step);
  xdotool(middle);
  EXPECT_EQ(line.read(3, kStepMs), "\xDA\xC4\xBF");

  // and what another program put on PRIMARY
  xclipIn("primary", "echo \xC3\xA9t\xC3\xA9\r\n");
  xdotool(middle);
  EXPECT_EQ(line.read(9, kStepMs), "echo \x82t\x82\r");
}

// A program that owns CLIPBOARD and never answers: Shift+Insert does not hold the window (a key typed
// right after it reaches the line at once, where Qt would wait 5 s for each of three requests), the
// title says "paste failed", and the next paste from an owner that answers goes out and clears it.
TEST_F(Selections, OwnerThatNeverAnswersFailsThePasteWithoutHoldingTheWindow) {
  if (::system("command -v xclip >/dev/null") != 0) GTEST_SKIP() << "xclip is not installed (scripts/deps)";
  support::PtyLine line{path("pty0")};
  ASSERT_TRUE(line.ok());
  ASSERT_TRUE(startOnPty0()) << programLog();
  keys({"F3"});
  ASSERT_TRUE(waitUntil([&] { return windowName() == "Linkora \u2014 pty0 115200 8N1 \u2014 open"; }, kStepMs))
      << windowName();
  {
    e2e::SilentOwner owner(display_, "CLIPBOARD");
    ASSERT_TRUE(owner.owns());
    keys({"shift+Insert", "k"});
    EXPECT_EQ(line.read(1, kStepMs), "k") << "the key typed after the paste was held";
    EXPECT_TRUE(waitUntil([&] { return windowName() == "Linkora \u2014 pty0 115200 8N1 \u2014 open \u2014 paste failed"; },
                          kStepMs))
        << windowName();
  }  // gone before xclip takes over: an xclip -o that asked the silent owner would wait out the whole step
  xclipIn("clipboard", "ok\n");
  keys({"shift+Insert"});
  EXPECT_EQ(line.read(3, kStepMs), "ok\r");
  EXPECT_TRUE(waitUntil([&] { return windowName() == "Linkora \u2014 pty0 115200 8N1 \u2014 open"; }, kStepMs))
      << windowName();
}

// A port on another machine: the real program on rfc2217:// to a real ser2net serving a pseudo-terminal.
// The title names HOST:PORT and what the server answered, keys and text go both ways, F10's break
// leaves the line working, and F4 ends the connection.
TEST_F(Desktop, TalksThroughSer2net) {
  if (!nettest::Ser2net::installed()) GTEST_SKIP() << "needs ser2net (/usr/sbin/ser2net): apt-get install ser2net";
  support::PtyLine line{path("pty0")};
  ASSERT_TRUE(line.ok());
  termios raw = line.slaveTermios();
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(line.slave(), TCSANOW, &raw), 0);
  nettest::Ser2net server(line.slavePath(), dir_);
  ASSERT_TRUE(server.start()) << fileText(path("ser2net.log"));
  e2e::PaintLog log(path("paint.log"));
  const std::string port = server.rfc2217Path();
  ASSERT_TRUE(program_.start({{LINKORA_TESTBUILD, "-o", "-b", "57600", "-f", "8N2", "--flow", "rtscts", port}, dir_,
                              programEnv(), path("program.log")}));
  ASSERT_TRUE(focusWindow()) << programLog();
  const std::string title = "Linkora \u2014 " + port.substr(std::string("rfc2217://").size()) + " 57600 8N2 \u2014 open";
  ASSERT_TRUE(waitUntil([&] { return windowName() == title; }, kStepMs)) << windowName() << "\n" << programLog();
  // ser2net opens its device for the connection, and empties its input as it does
  ASSERT_TRUE(waitUntil([&] { return holds(server.pid(), line.slavePath()); }, kStepMs));
  ASSERT_TRUE(line.write("board> \xff\r\n"));
  EXPECT_TRUE(log.waitFor(showsRow("board> \xff"), kStepMs)) << e2e::show(log.last());
  keys({"l", "s", "Return"});
  EXPECT_EQ(line.read(3, kStepMs), "ls\r");
  // ser2net sets its device as the settings reach it, beside the bytes
  const auto setUp = [&] {
    const termios t = line.slaveTermios();
    return cfgetospeed(&t) == speed_t(B57600) && (t.c_cflag & CSTOPB) && (t.c_cflag & CRTSCTS);
  };
  EXPECT_TRUE(waitUntil(setUp, kStepMs)) << "the rate, two stop bits and RTS/CTS on ser2net's device";
  // the window holds the break for a second; the key typed meanwhile goes out after it
  keys({"F10", "x"});
  EXPECT_EQ(line.read(1, kStepMs), "x");
  keys({"F4"});
  EXPECT_TRUE(waitUntil([&] { return windowName() == "Linkora \u2014 " + port.substr(10) + " 57600 8N2 \u2014 closed"; },
                        kStepMs))
      << windowName();
  // the connection has ended: ser2net lets its device go
  EXPECT_TRUE(waitUntil([&] { return !holds(server.pid(), line.slavePath()); }, kStepMs));
}
