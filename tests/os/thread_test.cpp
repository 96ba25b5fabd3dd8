// Threads start at once, end by returning, and are joined exactly once.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <vector>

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

// The processors a thread may run on, as the kernel reports them.
static std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0) return {};
  std::vector<int> cpus;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &set)) cpus.push_back(i);
  return cpus;
}

static PROCSHARE gShare{-1};
static std::vector<int> gAllowed[2];
static std::atomic<int> gJoined{0};
static void JoinShare() {
  const int i = gJoined++;
  if (DosShareProcessor(&gShare)) gAllowed[i] = AllowedCpus();
}

// Two threads that join one group end bound to one processor, the same for both: the one the group's
// first member named.
TEST(Threads, GroupSharesOneProcessor) {
  gJoined = 0;
  gShare = -1;
  TID tids[2];
  for (TID& tid : tids) ASSERT_EQ(DosCreateThread(JoinShare, &tid), NO_ERROR);
  for (TID tid : tids) ASSERT_EQ(DosWaitThread(tid), NO_ERROR);
  if (gAllowed[0].empty() && gAllowed[1].empty()) GTEST_SKIP() << "the platform refused to bind a thread";
  ASSERT_GE(gShare.load(), 0);
  for (const auto& cpus : gAllowed) EXPECT_EQ(cpus, std::vector<int>{static_cast<int>(gShare.load())});
}
