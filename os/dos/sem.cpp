// RAM semaphores on the futex of their own 32-bit word: no table, no allocation.
#include "os/dos/doscalls.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// 0 clear; 1 set (owned, or armed) with nobody waiting; 2 set with a waiter, so that a clear that
// nobody waits for costs no system call.
constexpr ULONG kClear = 0;
constexpr ULONG kSet = 1;
constexpr ULONG kWaited = 2;

// How long a waiter looks at the word before it sleeps: about the time the other side of a hand-off
// needs for one block, so that a wait whose clear comes that soon costs neither side a system call.
constexpr auto kSpin = std::chrono::microseconds(20);
// How long a thread that has just woken a sleeper looks for that sleeper's answer: a sleeping thread
// takes longer than kSpin to run again (a futex wake-up on this KVM guest: 50 us median, 100 us p99),
// so a kSpin look runs out and costs a sleep of its own, and the woken side's answer a second wake.
constexpr auto kWakeLook = std::chrono::microseconds(100);

void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

using Clock = std::chrono::steady_clock;

// After a spin that ran out on a word (an idle pass's wait, a line gone quiet), its next few waits
// sleep at once, twice as many after each further spin that runs out: an idle program, or a line whose
// blocks come further apart than a spin, then spends almost nothing on spinning. A spin that ends in a
// clear starts the count again. So does a sleep whose clear came within a spin of its start: a line
// whose writes come milliseconds apart misses once at each write's end, and the hand-offs of the
// write's blocks would otherwise each cost both sides a sleep and a wake. By address, in a small table
// whose collisions only make a word spin less or sooner.
constexpr std::uint16_t kWaitsWithoutSpin = 8;
constexpr std::uint8_t kMaxDoublings = 5;  // up to 256 waits without a spin
struct SpinMemory {
  std::atomic<std::uint16_t> cSkip{0};     // waits left that sleep at once
  std::atomic<std::uint8_t> cMissed{0};    // spins run out in a row, up to kMaxDoublings
  std::atomic<std::int64_t> nsCleared{0};  // the steady clock when a clear last woke a sleeper here
};
SpinMemory gSpinMemory[64];

SpinMemory& spinMemory(HSEM hsem) { return gSpinMemory[(reinterpret_cast<std::uintptr_t>(hsem) >> 2) % 64]; }

// the calling thread's: the steady clock when its last clear woke a sleeper
thread_local Clock::time_point tWoke;

// Looks at the word until end; true once it is clear.
bool clearsBy(HSEM hsem, Clock::time_point end) {
  for (int i = 1;; ++i) {
    if (hsem->load(std::memory_order_acquire) == kClear) return true;
    cpuRelax();
    // the clock is read every few rounds only: a pause is short, a clock read is not
    if (i % 32 == 0 && Clock::now() >= end) return hsem->load() == kClear;
  }
}

// Looks at the word for at most kSpin, unless a spin on it ran out lately; true once it is clear.
// Within kWakeLook of a wake this thread made, it looks until then instead, whatever the word's
// memory says, and a look that runs out is no miss: the partner it woke is on its way.
bool clearsSoon(HSEM hsem) {
  const auto now = Clock::now();
  if (now - tWoke < kWakeLook) return clearsBy(hsem, tWoke + kWakeLook);
  SpinMemory& memory = spinMemory(hsem);
  if (const std::uint16_t n = memory.cSkip.load(std::memory_order_relaxed); n > 0) {
    memory.cSkip.store(static_cast<std::uint16_t>(n - 1), std::memory_order_relaxed);
    return false;
  }
  if (!clearsBy(hsem, now + kSpin)) {
    const std::uint8_t cMissed = memory.cMissed.load(std::memory_order_relaxed);
    memory.cSkip.store(static_cast<std::uint16_t>(kWaitsWithoutSpin << cMissed), std::memory_order_relaxed);
    if (cMissed < kMaxDoublings) memory.cMissed.store(static_cast<std::uint8_t>(cMissed + 1), std::memory_order_relaxed);
    return false;
  }
  memory.cMissed.store(0, std::memory_order_relaxed);
  return true;
}

std::int64_t nsNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// After a sleep that began at nsSlept and ended in a clear: a clear that came within a spin would
// have been caught by one, so the word's next waits spin again.
void rememberSleep(HSEM hsem, std::int64_t nsSlept) {
  SpinMemory& memory = spinMemory(hsem);
  const std::int64_t nsAfter = memory.nsCleared.load(std::memory_order_acquire) - nsSlept;
  // a clear from before this sleep is another wait's (a word that shares the slot)
  if (nsAfter < 0 || nsAfter >= std::chrono::nanoseconds(kSpin).count()) return;
  memory.cSkip.store(0, std::memory_order_relaxed);
  memory.cMissed.store(0, std::memory_order_relaxed);
}

// The word is a std::atomic<ULONG>; its object representation is the plain 32-bit value the futex needs.
ULONG* wordOf(HSEM hsem) { return reinterpret_cast<ULONG*>(hsem); }

timespec deadlineAfter(LONG ms) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += ms / 1000;
  ts.tv_nsec += (ms % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

// Sleeps while the word holds `expected`, until woken or the absolute monotonic deadline passes.
// Returns false once the deadline has passed.
bool futexWaitUntil(HSEM hsem, ULONG expected, const timespec* deadline) {
  long rc = syscall(SYS_futex, wordOf(hsem), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, expected, deadline,
                    nullptr, FUTEX_BITSET_MATCH_ANY);
  return !(rc == -1 && errno == ETIMEDOUT);
}

// Wakes every sleeper; true when there was one.
bool futexWakeAll(HSEM hsem) {
  return syscall(SYS_futex, wordOf(hsem), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, INT_MAX, nullptr, nullptr, 0) > 0;
}

}  // namespace

USHORT DosSemRequest(HSEM hsem, LONG lTimeout) {
  ULONG c = kClear;
  if (hsem->compare_exchange_strong(c, kSet)) return NO_ERROR;
  if (lTimeout == 0) return ERROR_SEM_TIMEOUT;
  // an owner that lets go within the spin hands the lock over with no system call on either side
  if (clearsSoon(hsem)) {
    c = kClear;
    if (hsem->compare_exchange_strong(c, kSet)) return NO_ERROR;
  }
  const timespec deadline = deadlineAfter(lTimeout < 0 ? 0 : lTimeout);  // only on the slow path
  // from here on the word says "waited", so the owner's clear wakes us
  while (hsem->exchange(kWaited) != kClear) {
    if (!futexWaitUntil(hsem, kWaited, lTimeout < 0 ? nullptr : &deadline)) {
      c = kClear;
      return hsem->compare_exchange_strong(c, kWaited) ? NO_ERROR : ERROR_SEM_TIMEOUT;
    }
  }
  return NO_ERROR;
}

USHORT DosSemClear(HSEM hsem) {
  if (hsem->exchange(kClear) != kWaited) return NO_ERROR;
  spinMemory(hsem).nsCleared.store(nsNow(), std::memory_order_release);
  if (futexWakeAll(hsem)) tWoke = Clock::now();
  return NO_ERROR;
}

USHORT DosSemSet(HSEM hsem) {
  // a word already set keeps its waiter mark
  ULONG c = kClear;
  hsem->compare_exchange_strong(c, kSet);
  return NO_ERROR;
}

namespace {

// fLook: as the word's spin memory says (clearsSoon); else none, and the memory stays as it was.
USHORT semWait(HSEM hsem, LONG lTimeout, bool fLook) {
  if (hsem->load() == kClear) return NO_ERROR;
  if (lTimeout == 0) return ERROR_SEM_TIMEOUT;
  // a clear within the spin finds no waiter marked, so it makes no system call either
  if (fLook && clearsSoon(hsem)) return NO_ERROR;
  const timespec deadline = deadlineAfter(lTimeout < 0 ? 0 : lTimeout);
  const std::int64_t nsSlept = nsNow();
  for (bool fWoken = false;;) {
    ULONG c = hsem->load();
    if (c == kClear) {
      if (fWoken && fLook) rememberSleep(hsem, nsSlept);
      return NO_ERROR;
    }
    if (c == kSet && !hsem->compare_exchange_strong(c, kWaited)) continue;
    if (!futexWaitUntil(hsem, kWaited, lTimeout < 0 ? nullptr : &deadline)) {
      return hsem->load() == kClear ? NO_ERROR : ERROR_SEM_TIMEOUT;
    }
    fWoken = true;
  }
}

}  // namespace

USHORT DosSemWait(HSEM hsem, LONG lTimeout) { return semWait(hsem, lTimeout, true); }

USHORT DosSemWaitLong(HSEM hsem, LONG lTimeout) { return semWait(hsem, lTimeout, false); }
