// Threads start at once, end by returning, and are joined exactly once.
#include <gtest/gtest.h>

#include <atomic>

#include "os/dos/doscalls.h"

// Shared by both tests, so each sets it to zero first; atomic because the routines count on their
// own threads.
static std::atomic<int> gRuns{0};
static RAMSEM gGate{0};

static void CountRun() { gRuns++; }
// Counts only after the wait returns, so gRuns stays 0 for as long as the gate holds every
// routine.
static void WaitForGate() {
  DosSemWait(&gGate, SEM_INDEFINITE_WAIT);
  gRuns++;
}

TEST(Threads, RoutineRunsAndIsJoinedOnce) {
  gRuns = 0;
  const ULONG before = DosThreadsOutstanding();
  TID tid = 0;
  ASSERT_EQ(DosCreateThread(CountRun, &tid), NO_ERROR);
  EXPECT_NE(tid, 0);
  EXPECT_EQ(DosThreadsOutstanding(), before + 1);
  EXPECT_EQ(DosWaitThread(tid), NO_ERROR);
  EXPECT_EQ(gRuns.load(), 1);
  EXPECT_EQ(DosThreadsOutstanding(), before);
  EXPECT_EQ(DosWaitThread(tid), ERROR_INVALID_HANDLE) << "a thread is waited for once";
}

TEST(Threads, WaitBlocksUntilTheRoutineReturns) {
  gRuns = 0;
  // The gate must be set before any thread starts, or an early one could run through and count.
  DosSemSet(&gGate);
  TID tids[3];
  for (TID& tid : tids) ASSERT_EQ(DosCreateThread(WaitForGate, &tid), NO_ERROR);
  EXPECT_NE(tids[0], tids[1]);
  EXPECT_NE(tids[1], tids[2]);
  // Gives a routine that slipped past the gate time to show up in gRuns.
  DosSleep(20);
  EXPECT_EQ(gRuns.load(), 0);
  DosSemClear(&gGate);
  for (TID tid : tids) EXPECT_EQ(DosWaitThread(tid), NO_ERROR);
  EXPECT_EQ(gRuns.load(), 3);
}
