// Posted messages through the queue and the loop: order, other threads, a full queue, nested Qt loops
// (the loops of message boxes and dialogs) and the end of the loop.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <thread>

#include "os/dos/doscalls.h"
#include "os/win/winregistry.h"
#include "wintest.h"

using wintest::sent;

namespace {

constexpr ULONG kMsg = WM_USER + 7;

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sent.clear();
    wintest::onSent = nullptr;
    hwnd = os::win::registerWindow(&widget, wintest::recordProc, HWND_DESKTOP, NULLHANDLE, 1);
  }
  void TearDown() override {
    wintest::onSent = nullptr;
    os::win::unregisterWindow(hwnd);
  }
  // Runs the program's loop until it has dispatched n messages or taken WM_QUIT.
  int runLoop(std::size_t n) {
    QMSG qmsg;
    std::size_t dispatched = 0;
    while (dispatched < n) {
      if (!WinGetMsg(1, &qmsg, NULLHANDLE, 0, 0)) return -1;
      WinDispatchMsg(1, &qmsg);
      ++dispatched;
    }
    return static_cast<int>(dispatched);
  }
  QWidget widget;
  HWND hwnd = NULLHANDLE;
};

TEST_F(QueueTest, PostedMessagesComeOutInOrder) {
  for (ULONG i = 0; i < 5; ++i) ASSERT_TRUE(WinPostMsg(hwnd, kMsg, MPFROMLONG(i), MPFROMLONG(100 + i)));
  ASSERT_EQ(runLoop(5), 5);
  ASSERT_EQ(sent.size(), 5u);
  for (ULONG i = 0; i < 5; ++i) {
    EXPECT_EQ(sent[i].hwnd, hwnd);
    EXPECT_EQ(sent[i].mp1, i);
    EXPECT_EQ(sent[i].mp2, 100 + i);
  }
}

TEST_F(QueueTest, AFullQueueRefusesAndTakesAgainOnceDrained) {
  for (int i = 0; i < CMSG_QUEUE_DEFAULT; ++i) ASSERT_TRUE(WinPostMsg(hwnd, kMsg, MPFROMLONG(i), MPVOID));
  EXPECT_FALSE(WinPostMsg(hwnd, kMsg, MPFROMLONG(99), MPVOID));
  ASSERT_EQ(runLoop(CMSG_QUEUE_DEFAULT), CMSG_QUEUE_DEFAULT);
  EXPECT_TRUE(WinPostMsg(hwnd, kMsg, MPFROMLONG(42), MPVOID));
  ASSERT_EQ(runLoop(1), 1);
  EXPECT_EQ(sent.back().mp1, 42u);
}

TEST_F(QueueTest, PostsFromAnotherThreadArriveInOrder) {
  constexpr ULONG kCount = 500;
  std::atomic<ULONG> refused{0};
  std::thread poster([&] {
    for (ULONG i = 0; i < kCount; ++i) {
      // a full queue refuses: wait for the window to drain it, as the screen writer does
      while (!WinPostMsg(hwnd, kMsg, MPFROMLONG(i), MPVOID)) {
        ++refused;
        DosSleep(1);
      }
    }
  });
  const int dispatched = runLoop(kCount);
  poster.join();
  ASSERT_EQ(dispatched, static_cast<int>(kCount));
  for (ULONG i = 0; i < kCount; ++i) ASSERT_EQ(sent[i].mp1, i) << "at " << i;
}

// A message box runs Qt's own loop; messages posted meanwhile must still reach their window.
TEST_F(QueueTest, ANestedQtLoopGoesOnDispatching) {
  static QEventLoop* nested = nullptr;
  static int seenInside = 0;
  seenInside = 0;
  wintest::onSent = [](const wintest::Sent& s) {
    if (s.mp1 == 0) {
      QEventLoop loop;
      nested = &loop;
      QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a hang fails instead of blocking
      loop.exec();
      nested = nullptr;
    } else if (nested) {
      if (++seenInside == 2) nested->quit();
    }
  };
  for (ULONG i = 0; i < 3; ++i) ASSERT_TRUE(WinPostMsg(hwnd, kMsg, MPFROMLONG(i), MPVOID));
  ASSERT_EQ(runLoop(1), 1);
  EXPECT_EQ(seenInside, 2);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1].mp1, 1u);
  EXPECT_EQ(sent[2].mp1, 2u);
}

TEST_F(QueueTest, CloseEndsTheLoopThroughQuit) {
  ASSERT_TRUE(WinPostMsg(hwnd, kMsg, MPVOID, MPVOID));
  ASSERT_TRUE(WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID));
  // the message, then WM_CLOSE, whose default processing posts WM_QUIT
  EXPECT_EQ(runLoop(10), -1);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].msg, static_cast<ULONG>(WM_CLOSE));
}

// WM_QUIT taken inside a box is kept: the program's loop ends once the box is gone.
TEST_F(QueueTest, QuitInsideANestedLoopEndsTheOuterLoop) {
  wintest::onSent = [](const wintest::Sent& s) {
    if (s.msg != kMsg) return;
    QEventLoop loop;
    WinPostMsg(s.hwnd, WM_QUIT, MPVOID, MPVOID);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);  // after the drain
    loop.exec();
  };
  ASSERT_TRUE(WinPostMsg(hwnd, kMsg, MPVOID, MPVOID));
  EXPECT_EQ(runLoop(10), -1);
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(QueueTest, AWindowThatIsGoneRefusesPosts) {
  auto* temporary = new QWidget;
  const HWND hwndTemp = os::win::registerWindow(temporary, wintest::recordProc, HWND_DESKTOP, NULLHANDLE, 2);
  EXPECT_EQ(os::win::widgetOf(hwndTemp), temporary);
  delete temporary;
  EXPECT_EQ(os::win::widgetOf(hwndTemp), nullptr);
  EXPECT_FALSE(WinPostMsg(hwndTemp, kMsg, MPVOID, MPVOID));
}

}  // namespace
