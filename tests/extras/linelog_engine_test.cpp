// The log behind the real engine on a pseudo-terminal: whatever Page Mode and the overflow hand-shake
// do to the screen, the log holds every byte as the far end sent it, with stamps or without; a full
// disk stops the log and nothing else.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "extras/linehook.h"
#include "extras/linelog.h"
#include "extras/linesetup.h"
#include "os/dos/doscalls.h"
#include "os/serial/receivehook.h"
#include "tests/support/lineinfo.h"
#include "tests/threads/harness.h"
#include "threads/threads.h"

namespace {

std::mutex gLock;
std::vector<LOGFAILURE> gFailures;  // guarded by gLock

void Failed(const LOGFAILURE& failure) {
  std::lock_guard<std::mutex> lock(gLock);
  gFailures.push_back(failure);
}

// 170 lines fill the ring under a held page: the overflow hand-shake comes at least once. Each
// line has bytes that line assembly changes or drops (CR, TAB, BS, NUL, 0xFF).
constexpr int kLines = 170;
std::string Sent() {
  std::string sent;
  for (int i = 0; i < kLines; ++i) {
    sent += "line " + std::to_string(i) + std::string(i % 40, 'x') + "\t|\b_" + std::string(1, '\0') + "\xff\r\n";
  }
  return sent;
}

struct EngineCase {
  const char* name;
  bool fTimestamps;
  rlim_t cbLimit;  // a file-size limit that makes the disk full; 0 none
};

void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.name; }

const EngineCase kCases[] = {
    {"AsSent", false, 0},
    {"Stamped", true, 0},
    {"FullDisk", false, 3000},
    {"FullDiskStamped", true, 3000},
};

class EngineLogTest : public testing::TestWithParam<EngineCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(line_.ok());
    gFailures.clear();
    pfnThdReadHook = LineReadHook;
    os::serial::setReceiveHook(LineReceived);
  }
  void TearDown() override {
    ThdTerminate();
    LogStop(5000);
    pfnThdReadHook = nullptr;
    os::serial::setReceiveHook(nullptr);
  }
  support::ScratchDir dir_;
  support::PtyLine line_{harness::kPort};
  harness::Window window_;
};

TEST_P(EngineLogTest, LogHoldsEveryByteThroughPageModeAndOverflow) {
  const EngineCase& c = GetParam();
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  if (c.cbLimit != 0) {
    rlimit limit = old;
    limit.rlim_cur = c.cbLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ASSERT_EQ(LogStart("line.log", c.fTimestamps, Failed), "");
  const std::string sent = Sent();
  window_.fPaging = true;
  window_.open(line_.settings());
  ASSERT_TRUE(line_.write(sent));
  // every line reaches the ring, the log full or not
  window_.pumpUntil([&] { return std::count(window_.lines().begin(), window_.lines().end(), '\n') >= kLines; },
                    20000);
  EXPECT_EQ(std::count(window_.lines().begin(), window_.lines().end(), '\n'), kLines);
  EXPECT_GE(window_.reports(THDMSG_OVERFLOW), 1);
  ThdTerminate();
  LogStop(5000);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  std::string text = dir_.read("line.log");
  if (c.cbLimit != 0) {
    ASSERT_EQ(gFailures.size(), 1u);
    EXPECT_EQ(gFailures[0].strReason, "File too large");
    EXPECT_GT(gFailures[0].cbNotLogged, 0u);
    EXPECT_LE(gFailures[0].cbNotLogged, sent.size());
    EXPECT_EQ(text.size(), c.cbLimit);
  } else {
    EXPECT_TRUE(gFailures.empty());
  }
  if (c.fTimestamps) {
    // one stamp at the head of every line that the file holds the start of
    const std::regex stamp("(^|\n)\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
    const std::string bare = std::regex_replace(text, stamp, "$1");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n') + (c.cbLimit ? 1 : 0),
              static_cast<long>(std::distance(std::sregex_iterator(text.begin(), text.end(), stamp),
                                              std::sregex_iterator())));
    text = bare;
  }
  if (c.cbLimit == 0) {
    EXPECT_EQ(text, sent);
  } else {
    // a cut stamp may end the file; what stands before it is as sent
    EXPECT_EQ(sent.compare(0, text.size(), text), 0) << text.substr(text.size() > 60 ? text.size() - 60 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, EngineLogTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EngineCase>& info) { return info.param.name; });

// A pseudo-terminal's far end writing as fast as the line takes it, in pieces of any size: the log
// holds every byte, with stamps or without, whatever the screen keeps up with.
class FullSpeedLogTest : public EngineLogTest {
 protected:
  void SetUp() override {
    EngineLogTest::SetUp();
    gcbRead = 0;
    os::serial::setReceiveHook(CountAndLog);
  }
  // Bytes the port's device reads brought, counted before the log takes them.
  static void CountAndLog(const char* pb, std::size_t cb) {
    gcbRead += cb;
    LineReceived(pb, cb);
  }
  static inline std::atomic<std::size_t> gcbRead{0};
};

TEST_P(FullSpeedLogTest, LogHoldsEveryByteAtFullSpeed) {
  const EngineCase& c = GetParam();
  constexpr std::size_t kcbSent = 16 << 20;
  std::string sent;
  sent.reserve(kcbSent + 128);
  for (int i = 0; sent.size() < kcbSent; ++i) sent += "line " + std::to_string(i) + std::string(i % 97, 'x') + "\r\n";
  ASSERT_EQ(LogStart("line.log", c.fTimestamps, Failed), "");
  window_.open(line_.settings());
  std::atomic<bool> fWritten{false};
  std::thread far([&] {
    line_.write(sent, 20000);
    fWritten = true;
  });
  // the screen writer may wait on a full ring meanwhile; the window answers it and pages on
  window_.pumpUntil([&] { return fWritten.load(); }, 60000);
  far.join();
  window_.pumpUntil([&] { return gcbRead >= sent.size() && !ThdBlockPending(); }, 20000);
  ThdTerminate();
  EXPECT_EQ(LogStop(5000), 0u);
  std::string text = dir_.read("line.log");
  if (c.fTimestamps) text = std::regex_replace(text, std::regex("(^|\n)\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} "), "$1");
  for (const LOGFAILURE& failure : gFailures) ADD_FAILURE() << failure.strReason << ": " << failure.cbNotLogged << " not logged";
  EXPECT_EQ(text.size(), sent.size());
  EXPECT_TRUE(text == sent) << "the log differs from what was sent";
}

const EngineCase kSpeedCases[] = {{"AsSent", false, 0}, {"Stamped", true, 0}};
INSTANTIATE_TEST_SUITE_P(Logs, FullSpeedLogTest, testing::ValuesIn(kSpeedCases),
                         [](const testing::TestParamInfo<EngineCase>& info) { return info.param.name; });

// A child process logs to pszLog, reads pszRead and ends with DosExit, its stderr in err.txt: its
// exit status, or -1 when it did not end within 10 s (it is killed then).
int StatusAfterAReadAtTheEnd(const char* pszLog, const std::string& read) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    CmdOptions opts;
    opts.log = pszLog;
    LineStart(NULLHANDLE, opts);
    LineReceived(read.data(), read.size());
    DosExit(EXIT_PROCESS, 0);
  }
  if (pid < 0) return -1;
  int status = -1;
  for (int i = 0; i < 1000 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) ::usleep(10000);
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The end of the process writes out what still waits for the log's thread: a program that ends
// right after a read loses none of it.
TEST(LineExit, ProcessEndWritesOutTheLog) {
  support::ScratchDir dir;
  EXPECT_EQ(StatusAfterAReadAtTheEnd("line.log", "read at the end\r\n"), 0);
  EXPECT_EQ(dir.read("line.log"), "read at the end\r\n");
  EXPECT_EQ(dir.read("err.txt"), "");
}

// A FIFO that never got a reader: the end of the process is not held by it, and says on stderr how
// many received bytes the log does not hold.
TEST(LineExit, ProcessEndCountsWhatALogWithoutAReaderMissed) {
  support::ScratchDir dir;
  ASSERT_EQ(::mkfifo("line.fifo", 0644), 0);
  EXPECT_EQ(StatusAfterAReadAtTheEnd("line.fifo", "never read\r\n"), 0);
  EXPECT_EQ(dir.read("err.txt"), "linkora: --log line.fifo: 12 bytes received were not logged\n");
}

}  // namespace
