// Paced pastes on the real client, thread set and a pseudo-terminal line, counted as a benchmark would:
// the far end stamps each byte as it arrives, and the gaps between them are held to a generous floor
// (half the delay asked for), most of them, as a loaded machine may hand two bytes over at once; a key
// typed meanwhile goes out at once, ahead of the paste.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "os/win/winregistry.h"
#include "resources/resid.h"
#include "shelltest.h"
#include "terminaltest.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each byte the far end receives with the time it came, read on a thread of its own.
class StampingReceiver {
 public:
  StampingReceiver(int fd, std::size_t cb) : thread_([this, fd, cb] { run(fd, cb); }) {}
  ~StampingReceiver() { stop(); }
  bool done() const { return fDone_; }
  void stop() {
    fStop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::string bytes;                    // read once stopped
  std::vector<Clock::time_point> when;  // one a byte

 private:
  void run(int fd, std::size_t cb) {
    while (!fStop_ && bytes.size() < cb) {
      pollfd pfd{fd, POLLIN, 0};
      if (::poll(&pfd, 1, 20) <= 0) continue;
      char buf[256];
      const ssize_t n = ::read(fd, buf, sizeof buf);
      const Clock::time_point now = Clock::now();
      for (ssize_t i = 0; i < n; ++i) {
        bytes += buf[i];
        when.push_back(now);
      }
    }
    fDone_ = true;
  }
  std::atomic<bool> fStop_{false};
  std::atomic<bool> fDone_{false};
  std::thread thread_;
};

class PaceTest : public shelltest::TerminalTest {
 protected:
  void key(int qtKey, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    QCoreApplication::sendEvent(os::win::widgetOf(hWndClient), &down);
  }
  void paste(const QString& text) {
    QApplication::clipboard()->setText(text);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
    QCoreApplication::sendEvent(os::win::widgetOf(hWndClient), &down);
  }
  // Gaps before each byte of far.bytes (from the second) of at least msFloor.
  static int gapsOfAtLeast(const StampingReceiver& far, std::size_t iFrom, std::size_t iTo, int msFloor) {
    int c = 0;
    for (std::size_t i = iFrom; i < iTo; ++i)
      if (far.when[i] - far.when[i - 1] >= std::chrono::milliseconds(msFloor)) ++c;
    return c;
  }
};

TEST_F(PaceTest, CharDelaySpacesEveryByteOfAPaste) {
  Start({"--char-delay", "20"});
  Command(IDM_OPEN);
  const std::string text = "abcdefghijklmnop";
  StampingReceiver far(line.master(), text.size());
  paste(QString::fromStdString(text));
  ASSERT_TRUE(shelltest::runUntil([&] { return far.done(); }, 10000)) << "the paste did not arrive whole";
  far.stop();
  EXPECT_EQ(far.bytes, text);
  const int cGaps = static_cast<int>(text.size()) - 1;
  EXPECT_GE(gapsOfAtLeast(far, 1, text.size(), 10), cGaps * 3 / 4) << "of " << cGaps;
}

TEST_F(PaceTest, LineDelayFollowsEachLineEnd) {
  Start({"--line-delay", "60"});
  Command(IDM_OPEN);
  // a paste's line end goes as CR; the bytes within a line go as fast as the pace lets them
  const std::string sent = "ab\rcd\ref\rgh\r";
  StampingReceiver far(line.master(), sent.size());
  paste("ab\ncd\nef\ngh\n");
  ASSERT_TRUE(shelltest::runUntil([&] { return far.done(); }, 10000)) << "the paste did not arrive whole";
  far.stop();
  EXPECT_EQ(far.bytes, sent);
  int cAfterLineEnd = 0;
  for (std::size_t i : {3, 6, 9}) cAfterLineEnd += gapsOfAtLeast(far, i, i + 1, 30);
  EXPECT_GE(cAfterLineEnd, 2) << "of 3";
}

TEST_F(PaceTest, TypedKeyIsNotDelayed) {
  Start({"--char-delay", "100"});
  Command(IDM_OPEN);
  const std::string text(20, 'x');
  StampingReceiver far(line.master(), text.size() + 1);
  paste(QString::fromStdString(text));
  shelltest::runUntil([] { return false; }, 150);
  key(Qt::Key_Z, QStringLiteral("Z"));
  // the key goes with the next byte the port writer takes, long before the paste's 2 s are out
  ASSERT_TRUE(shelltest::runUntil([&] { return far.bytes.find('Z') != std::string::npos || far.done(); }, 1000));
  far.stop();
  const std::size_t z = far.bytes.find('Z');
  ASSERT_NE(z, std::string::npos);
  EXPECT_LT(z, 10u) << far.bytes;
}

}  // namespace
