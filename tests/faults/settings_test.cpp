// Save never loses the settings file: a write that fails at any point, or a process killed in the middle
// of one, leaves the old file byte for byte; a reader never sees a half-written file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "shell/linkora.h"
#include "tests/support/scratchdir.h"

namespace fs = std::filesystem;

namespace {

const std::string kOldLine = "1200 0 8 20 0 1 0 com2\r\n";

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each test runs in a directory of its own holding an old settings file, with the defaults to save.
class SaveFault : public ::testing::Test {
 protected:
  void SetUp() override {
    writeBytes(OPTS_FILE, kOldLine);
    InitTerm();
  }
  support::ScratchDir dir_;
};

TEST_F(SaveFault, TempPathUnwritableKeepsOldFile) {
  // root writes through any mode bits, but no one can open a directory as a file
  fs::create_directory(OPTS_TEMPFILE);
  EXPECT_NE(WriteOpts(), 0);
  EXPECT_EQ(fileBytes(OPTS_FILE), kOldLine);
  EXPECT_TRUE(fs::is_directory(OPTS_TEMPFILE)) << "Save must not delete what it did not create";
}

// The disk fills after a few bytes of the new file: the write fails part-way through the line.
TEST_F(SaveFault, WriteFailingPartWayKeepsOldFileAndLeavesNoTemp) {
  struct rlimit rlOld;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &rlOld), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead
  struct rlimit rlSmall = rlOld;
  rlSmall.rlim_cur = 7;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &rlSmall), 0);
  USHORT rc = WriteOpts();
  setrlimit(RLIMIT_FSIZE, &rlOld);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_NE(rc, 0) << "a short write must be reported";
  EXPECT_EQ(fileBytes(OPTS_FILE), kOldLine);
  EXPECT_FALSE(fs::exists(OPTS_TEMPFILE)) << "a failed save must not leave its partial file behind";
}

// A process killed by the kernel in the middle of the write (SIGXFSZ, default action) is a crash
// at the worst moment; the old file must survive it and the next save must still work.
TEST_F(SaveFault, CrashMidWriteKeepsOldFileAndNextSaveWorks) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    struct rlimit rl;
    getrlimit(RLIMIT_FSIZE, &rl);
    rl.rlim_cur = 7;
    setrlimit(RLIMIT_FSIZE, &rl);
    WriteOpts();
    _exit(0);  // not reached when the write is cut
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child was meant to die inside the write";
  EXPECT_EQ(fileBytes(OPTS_FILE), kOldLine);
  EXPECT_EQ(fileBytes(OPTS_TEMPFILE).size(), 7u) << "the crash left the cut temporary file";

  // start-up after the crash reads the old settings, and a save replaces the stale temporary file
  std::memset(&comTerm, 0, sizeof(comTerm));
  ReadOpts(NULLHANDLE);
  EXPECT_EQ(comTerm.usBaud, 1200u);
  EXPECT_STREQ(comTerm.szPort, "com2");
  InitTerm();
  EXPECT_EQ(WriteOpts(), 0);
  EXPECT_EQ(fileBytes(OPTS_FILE), "9600 2 7 20 1 0 1 com1\r\n");
  EXPECT_FALSE(fs::exists(OPTS_TEMPFILE));
}

// The old file is replaced in one step: a reader at any moment finds one whole line or the other,
// never an empty, missing or half-written file.
TEST_F(SaveFault, ReaderNeverSeesPartialFile) {
  const std::string kNewLine = "9600 2 7 20 1 0 1 com1\r\n";
  std::atomic<bool> fDone{false};
  std::atomic<int> cBad{0};
  std::string sBad;
  std::thread reader([&] {
    while (!fDone) {
      std::string s = fileBytes(OPTS_FILE);
      if (s != kOldLine && s != kNewLine && cBad++ == 0) sBad = s;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    if (i % 2) {
      InitTerm();
    } else {
      comTerm = _COM{"com2", 1200, 0, 8, 20, 0, 0, 1};  // the old line: software 0, hardware 1
    }
    ASSERT_EQ(WriteOpts(), 0);
  }
  fDone = true;
  reader.join();
  EXPECT_EQ(cBad.load(), 0) << "first bad read: \"" << sBad << "\"";
}

// Whatever rate was saved comes back at the next start-up, the 16-bit forms of older files included.
TEST_F(SaveFault, EveryRateReadsBackAsSaved) {
  const ULONG aulRates[] = {300, 9600, 38400, 65535, 115200, 4000000, 0x80000000u, 3538066688u, 0xFFFFFFFFu};
  for (ULONG ulRate : aulRates) {
    InitTerm();
    comTerm.usBaud = ulRate;
    ASSERT_EQ(WriteOpts(), 0);
    std::memset(&comTerm, 0, sizeof(comTerm));
    ReadOpts(NULLHANDLE);
    EXPECT_EQ(comTerm.usBaud, ulRate) << "saved as: " << fileBytes(OPTS_FILE);
  }
}

}  // namespace
