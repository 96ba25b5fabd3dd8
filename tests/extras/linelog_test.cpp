// The log of the line on its own: bytes in as reads hand them over, the file's text out, with and
// without stamps; appending and the new file's mode; a full disk and a disk that does not keep up;
// a FIFO as the log, whose reader comes late, never or leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "extras/linelog.h"
#include "os/dos/logfile.h"
#include "tests/support/ptyline.h"
#include "tests/support/scratchdir.h"

namespace {

constexpr int kStopMs = 5000;
const std::regex kStamp("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");

std::vector<LOGFAILURE> gFailures;  // written by the log's thread or the test's, read after LogStop
std::mutex gFailuresLock;

void Failed(const LOGFAILURE& failure) {
  std::lock_guard<std::mutex> lock(gFailuresLock);
  gFailures.push_back(failure);
}

std::string StampNow() {
  char ach[os::kStampChars + 1] = {};
  os::formatLocalTime(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count(),
      ach);
  return std::string(ach, os::kStampChars) + " ";
}

class LogTest : public testing::Test {
 protected:
  void SetUp() override { gFailures.clear(); }
  void TearDown() override { LogStop(kStopMs); }
  support::ScratchDir dir_;
};

struct TextCase {
  const char* name;
  std::vector<std::string> reads;
  bool fTimestamps;
  std::string file;  // "@" marks where a stamp stands
};

const TextCase kTextCases[] = {
    {"AsRead", {"ab", "c\r\nd", "\n", std::string("\0\xff\x1b[A", 5)}, false,
     std::string("abc\r\nd\n\0\xff\x1b[A", 12)},
    {"StampAtStartAndAfterEachLineFeed", {"ab", "c\nd", "\n\n", "e"}, true, "@abc\n@d\n@\n@e"},
    {"NoStampBeforeTheFirstByteOfALine", {"x\n"}, true, "@x\n"},
    {"CrLfEndsALineOnce", {"a\r\n", "\rb\r\n"}, true, "@a\r\n@\rb\r\n"},
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class LogTextTest : public LogTest, public testing::WithParamInterface<TextCase> {};

TEST_P(LogTextTest, FileHoldsTheReadsAndStamps) {
  const TextCase& c = GetParam();
  ASSERT_EQ(LogStart("line.log", c.fTimestamps, Failed), "");
  for (const std::string& read : c.reads) LogBytes(read.data(), read.size());
  LogStop(kStopMs);
  const std::string text = std::regex_replace(dir_.read("line.log"), kStamp, "@");
  EXPECT_EQ(text, c.file);
  EXPECT_TRUE(gFailures.empty());
}

INSTANTIATE_TEST_SUITE_P(Reads, LogTextTest, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// A line's stamp is its first byte's arrival, not the time its line feed came before it.
TEST_F(LogTest, StampIsTheFirstBytesArrival) {
  ASSERT_EQ(LogStart("line.log", true, Failed), "");
  const std::string before = StampNow();
  LogBytes("x\n", 2);
  const std::string afterFirst = StampNow();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string beforeSecond = StampNow();
  LogBytes("y", 1);
  const std::string after = StampNow();
  LogStop(kStopMs);
  const std::string text = dir_.read("line.log");
  ASSERT_EQ(text.size(), 2 * (os::kStampChars + 1) + 3) << text;
  const std::string first = text.substr(0, os::kStampChars + 1);
  const std::string second = text.substr(os::kStampChars + 3, os::kStampChars + 1);
  EXPECT_TRUE(std::regex_match(first, kStamp)) << first;
  // the same format sorts as the times do
  EXPECT_LE(before, first);
  EXPECT_LE(first, afterFirst);
  EXPECT_LE(beforeSecond, second);
  EXPECT_LE(second, after);
}

TEST_F(LogTest, AppendsToAFileAndCreatesOneWithMode0644) {
  dir_.write("old.log", "kept\n");
  const mode_t umaskOld = ::umask(077);  // a strict umask must not narrow the log's mode
  ASSERT_EQ(LogStart("old.log", false, Failed), "");
  LogBytes("new", 3);
  LogStop(kStopMs);
  ASSERT_EQ(LogStart("fresh.log", false, Failed), "");
  LogStop(kStopMs);
  ::umask(umaskOld);
  EXPECT_EQ(dir_.read("old.log"), "kept\nnew");
  struct stat st{};
  ASSERT_EQ(::stat("fresh.log", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(LogTest, FileThatCannotBeMadeIsRefusedWithTheReason) {
  EXPECT_EQ(LogStart("no/such/folder/line.log", false, Failed), "No such file or directory");
  LogBytes("x", 1);  // nothing runs to take it
}

TEST_F(LogTest, FlushWritesWithoutWaitingForStop) {
  ASSERT_EQ(LogStart("line.log", false, Failed), "");
  LogBytes("abc", 3);
  LogFlush();
  // bounded poll for the log's thread; the check is on the content, not on the time
  for (int i = 0; i < 200 && dir_.read("line.log").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(dir_.read("line.log"), "abc");
}

// A fast line fills a quarter of the hand-off long before a gather ends: the log's thread writes
// then, so that the hand-off never fills while the disk keeps up: with a gather that would last an
// hour, the bytes are in the file once a read takes the hand-off past the mark.
TEST_F(LogTest, QuarterFullHandOffIsWrittenWithoutWaitingForTheGather) {
  constexpr std::size_t kcbHandOff = 64 << 10;
  ASSERT_EQ(LogStart("line.log", false, Failed, kcbHandOff, 3600 * 1000), "");
  const std::string below(kcbHandOff / 8, 'a');
  LogBytes(below.data(), below.size());
  // the log's thread, woken by the first read, is gathering by now (were it not, the next read
  // would be taken with the first and the test would pass without the mark)
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string past(kcbHandOff / 8, 'b');
  LogBytes(past.data(), past.size());
  std::string text;
  for (int i = 0; i < 500 && text.size() < below.size() + past.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    text = dir_.read("line.log");
  }
  EXPECT_EQ(text.size(), below.size() + past.size()) << "the reads are not in the file";
  EXPECT_TRUE(text == below + past);
  EXPECT_EQ(LogStop(kStopMs), 0u);
}

// A full disk, as a file-size limit makes one: one report with what is missing, then nothing more.
struct FullCase {
  const char* name;
  bool fTimestamps;
  rlim_t cbLimit;
  std::vector<std::string> reads;
  std::uint64_t cbNotLogged;  // of the reads' bytes: stamps do not count
};

const FullCase kFullCases[] = {
    {"Plain", false, 10, {"0123456789abcdefghij"}, 10},
    // 24-byte stamps: the limit cuts the second line's stamp, so all of "def" is missing
    {"StampCut", true, 30, {"abc\ndef"}, 3},
    {"StampWholeLineCut", true, 26, {"abc\ndef"}, 5},
};

void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

class LogFullTest : public LogTest, public testing::WithParamInterface<FullCase> {};

TEST_P(LogFullTest, FullDiskReportsOnceAndStops) {
  const FullCase& c = GetParam();
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  rlimit limit = old;
  limit.rlim_cur = c.cbLimit;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  ASSERT_EQ(LogStart("line.log", c.fTimestamps, Failed), "");
  for (const std::string& read : c.reads) LogBytes(read.data(), read.size());
  LogFlush();
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard<std::mutex> lock(gFailuresLock);
      if (!gFailures.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  LogBytes("more", 4);  // after the failure: not taken, not reported again, but counted
  EXPECT_EQ(LogStop(kStopMs), c.cbNotLogged + 4);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_EQ(gFailures.size(), 1u);
  EXPECT_EQ(gFailures[0].strFile, "line.log");
  EXPECT_EQ(gFailures[0].strReason, "File too large");
  EXPECT_EQ(gFailures[0].cbNotLogged, c.cbNotLogged);
  EXPECT_EQ(dir_.read("line.log").size(), c.cbLimit);
}

INSTANTIATE_TEST_SUITE_P(Limits, LogFullTest, testing::ValuesIn(kFullCases),
                         [](const testing::TestParamInfo<FullCase>& info) { return info.param.name; });

// A disk that takes nothing (a pipe that is full and nobody reads): the hand-off fills, one report,
// and handing over never waits; what was taken before is still written, in order.
TEST_F(LogTest, StalledDiskOverflowsTheHandOffWithoutWaiting) {
  ASSERT_EQ(::mkfifo("line.log", 0644), 0);
  const int fdRead = ::open("line.log", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fdRead, 0);
  const int fdFill = ::open("line.log", O_WRONLY | O_NONBLOCK);
  ASSERT_GE(fdFill, 0);
  std::size_t cbFill = 0;
  const std::string block(4096, '#');
  for (ssize_t n; (n = ::write(fdFill, block.data(), block.size())) > 0;) cbFill += static_cast<std::size_t>(n);
  ::close(fdFill);
  ASSERT_EQ(LogStart("line.log", false, Failed, 4096), "");
  std::string sent;
  for (int i = 0; i < 1000; ++i) {
    std::string read(80, static_cast<char>('a' + i % 26));
    sent += read;
    LogBytes(read.data(), read.size());
  }
  {
    std::lock_guard<std::mutex> lock(gFailuresLock);
    ASSERT_EQ(gFailures.size(), 1u);
    EXPECT_EQ(gFailures[0].cbNotLogged, 80u);
    EXPECT_EQ(gFailures[0].strFile, "line.log");
  }
  // let the log go on: what it took comes out whole, and it is a beginning of what was sent
  std::string got = support::readFd(fdRead, cbFill + sent.size(), 500);
  const std::uint64_t cbNotLogged = LogStop(kStopMs);
  got += support::readFd(fdRead, cbFill + sent.size(), 0);
  ::close(fdRead);
  ASSERT_GT(got.size(), cbFill);
  EXPECT_EQ(got.substr(0, cbFill), std::string(cbFill, '#'));
  got.erase(0, cbFill);
  EXPECT_LT(got.size(), sent.size());
  EXPECT_EQ(got, sent.substr(0, got.size()));
  // every refused read is counted, not only the one that overflowed
  EXPECT_EQ(cbNotLogged, sent.size() - got.size());
}

// A FIFO as the log (a pipe into gzip, a reader started later): legitimate, and never in the way.
class LogFifoTest : public LogTest {
 protected:
  void SetUp() override {
    LogTest::SetUp();
    ASSERT_EQ(::mkfifo("line.log", 0644), 0);
  }
  void TearDown() override {
    LogTest::TearDown();
    if (fdRead_ >= 0) ::close(fdRead_);
  }
  // LogStart, which must not wait for a reader: false (and a reader comes to free it) if it waited 5 s.
  bool StartsAtOnce() {
    auto started = std::async(std::launch::async, [] { return LogStart("line.log", false, Failed); });
    if (started.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return started.get() == "";
    OpenReader();
    started.wait();
    return false;
  }
  void OpenReader() { fdRead_ = ::open("line.log", O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
  std::size_t FailureCount() {
    std::lock_guard<std::mutex> lock(gFailuresLock);
    return gFailures.size();
  }
  int fdRead_ = -1;
};

TEST_F(LogFifoTest, StartDoesNotWaitForAReaderAndTheBytesWaitForOne) {
  ASSERT_TRUE(StartsAtOnce()) << "LogStart waited for the FIFO's reader";
  LogBytes("early ", 6);
  OpenReader();
  ASSERT_GE(fdRead_, 0);
  LogBytes("late", 4);
  LogFlush();
  EXPECT_EQ(support::readFd(fdRead_, 10, 2000), "early late");
  EXPECT_EQ(LogStop(kStopMs), 0u);
  EXPECT_EQ(FailureCount(), 0u);
}

TEST_F(LogFifoTest, ReaderThatNeverComesIsLetGoAtTheStop) {
  ASSERT_TRUE(StartsAtOnce()) << "LogStart waited for the FIFO's reader";
  LogBytes("unread", 6);
  EXPECT_EQ(LogStop(kStopMs), 6u);
  EXPECT_EQ(FailureCount(), 0u);
}

// The reader takes what it wants and leaves (head -c 5): one report with the reason, and the process
// lives on; what comes afterwards is counted.
TEST_F(LogFifoTest, ReaderThatLeavesEndsLoggingOnceAndTheProcessGoesOn) {
  OpenReader();
  ASSERT_GE(fdRead_, 0);
  ASSERT_EQ(LogStart("line.log", false, Failed), "");
  LogBytes("taken", 5);
  LogFlush();
  ASSERT_EQ(support::readFd(fdRead_, 5, 2000), "taken");
  ::close(fdRead_);
  fdRead_ = -1;
  LogBytes("into a broken pipe", 18);
  LogFlush();
  for (int i = 0; i < 500 && FailureCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  LogBytes("after", 5);
  EXPECT_EQ(LogStop(kStopMs), 23u);
  std::lock_guard<std::mutex> lock(gFailuresLock);
  ASSERT_EQ(gFailures.size(), 1u);
  EXPECT_EQ(gFailures[0].strReason, "Broken pipe");
  EXPECT_EQ(gFailures[0].cbNotLogged, 18u);
}

// What start-up can tell of the log's file before any window: a missing folder, a file that cannot
// be written and a folder as the file are refused with the reason; a FIFO with no reader is no fault,
// and is not opened (its reader would see an end).
TEST_F(LogTest, CheckTellsWhatStartUpCanKnow) {
  ASSERT_EQ(::mkdir("folder", 0755), 0);
  dir_.write("readonly.log", "");
  ASSERT_EQ(::chmod("readonly.log", 0444), 0);
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  const bool fRoot = ::geteuid() == 0;  // root writes any file, whatever its mode
  EXPECT_EQ(LogCheck("no/such/folder/line.log"), "No such file or directory");
  EXPECT_EQ(LogCheck("folder"), "Is a directory");
  if (!fRoot) {
    EXPECT_EQ(LogCheck("readonly.log"), "Permission denied");
  }
  EXPECT_EQ(LogCheck("fifo"), "");
  EXPECT_EQ(LogCheck("new.log"), "");
  EXPECT_EQ(dir_.read("new.log"), "");
}

}  // namespace
