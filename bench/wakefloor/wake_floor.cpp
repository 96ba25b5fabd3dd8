// The least a program that wakes ten times a second can cost on this machine: one thread that waits on
// a futex for 100 ms at a time and does nothing else, the pace at which an idle connection's screen
// writer looks for input. bench/compare's idle case runs it beside the terminals and measures it the same
// way, so that Linkora's idle figure reads against the machine's own cost of its wake-ups.
//
//   bench_wake_floor [SECONDS]      waits SECONDS (default: until killed), then prints its CPU time
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
  const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : -1;
  static int word = 0;  // never changes: every wait runs out
  const timespec pass{0, 100'000'000};
  for (long i = 0; seconds < 0 || i < seconds * 10; ++i) {
    syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 0, &pass, nullptr, 0);
  }
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  const double used = static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9;
  std::printf("%.3f ms of CPU in %ld s: %.4f %% of a core\n", used * 1e3, seconds, used / static_cast<double>(seconds) * 100);
  return 0;
}
