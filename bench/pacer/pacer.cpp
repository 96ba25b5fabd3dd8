// The far end of a benchmark line, paced like a real one: the numbered text lines of
// bench/compare_send.py (same text, same lengths, same JSON report), written in pieces of about
// STEP microseconds of the rate each, every piece at its own deadline on CLOCK_MONOTONIC.
//
//   bench_pacer LINE RATE SIZE SECONDS [--step-us N] [--burst-us N] [--spin-us N] [--late-us N]
//               [--normal]
//
// LINE is an open descriptor number (the master of a pseudo-terminal) or a path that is opened (and
// set raw when it is a terminal; /dev/null measures the pacing alone). RATE is bytes/s, SIZE a line
// length including CR LF or "mixed" (10-120, the same draw as compare_send.py). Each write waits
// with clock_nanosleep(TIMER_ABSTIME) until SPIN us (default 20) before its deadline and spins the
// rest. A write that starts LATE us (default one step) or more after its deadline is late (counted);
// one that finds more than BURST us (default 500) of the rate due writes that much and moves the
// schedule on (counted as slips), so no write ever hands over more than the burst. Runs at the
// lowest real-time priority where it may, unless --normal (late writes come from a far end that was
// not running; with --normal they measure how late this machine runs an ordinary thread). Stops
// after SECONDS at the end of the line in progress (one second later at the most: a terminal that
// stopped reading cuts the last line).
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Python's random.Random: MT19937 seeded by init_by_array, so the mixed lengths are compare_send.py's.
class PyRandom {
 public:
  explicit PyRandom(std::uint32_t seed) {
    mt_[0] = 19650218u;
    for (int i = 1; i < kN; ++i) mt_[i] = 1812433253u * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) + i;
    int i = 1;
    for (int k = kN; k; --k) {  // init_by_array with the one key word
      mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1664525u)) + seed;
      if (++i >= kN) {
        mt_[0] = mt_[kN - 1];
        i = 1;
      }
    }
    for (int k = kN - 1; k; --k) {
      mt_[i] = (mt_[i] ^ ((mt_[i - 1] ^ (mt_[i - 1] >> 30)) * 1566083941u)) - i;
      if (++i >= kN) {
        mt_[0] = mt_[kN - 1];
        i = 1;
      }
    }
    mt_[0] = 0x80000000u;
    next_ = kN;
  }

  // random.randint(lo, hi) for a span below 2^32: getrandbits(bit length) until it falls below it
  int RandInt(int lo, int hi) {
    std::uint32_t span = static_cast<std::uint32_t>(hi - lo + 1);
    int bits = 32 - __builtin_clz(span);
    std::uint32_t r;
    do r = Next() >> (32 - bits);
    while (r >= span);
    return lo + static_cast<int>(r);
  }

 private:
  static constexpr int kN = 624, kM = 397;

  std::uint32_t Next() {
    if (next_ >= kN) {
      for (int k = 0; k < kN; ++k) {
        std::uint32_t y = (mt_[k] & 0x80000000u) | (mt_[(k + 1) % kN] & 0x7fffffffu);
        mt_[k] = mt_[(k + kM) % kN] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
      }
      next_ = 0;
    }
    std::uint32_t y = mt_[next_++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    return y ^ (y >> 18);
  }

  std::uint32_t mt_[kN];
  int next_;
};

// compare_send.py's line_text: each line's text follows from its number alone.
std::string LineText(std::uint64_t seq, int size) {
  static const std::string base = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static const std::string fill = base + base + base;
  char head[16];
  std::snprintf(head, sizeof head, "%08llu:", static_cast<unsigned long long>(seq % 100000000));
  std::string text = head + fill.substr(seq % base.size(), size);
  return text.substr(0, std::max(0, size - 2));
}

// The byte stream of the lines, handed out in pieces of any size.
class Lines {
 public:
  explicit Lines(int size) : size_(size), rng_(20240601u) {}

  void Take(std::size_t cb, std::string& out) {
    while (cb) {
      if (off_ == cur_.size()) Begin();
      std::size_t n = std::min(cb, cur_.size() - off_);
      out.append(cur_, off_, n);
      off_ += n;
      cb -= n;
    }
  }
  std::size_t LeftInLine() const { return cur_.size() - off_; }
  std::uint64_t Begun() const { return seq_; }
  const std::string& Last() const { return last_; }

 private:
  void Begin() {
    int size = size_ > 0 ? size_ : rng_.RandInt(10, 120);
    last_ = LineText(seq_++, size);
    cur_ = last_ + "\r\n";
    off_ = 0;
  }

  int size_;  // 0: mixed
  PyRandom rng_;
  std::uint64_t seq_ = 0;
  std::string last_, cur_;
  std::size_t off_ = 0;
};

std::int64_t Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000ll + ts.tv_nsec;
}

// Sleeps until spin_ns before at, then spins on the clock until at.
void WaitUntil(std::int64_t at, std::int64_t spin_ns) {
  std::int64_t wake = at - spin_ns;
  if (Now() < wake) {
    timespec ts{static_cast<time_t>(wake / 1000000000), static_cast<long>(wake % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }
  while (Now() < at) {
  }
}

struct Options {
  int fd = -1;
  double rate = 0, seconds = 0;
  int size = 0;
  double step_us = 100, burst_us = 500, spin_us = 20, late_us = 0;  // late_us 0: one step
  bool realtime = true;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: bench_pacer LINE RATE SIZE|mixed SECONDS [--step-us N] [--burst-us N] "
               "[--spin-us N] [--late-us N] [--normal]\n");
  std::exit(2);
}

int OpenLine(const char* arg) {
  char* end = nullptr;
  long fd = std::strtol(arg, &end, 10);
  if (*arg && !*end) return static_cast<int>(fd);
  int opened = open(arg, O_RDWR | O_NOCTTY);
  if (opened < 0) {
    std::fprintf(stderr, "bench_pacer: %s: %s\n", arg, std::strerror(errno));
    std::exit(1);
  }
  termios tio;
  if (tcgetattr(opened, &tio) == 0) {  // not a terminal (/dev/null: the pacing alone) is written as it is
    cfmakeraw(&tio);
    tcsetattr(opened, TCSANOW, &tio);
  }
  return opened;
}

Options Parse(int argc, char** argv) {
  if (argc < 5) Usage();
  Options o;
  o.fd = OpenLine(argv[1]);
  o.rate = std::atof(argv[2]);
  o.size = std::strcmp(argv[3], "mixed") == 0 ? 0 : std::atoi(argv[3]);
  o.seconds = std::atof(argv[4]);
  for (int i = 5; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--normal")) {
      o.realtime = false;
      continue;
    }
    if (i + 1 == argc) Usage();
    double value = std::atof(argv[++i]);
    if (!std::strcmp(argv[i - 1], "--step-us"))
      o.step_us = value;
    else if (!std::strcmp(argv[i - 1], "--burst-us"))
      o.burst_us = value;
    else if (!std::strcmp(argv[i - 1], "--spin-us"))
      o.spin_us = value;
    else if (!std::strcmp(argv[i - 1], "--late-us"))
      o.late_us = value;
    else
      Usage();
  }
  if (o.rate <= 0 || o.seconds <= 0 || o.step_us <= 0 || (o.size != 0 && o.size < 3)) Usage();
  return o;
}

struct Report {
  std::uint64_t bytes = 0, late = 0, slips = 0;
  std::int64_t max_late_ns = 0, slipped_ns = 0;
  std::vector<std::uint32_t> sizes;  // every write the line took, in bytes
  bool cut = false;
};

// Hands pending to the line as far as it takes it now; false when the line has gone.
bool Offer(int fd, std::string& pending, Report& rep) {
  ssize_t n = write(fd, pending.data(), pending.size());
  if (n < 0) return errno == EAGAIN || errno == EINTR;
  pending.erase(0, n);
  rep.bytes += n;
  rep.sizes.push_back(static_cast<std::uint32_t>(n));
  return true;
}

void Print(const Options& o, const Lines& lines, std::int64_t start, std::int64_t end, std::size_t chunk,
           double period_ns, double late_ns, bool realtime, Report& rep) {
  std::sort(rep.sizes.begin(), rep.sizes.end());
  auto size_at = [&](double q) {
    return rep.sizes.empty() ? 0u : rep.sizes[std::size_t(q * (rep.sizes.size() - 1))];
  };
  std::printf(
      "{\"bytes\": %llu, \"lines\": %llu, \"start_ns\": %lld, \"end_ns\": %lld, \"last\": \"%s\", "
      "\"far_end\": \"bench_pacer%s\", \"step_bytes\": %zu, \"step_us\": %.2f, \"burst_us\": %.0f, "
      "\"writes\": %zu, \"write_min\": %u, \"write_median\": %u, \"write_max\": %u, "
      "\"late_us\": %.1f, \"late_writes\": %llu, \"max_late_us\": %.1f, \"slips\": %llu, \"slipped_us\": "
      "%.1f, \"cut\": %s}\n",
      static_cast<unsigned long long>(rep.bytes), static_cast<unsigned long long>(lines.Begun()),
      static_cast<long long>(start), static_cast<long long>(end), lines.Last().c_str(),
      realtime ? "" : " (not real-time)", chunk, period_ns / 1e3, o.burst_us, rep.sizes.size(), size_at(0),
      size_at(0.5), size_at(1), late_ns / 1e3, static_cast<unsigned long long>(rep.late),
      rep.max_late_ns / 1e3, static_cast<unsigned long long>(rep.slips), rep.slipped_ns / 1e3,
      rep.cut ? "true" : "false");
}

}  // namespace

int main(int argc, char** argv) {
  Options o = Parse(argc, argv);
  fcntl(o.fd, F_SETFL, fcntl(o.fd, F_GETFL) | O_NONBLOCK);  // a line that stops taking never holds us
  prctl(PR_SET_TIMERSLACK, 1);                              // the default 50 us of slack is half a step
  // a line's bytes come on time whatever else the machine runs; spins are bounded, so this starves nobody
  sched_param prio{};
  prio.sched_priority = 1;
  const bool realtime = o.realtime && sched_setscheduler(0, SCHED_FIFO, &prio) == 0;
  const std::size_t chunk = std::max<std::size_t>(1, std::llround(o.rate * o.step_us * 1e-6));
  const double period_ns = chunk * 1e9 / o.rate;
  const std::size_t burst_steps = std::max<std::size_t>(1, std::size_t(o.burst_us * 1e3 / period_ns));
  const std::int64_t spin_ns = std::int64_t(o.spin_us * 1e3);
  const double late_ns = o.late_us > 0 ? o.late_us * 1e3 : period_ns;

  Lines lines(o.size);
  Report rep;
  std::string pending;
  const std::int64_t start = Now();
  const std::int64_t end_at = start + std::int64_t(o.seconds * 1e9);
  const std::int64_t stop_at = end_at + 1000000000;
  std::int64_t shift = 0;  // how far the schedule has moved on past writes it could not make in time
  std::uint64_t step = 0;  // writes of the schedule made so far
  std::int64_t end = start;
  for (;;) {
    const std::int64_t due = start + shift + std::int64_t(step * period_ns);
    WaitUntil(due, spin_ns);
    const std::int64_t now = Now();
    if (now - due >= late_ns) ++rep.late;
    rep.max_late_ns = std::max(rep.max_late_ns, now - due);
    std::uint64_t steps = std::uint64_t((now - start - shift) / period_ns) + 1 - step;  // due by now
    if (steps > burst_steps) {
      ++rep.slips;
      std::int64_t moved = std::int64_t((steps - burst_steps) * period_ns);
      shift += moved;
      rep.slipped_ns += moved;
      steps = burst_steps;
    }
    step += steps;
    // the lines are ended even past the time, so the last one is whole; nothing new while the line holds a
    // burst
    const bool finishing = now >= end_at;
    if (pending.size() < chunk * burst_steps) {
      std::size_t cb = chunk * steps;
      if (finishing) cb = std::min(cb, lines.LeftInLine());
      lines.Take(cb, pending);
    }
    if (!pending.empty()) {
      if (!Offer(o.fd, pending, rep)) break;
      end = Now();
    }
    if (finishing && pending.empty() && lines.LeftInLine() == 0) break;
    if (now >= stop_at) {
      rep.cut = true;
      break;
    }
  }
  Print(o, lines, start, end, chunk, period_ns, late_ns, realtime, rep);
  return 0;
}
