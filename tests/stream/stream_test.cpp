// Numbered lines of many lengths through the whole receive path: a pseudo-terminal as the line, the
// engine, the ring, the screen and the real cell view on the offscreen platform. Every paint of the
// client is checked: each row shows exactly the line its number names, rows follow one another, and
// only the newest line may be shown in part.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "os/win/pmwin.h"
#include "os/vio/testhook.h"
#include "os/vio/viospace.h"
#include "resources/resid.h"
#include "ring/circleq.h"
#include "screen/avio.h"
#include "screen/aviostate.h"
#include "shell/linkora.h"
#include "shelltest.h"
#include "tests/support/ptyline.h"
#include "threads/threads.h"

namespace {

constexpr int kLines = 2500;

// The text of line n: its number, then letters; 10 to 80 characters, so that short lines follow
// long ones on the same rows.
std::string LineText(int n) {
  static const std::string kFill = [] {
    std::string s;
    while (s.size() < 200) s += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    return s;
  }();
  char head[16];
  std::snprintf(head, sizeof head, "%08d:", n);
  const std::size_t cch = 10 + static_cast<std::size_t>(n) * 37 % 71;
  return (head + kFill.substr(static_cast<std::size_t>(n) % 62, 80)).substr(0, cch);
}

// The number a row's text starts with, or -1 when the row does not show a whole number yet.
int NumberOf(const std::string& text) {
  if (text.size() < 9 || text[8] != ':') return -1;
  int n = 0;
  for (int i = 0; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    n = n * 10 + (text[i] - '0');
  }
  return n;
}

// What the paints showed, collected on the window thread by the view's paint hook.
struct Seen {
  int cPaints = 0;
  int cFaults = 0;
  std::vector<std::string> asFaults;  // the first few, for the failure message
  std::vector<bool> afShown = std::vector<bool>(kLines, false);
  std::string sLastRow;               // the last row with text in the latest paint, for failures
};
Seen* gpSeen = nullptr;  // window thread only, set for the length of one test

void Fault(Seen& seen, int row, const std::string& text, const char* why) {
  ++seen.cFaults;
  if (seen.asFaults.size() < 5) seen.asFaults.push_back("row " + std::to_string(row) + " \"" + text + "\": " + why);
}

void CheckPaint(const os::vio::Space& space) {
  Seen& seen = *gpSeen;
  ++seen.cPaints;
  std::vector<std::string> rows;
  for (int r = 0; r < os::vio::kRows; ++r) {
    std::string text;
    for (int c = 0; c < os::vio::kCols; ++c) text += static_cast<char>(space.cells[r][c].ch);
    rows.push_back(text.substr(0, text.find_last_not_of(std::string(" \0", 2)) + 1));
  }
  int iLast = os::vio::kRows - 1;
  while (iLast >= 0 && rows[iLast].empty()) --iLast;
  int prev = -1;
  for (int r = 0; r <= iLast; ++r) {
    const std::string& text = rows[r];
    int n = NumberOf(text);
    // the newest line may have arrived only as far as the first digits of its number
    if (n < 0 && r == iLast && prev >= 0) n = prev + 1;
    if (n < 0 || n >= kLines) {
      Fault(seen, r, text, "no line has this number");
    } else if (text != LineText(n) && !(r == iLast && LineText(n).compare(0, text.size(), text) == 0)) {
      Fault(seen, r, text, ("differs from \"" + LineText(n) + "\"").c_str());
    } else if (prev >= 0 && n != prev + 1) {
      Fault(seen, r, text, "does not follow the row above");
    } else {
      seen.afShown[n] = true;
    }
    prev = n;
  }
  seen.sLastRow = iLast >= 0 ? rows[iLast] : std::string();
}

// The line, linked as "pty0"; the far end writes from a thread of its own. Its master does not block,
// so that a reader held up never holds the writer past its time limit.
class FarEnd {
 public:
  FarEnd() {
    if (line_.ok()) ::fcntl(line_.master(), F_SETFL, ::fcntl(line_.master(), F_GETFL) | O_NONBLOCK);
  }
  ~FarEnd() {
    if (writer_.joinable()) writer_.join();
  }
  bool ok() const { return line_.ok(); }
  void write(const std::string& bytes) const { line_.write(bytes, 1000); }
  bool done() const { return fDone_; }

  // Writes every line with CR LF in pieces of 1 to 300 bytes, cut anywhere, so that reads split lines
  // inside their numbers and inside their text; after each piece a pause of up to usPause, at random
  // (none at all a quarter of the time, so that bursts come too); gives up after msLimit.
  void start(int usPause, int msLimit) {
    writer_ = std::thread([this, usPause, msLimit] {
      std::string all;
      for (int n = 0; n < kLines; ++n) all += LineText(n) + "\r\n";
      std::mt19937 rng(20261222);
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(msLimit);
      std::size_t done = 0;
      while (done < all.size() && std::chrono::steady_clock::now() < end) {
        const std::size_t cb = std::min<std::size_t>(all.size() - done, 1 + rng() % 300);
        pollfd pfd{line_.master(), POLLOUT, 0};
        if (::poll(&pfd, 1, 50) <= 0) continue;
        const ssize_t cbDone = ::write(line_.master(), all.data() + done, cb);
        if (cbDone > 0) done += static_cast<std::size_t>(cbDone);
        if (rng() % 4 != 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % usPause));
      }
      fDone_ = done == all.size();
    });
  }

 private:
  support::PtyLine line_{"pty0"};
  std::thread writer_;
  std::atomic<bool> fDone_{false};
};

struct StreamCase {
  const char* name;
  bool fPageMode;  // Page Mode turned on before the first line
  int usPause;     // the far end's longest pause between two pieces
};

class StreamTest : public ::testing::TestWithParam<StreamCase> {
 protected:
  void SetUp() override {
    dir.write(OPTS_FILE, "9600 0 8 20 1 0 0 pty0\r\n");
    hWndFrame = shelltest::CreateTerminal(&hWndClient);
    ASSERT_NE(NULLHANDLE, hWndFrame);
    gpSeen = &seen;
  }
  void TearDown() override {
    Command(IDM_CLOSE);
    gpSeen = nullptr;
    AvioClose();
    WinDestroyWindow(hWndFrame);
  }
  void Command(USHORT id) { WinSendMsg(hWndClient, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, 0)); }

  shelltest::ScratchDir dir;
  FarEnd far;
  Seen seen;
  HWND hWndFrame = NULLHANDLE, hWndClient = NULLHANDLE;
};

TEST_P(StreamTest, EveryPaintedRowIsTheLineItsNumberNames) {
  ASSERT_TRUE(far.ok());
  shelltest::ModalScript script;  // closes every "Circular buffer overflowing" box, as OK does
  Command(IDM_OPEN);
  if (GetParam().fPageMode) Command(IDM_PAGEMODE);
  far.start(GetParam().usPause, 20000);
  ASSERT_TRUE(shelltest::runUntil([&] { return far.done(); }, 30000)) << "the far end could not write every line";
  // a burst that turned Page Mode on, or Page Mode itself, holds the end back: page on as the user would
  int cPaintsAtPage = -1;
  EXPECT_TRUE(shelltest::runUntil(
      [&] {
        if (seen.afShown.back()) return true;
        // only a page that was painted is paged past, or the last line could go by unseen
        if (seen.cPaints > cPaintsAtPage) {
          cPaintsAtPage = seen.cPaints;
          // a page moved forward (a burst, an overflow's answer) before a paint showed the line that
          // is now the last above it leaves only the empty newest line on top: the user pages back
          Command(QueQuery(0) == QueLastLine() ? IDM_UP : IDM_DOWN);
        }
        return false;
      },
      30000))  // a bound on a hang: one page a paint, and a loaded machine paints slowly
      << "the last line was never painted; the last row shown: \"" << seen.sLastRow << "\", the newest line "
      << (QueQuery(0) == QueLastLine() ? "on the page's top row" : "below it");
  EXPECT_EQ(25, cchPgHeight) << "rows below the window are not kept up to date, and the check reads all 25";
  int cShown = 0;
  for (bool f : seen.afShown) cShown += f;
  EXPECT_EQ(0, seen.cFaults) << seen.cFaults << " faulty rows in " << seen.cPaints << " paints, first:\n"
                             << (seen.asFaults.empty() ? "" : seen.asFaults[0]) << "\n"
                             << (seen.asFaults.size() > 1 ? seen.asFaults[1] : "");
  // the check saw the stream, not a blank window: a window that keeps up paints once a frame, and
  // each paint shows a page of lines
  EXPECT_GE(seen.cPaints, 5);
  EXPECT_GE(cShown, 100);
}

INSTANTIATE_TEST_SUITE_P(Paging, StreamTest,
                         ::testing::Values(StreamCase{"PageModeOff", false, 1500}, StreamCase{"PageModeOffBursts", false, 200},
                                           StreamCase{"PageModeOn", true, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a quiet line ----

// WM_THDUPDATE handled by the client, counted on the way through.
int gcUpdates = 0;
PFNWP gpfnClient = nullptr;
MRESULT CountingWndProc(HWND hWnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_THDUPDATE) ++gcUpdates;
  return gpfnClient(hWnd, msg, mp1, mp2);
}

class QuietLineTest : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    gpfnClient = WinSubclassWindow(hWndClient, CountingWndProc);
    gcUpdates = 0;
  }
  // Opens the port and sends lines 0 to cLines - 1 at once, then waits until line cShown - 1 is painted.
  void Receive(int cLines, int cShown) {
    ASSERT_TRUE(far.ok());
    Command(IDM_OPEN);
    std::string bytes;
    for (int n = 0; n < cLines; ++n) bytes += LineText(n) + "\r\n";
    far.write(bytes);
    ASSERT_TRUE(shelltest::runUntil([&] { return seen.afShown[cShown - 1]; })) << "line " << cShown - 1 << " never painted";
  }
};

TEST_F(QuietLineTest, DrawnScreenIsNotAskedToUpdate) {
  Receive(10, 10);
  shelltest::runUntil([] { return false; }, 300);  // what was on its way is handled
  gcUpdates = 0;
  shelltest::runUntil([] { return false; }, 500);  // five idle passes of the screen writer
  EXPECT_EQ(0, gcUpdates) << "every line is drawn: an update would find nothing to do";
}

TEST_F(QuietLineTest, PageModeLetGoFollowsWithoutNewLines) {
  Command(IDM_OPEN);
  Command(IDM_PAGEMODE);
  Command(IDM_CLOSE);
  Receive(40, 25);  // the first page fills; 15 lines wait past it
  shelltest::runUntil([] { return false; }, 300);
  EXPECT_FALSE(seen.afShown[39]) << "Page Mode held the page";
  Command(IDM_PAGEMODE);  // off, on a line that stays quiet from here on
  EXPECT_TRUE(shelltest::runUntil([&] { return seen.afShown[39]; }, 1000))
      << "the idle pass must still ask for an update while lines wait past the page";
}

}  // namespace

// The view calls this after it has drawn the client's space (the product leaves the weak symbol null).
void os::vio::spacePainted(const os::vio::Space& space) {
  if (gpSeen != nullptr) CheckPaint(space);
}
