// The posted-message queue: order, capacity, WM_QUIT, the single outstanding wake-up, cross-thread posts.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "os/win/msgqueue.h"

// Numbered messages are posted and taken back, so a lost, repeated or reordered one shows up as a
// wrong number in mp1 or mp2. The earlier tests drive a queue directly from one thread, with no
// window involved. The last one binds a queue to a window handle and posts through WinPostMsg from
// four threads, draining it after they have finished. An empty queue is recognised by take
// returning false.
static QMSG Msg(ULONG msg, ULONG value = 0) { return QMSG{7, msg, MPFROMLONG(value), MPVOID, 0, {0, 0}, 0}; }

TEST(PostQueue, DeliversInOrderAndRefusesWhenFull) {
  os::PostQueue q(CMSG_QUEUE_DEFAULT);
  for (ULONG i = 0; i < CMSG_QUEUE_DEFAULT; ++i) ASSERT_TRUE(q.post(Msg(0x1000, i)));
  EXPECT_FALSE(q.post(Msg(0x1000, 99)));
  EXPECT_EQ(q.size(), static_cast<std::size_t>(CMSG_QUEUE_DEFAULT));
  // The refused message leaves no trace but this count: the loop below finds 0 upwards in order,
  // then an empty queue, and never 99.
  EXPECT_EQ(q.refused(), 1u);
  QMSG m{};
  for (ULONG i = 0; i < CMSG_QUEUE_DEFAULT; ++i) {
    ASSERT_TRUE(q.take(m));
    EXPECT_EQ(LONGFROMMP(m.mp1), i);
  }
  EXPECT_FALSE(q.take(m));
}

TEST(PostQueue, QuitIsNeverRefusedAndComesAfterQueuedMessages) {
  os::PostQueue q(2);
  ASSERT_TRUE(q.post(Msg(0x1000, 1)));
  ASSERT_TRUE(q.post(Msg(0x1000, 2)));
  // Both places are taken here, so WM_QUIT has to be accepted beyond the capacity of 2.
  EXPECT_TRUE(q.post(Msg(WM_QUIT)));
  QMSG m{};
  // peek must leave the message in place, or the two takes that follow would not yield 1 and then
  // 2.
  ASSERT_TRUE(q.peek(m));
  EXPECT_EQ(m.msg, 0x1000u);
  ASSERT_TRUE(q.take(m));
  ASSERT_TRUE(q.take(m));
  EXPECT_EQ(LONGFROMMP(m.mp1), 2u);
  ASSERT_TRUE(q.take(m));
  EXPECT_EQ(m.msg, static_cast<ULONG>(WM_QUIT));
  EXPECT_FALSE(q.take(m));
}

TEST(PostQueue, QuitComesBeforeWhatIsPostedAfterIt) {
  os::PostQueue q(4);
  ASSERT_TRUE(q.post(Msg(0x1000, 1)));
  ASSERT_TRUE(q.post(Msg(WM_QUIT)));
  ASSERT_TRUE(q.post(Msg(0x1000, 2)));
  QMSG m{};
  ASSERT_TRUE(q.take(m));
  EXPECT_EQ(LONGFROMMP(m.mp1), 1u);
  ASSERT_TRUE(q.peek(m));
  EXPECT_EQ(m.msg, static_cast<ULONG>(WM_QUIT));
  ASSERT_TRUE(q.take(m));
  EXPECT_EQ(m.msg, static_cast<ULONG>(WM_QUIT));
  ASSERT_TRUE(q.take(m));
  EXPECT_EQ(LONGFROMMP(m.mp1), 2u);
  EXPECT_FALSE(q.take(m));
}

TEST(PostQueue, OneWakeupOutstandingWhileMessagesWait) {
  os::PostQueue q(8);
  int wakeups = 0;
  // The counter is read straight after each post or take, so the callback has to run before that
  // call returns.
  q.setWakeup([&] { ++wakeups; });
  q.post(Msg(1));
  q.post(Msg(2));
  q.post(Msg(3));
  EXPECT_EQ(wakeups, 1) << "a burst wakes the window thread once";
  QMSG m{};
  q.take(m);
  EXPECT_EQ(wakeups, 2) << "messages remain: the next wake-up is armed";
  // Of the two messages left, this take leaves one behind and raises the count to 3; the next
  // empties the queue and adds nothing.
  q.take(m);
  q.take(m);
  EXPECT_EQ(wakeups, 3) << "the last take leaves nothing waiting: no new wake-up";
  EXPECT_FALSE(q.take(m));
  q.post(Msg(4));
  EXPECT_EQ(wakeups, 4) << "empty to non-empty wakes again";
}

TEST(PostQueue, WinPostMsgReachesTheBoundQueueFromManyThreads) {
  // Room for 4 times 1000 messages: nothing is taken until the posters are joined, so a smaller
  // queue would refuse some.
  os::PostQueue q(4000);
  const HWND hwnd = 0x4242;
  os::bindWindowQueue(hwnd, &q);
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop changes it while the thread may still be running.
    posters.emplace_back([&, t] {
      for (ULONG i = 0; i < 1000; ++i) ASSERT_TRUE(WinPostMsg(hwnd, 0x1000, MPFROMLONG(t), MPFROMLONG(i)));
    });
  }
  for (auto& p : posters) p.join();
  ULONG next[4] = {0, 0, 0, 0};
  QMSG m{};
  while (q.take(m)) {
    const ULONG t = LONGFROMMP(m.mp1);
    ASSERT_LT(t, 4u);
    EXPECT_EQ(LONGFROMMP(m.mp2), next[t]) << "each poster's messages keep their order";
    ++next[t];
    EXPECT_EQ(m.hwnd, hwnd);
  }
  for (ULONG n : next) EXPECT_EQ(n, 1000u);
  // The binding holds a pointer to the local q, so it is removed before q is destroyed.
  os::unbindWindowQueue(hwnd);
  EXPECT_FALSE(WinPostMsg(hwnd, 0x1000, MPVOID, MPVOID)) << "an unbound window refuses posts";
}
