// The log of the line against a pseudo-terminal at full speed, side by side in one run: the far end
// writes as fast as the line takes it; each row says how fast the bytes came and whether the log holds
// every one. Rows: a plain 4 KiB reader of the pseudo-terminal (the line's own speed), the same reader
// handing each read to the log, and the real engine (reader, screen writer, this thread as the window)
// without and with the log, each log plain and with --timestamps.
// Usage: bench_log [bytes]   (default 64 MiB; a suffix K or M counts KiB or MiB). The log goes to the
// scratch folder under $TMPDIR (or /tmp); the time ends when the log is written out and synced.
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "extras/linehook.h"
#include "extras/linelog.h"
#include "os/serial/receivehook.h"
#include "tests/threads/harness.h"
#include "threads/threads.h"

namespace {

using Clock = std::chrono::steady_clock;

// Lines of 10 to 120 printable bytes ended by CR LF, the same on every run.
std::string MakeStream(std::size_t cbWanted) {
  std::string s;
  s.reserve(cbWanted + 128);
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  while (s.size() < cbWanted) {
    const std::size_t cch = 10 + next() % 111;
    for (std::size_t i = 0; i < cch; ++i) s += static_cast<char>(' ' + next() % 95);
    s += "\r\n";
  }
  return s;
}

std::string FileText(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The log's file without its stamps: the bytes it holds of the line.
std::size_t LoggedBytes(const std::string& text, bool fTimestamps) {
  if (!fTimestamps) return text.size();
  std::size_t cb = 0;
  for (std::size_t i = 0; i < text.size();) {
    i += 24;  // the stamp and its space
    const std::size_t j = text.find('\n', i);
    const std::size_t end = j == std::string::npos ? text.size() : j + 1;
    if (end > i) cb += end - i;
    i = end;
  }
  return cb;
}

// Bytes the port's device reads brought, counted before the log takes them.
std::atomic<std::size_t> gcbRead{0};
bool gfLogging = false;  // set before the port opens
void CountAndLog(const char* pb, std::size_t cb) {
  gcbRead += cb;
  if (gfLogging) LineReceived(pb, cb);
}

struct Row {
  double s = 0;          // from the first write to the log written out and synced
  std::size_t cbGot = 0;  // what the reader took
  bool fLogged = false;   // the log held every byte, nothing reported
  std::uint64_t cbNotLogged = 0;
};

// A plain reader of the slave, 4 KiB a read, each read to the log when fLog.
Row PlainReader(const std::string& sent, bool fLog, bool fTimestamps) {
  support::ScratchDir dir;
  support::PtyLine line{"tpty"};
  termios t = line.slaveTermios();
  ::cfmakeraw(&t);
  ::tcsetattr(line.slave(), TCSANOW, &t);
  if (fLog) LogStart("line.log", fTimestamps, nullptr);
  Row row;
  const auto start = Clock::now();
  std::thread feeder([&] { line.write(sent); });
  char buf[4096];
  while (row.cbGot < sent.size()) {
    const ssize_t n = ::read(line.slave(), buf, sizeof buf);
    if (n <= 0) break;
    if (fLog) LogBytes(buf, static_cast<std::size_t>(n));
    row.cbGot += static_cast<std::size_t>(n);
  }
  if (fLog) row.cbNotLogged = LogStop(60000);
  row.s = std::chrono::duration<double>(Clock::now() - start).count();
  feeder.join();
  row.fLogged = fLog && row.cbNotLogged == 0 && LoggedBytes(FileText("line.log"), fTimestamps) == sent.size();
  return row;
}

// The real engine with this thread as the window, the log behind the port's reads when fLog.
Row Engine(const std::string& sent, bool fLog, bool fTimestamps) {
  support::ScratchDir dir;
  support::PtyLine line{harness::kPort};
  harness::Window window;
  if (fLog) LogStart("line.log", fTimestamps, nullptr);
  gfLogging = fLog;
  gcbRead = 0;
  os::serial::setReceiveHook(CountAndLog);
  Row row;
  const auto start = Clock::now();
  window.open(line.settings(TRUE));
  std::atomic<bool> fWritten{false};
  std::thread feeder([&] {
    line.write(sent, 20000);
    fWritten = true;
  });
  // done when the port has read the far end's last byte and the engine has nothing in hand
  while (!fWritten || gcbRead < sent.size() || ThdBlockPending()) window.pump(20);
  feeder.join();
  ThdTerminate();
  os::serial::setReceiveHook(nullptr);
  if (fLog) row.cbNotLogged = LogStop(60000);
  row.s = std::chrono::duration<double>(Clock::now() - start).count();
  row.cbGot = sent.size();
  row.fLogged = fLog && row.cbNotLogged == 0 && LoggedBytes(FileText("line.log"), fTimestamps) == sent.size();
  return row;
}

void Print(const char* name, const std::string& sent, const Row& row, bool fLog) {
  std::printf("| %s | %.1f | %s |\n", name, static_cast<double>(sent.size()) / 1e6 / row.s,
              !fLog ? "-" : row.fLogged ? "every byte" : ("NOT ALL: " + std::to_string(row.cbNotLogged) +
                                                          " not logged").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t cb = argc > 1 ? harness::parseSize(argv[1]) : std::size_t{64} << 20;
  const std::string sent = MakeStream(cb);
  std::printf("bench_log: %zu bytes at a pseudo-terminal's full speed\n\n", sent.size());
  std::printf("| path | MB/s | the log holds |\n|---|---|---|\n");
  Print("plain reader, no log", sent, PlainReader(sent, false, false), false);
  Print("plain reader, log", sent, PlainReader(sent, true, false), true);
  Print("plain reader, log --timestamps", sent, PlainReader(sent, true, true), true);
  Print("engine, no log", sent, Engine(sent, false, false), false);
  Print("engine, log", sent, Engine(sent, true, false), true);
  Print("engine, log --timestamps", sent, Engine(sent, true, true), true);
  return 0;
}
