// RAM semaphores as locks and as events: ownership, time limits, and wake-ups that must not be lost.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "os/dos/doscalls.h"

using Clock = std::chrono::steady_clock;

// The cast drops fractions of a millisecond, so 49.9 counts as 49; the lower bounds in the tests
// sit a little under the requested limits.
static long MsSince(Clock::time_point t0) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
}

TEST(RamSemaphoreLock, SecondRequestTimesOutUntilTheOwnerClears) {
  RAMSEM sem{0};
  ASSERT_EQ(DosSemRequest(&sem, SEM_INDEFINITE_WAIT), NO_ERROR);

  USHORT rcWhileOwned = 0;
  long msWaited = 0;
  std::thread other([&] {
    auto t0 = Clock::now();
    rcWhileOwned = DosSemRequest(&sem, 50);
    msWaited = MsSince(t0);
  });
  other.join();
  EXPECT_EQ(rcWhileOwned, ERROR_SEM_TIMEOUT);
  EXPECT_GE(msWaited, 45);

  // Starts at a value other than NO_ERROR, so that only the request itself can make the check
  // pass.
  USHORT rcAfterClear = 1;
  std::thread waiter([&] { rcAfterClear = DosSemRequest(&sem, 5000); });
  // Gives the waiter time to block, so that the clear has to wake it. Should the thread start
  // late, it finds the semaphore free and the result is the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  DosSemClear(&sem);
  waiter.join();
  EXPECT_EQ(rcAfterClear, NO_ERROR);
  // The waiter's thread has ended without clearing, and the semaphore still counts as owned.
  EXPECT_EQ(DosSemRequest(&sem, SEM_IMMEDIATE_RETURN), ERROR_SEM_TIMEOUT) << "the waiter owns the lock now";
}

TEST(RamSemaphoreLock, ExcludesConcurrentOwners) {
  RAMSEM sem{0};
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      DosSemRequest(&sem, SEM_INDEFINITE_WAIT);
      // A plain int on purpose: if two threads were ever inside together, increments could be lost
      // and the total fall short of 3 times 20000.
      ++counter;
      DosSemClear(&sem);
    }
  };
  std::thread a(work), b(work), c(work);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(counter, 60000);
}

TEST(RamSemaphoreEvent, WaitOnAClearSemaphoreReturnsAtOnce) {
  RAMSEM sem{0};
  auto t0 = Clock::now();
  EXPECT_EQ(DosSemWait(&sem, SEM_INDEFINITE_WAIT), NO_ERROR);
  EXPECT_LT(MsSince(t0), 50);
}

TEST(RamSemaphoreEvent, ArmedWaitTimesOutWithTheTimeoutCode) {
  RAMSEM sem{0};
  DosSemSet(&sem);
  auto t0 = Clock::now();
  EXPECT_EQ(DosSemWait(&sem, 100), ERROR_SEM_TIMEOUT);
  EXPECT_GE(MsSince(t0), 95);
  // Running out of time does not clear the semaphore, so a second wait fails as well.
  EXPECT_EQ(DosSemWait(&sem, SEM_IMMEDIATE_RETURN), ERROR_SEM_TIMEOUT);
}

TEST(RamSemaphoreEvent, ClearReleasesEveryWaiter) {
  RAMSEM sem{0};
  DosSemSet(&sem);
  USHORT rc[3] = {1, 1, 1};
  std::thread waiters[3];
  // Each thread writes its own element of rc, read only after the joins, so the results need no
  // lock.
  for (int i = 0; i < 3; ++i) waiters[i] = std::thread([&, i] { rc[i] = DosSemWait(&sem, SEM_INDEFINITE_WAIT); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  auto t0 = Clock::now();
  // A single clear has to free all three; a waiter left asleep has no time limit, and its join
  // would hang the test.
  DosSemClear(&sem);
  for (auto& w : waiters) w.join();
  EXPECT_LT(MsSince(t0), 500);
  for (USHORT r : rc) EXPECT_EQ(r, NO_ERROR);
}

TEST(RamSemaphoreEvent, ClearBetweenArmAndWaitIsNotLost) {
  // The waiter arms, the other side clears before the waiter has started waiting:
  // the wait must return at once instead of sleeping for its whole limit.
  RAMSEM sem{0};
  for (int round = 0; round < 200; ++round) {
    // Sets the semaphore again, since the previous round left it clear and the wait would then
    // prove nothing.
    DosSemSet(&sem);
    std::thread clearer([&] { DosSemClear(&sem); });
    // Joining first guarantees that the clear comes before the wait.
    clearer.join();
    auto t0 = Clock::now();
    ASSERT_EQ(DosSemWait(&sem, 2000), NO_ERROR) << "round " << round;
    // The bound is far below the 2000 ms limit, so a wait that slept before noticing the clear
    // fails here even if it returned NO_ERROR.
    ASSERT_LT(MsSince(t0), 100) << "round " << round;
  }
}

// The wait that sleeps at once, for a caller whose clear needs another thread's wake-up first: the same
// time limit, the same release by a clear, and a clear between the arming and the wait is not lost.
TEST(RamSemaphoreEvent, WaitThatSleepsAtOnceKeepsTheEventRules) {
  RAMSEM sem{0};
  EXPECT_EQ(DosSemWaitLong(&sem, SEM_INDEFINITE_WAIT), NO_ERROR) << "a clear event";
  DosSemSet(&sem);
  auto t0 = Clock::now();
  EXPECT_EQ(DosSemWaitLong(&sem, 100), ERROR_SEM_TIMEOUT);
  EXPECT_GE(MsSince(t0), 95);
  USHORT rc = 1;
  std::thread waiter([&] { rc = DosSemWaitLong(&sem, 5000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  t0 = Clock::now();
  DosSemClear(&sem);
  waiter.join();
  EXPECT_EQ(rc, NO_ERROR);
  EXPECT_LT(MsSince(t0), 2500);
  for (int round = 0; round < 50; ++round) {
    DosSemSet(&sem);
    std::thread clearer([&] { DosSemClear(&sem); });
    clearer.join();
    ASSERT_EQ(DosSemWaitLong(&sem, 2000), NO_ERROR) << "round " << round;
  }
}
