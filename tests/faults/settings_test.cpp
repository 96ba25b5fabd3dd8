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
#include <set>
#include <string>
#include <thread>
#include <vector>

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

// The names in the current directory and below it, apart from what a save made.
std::set<std::string> treeNames() {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator("."))
    names.insert(entry.path().lexically_relative(".").string());
  return names;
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
  EXPECT_EQ(treeNames(), std::set<std::string>{OPTS_FILE}) << "a failed save must not leave its partial file behind";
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
  std::set<std::string> names = treeNames();
  ASSERT_EQ(names.size(), 2u) << "the crash left the cut temporary file";
  names.erase(OPTS_FILE);
  const std::string stale = *names.begin();
  EXPECT_EQ(fileBytes(stale).size(), 7u);

  // start-up after the crash reads the old settings, and a save works beside the stale temporary file,
  // which it leaves alone as it leaves anything it did not make
  std::memset(&comTerm, 0, sizeof(comTerm));
  ReadOpts(NULLHANDLE);
  EXPECT_EQ(comTerm.usBaud, 1200u);
  EXPECT_STREQ(comTerm.szPort, "com2");
  InitTerm();
  EXPECT_EQ(WriteOpts(), 0);
  EXPECT_EQ(fileBytes(OPTS_FILE), "9600 2 7 20 1 0 1 com1\r\n");
  EXPECT_EQ(treeNames(), (std::set<std::string>{OPTS_FILE, stale}));
  EXPECT_EQ(fileBytes(stale).size(), 7u);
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

// Names planted in the directory, and links in place of the file: what a save may touch and what not.
struct Plant {
  const char* name;
  char kind;             // 'f' a file holding the old line, 'l' a symbolic link, 'd' a directory, 'p' a FIFO
  const char* target;    // a link's target ("@" stands for the directory's absolute path)
};

struct PlantCase {
  const char* name;
  std::vector<Plant> plants;  // made in order, in an empty directory with a folder "real"
  const char* written;        // the file that gets the new line, or nullptr: the save is refused
  mode_t mode;                // written's mode after the save (given to it before, when it is there)
};
void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.name; }

const PlantCase aPlant[] = {
    {"PlantedTemporaryLinkNotFollowed",
     {{"victim", 'f', nullptr}, {OPTS_FILE, 'f', nullptr}, {"linkora.ini.tmp", 'l', "victim"}}, OPTS_FILE, 0644},
    {"PlantedTemporaryDirectoryLeftAlone", {{OPTS_FILE, 'f', nullptr}, {"linkora.ini.tmp", 'd', nullptr}}, OPTS_FILE,
     0644},
    {"ModeKept", {{OPTS_FILE, 'f', nullptr}}, OPTS_FILE, 0600},
    {"NewFileTakesTheUmask", {}, OPTS_FILE, 0640},
    {"LinkStaysALink", {{"real/target.ini", 'f', nullptr}, {OPTS_FILE, 'l', "real/target.ini"}}, "real/target.ini",
     0640},
    {"AbsoluteLink", {{"real/target.ini", 'f', nullptr}, {OPTS_FILE, 'l', "@/real/target.ini"}}, "real/target.ini",
     0604},
    {"ChainOfLinks",
     {{"real/target.ini", 'f', nullptr}, {"real/hop", 'l', "target.ini"}, {OPTS_FILE, 'l', "real/hop"}},
     "real/target.ini", 0644},
    {"PlantedTemporaryLinkBesideTheTarget",
     {{"victim", 'f', nullptr},
      {"real/target.ini", 'f', nullptr},
      {"real/linkora.ini.tmp", 'l', "../victim"},
      {"real/target.ini.tmp", 'l', "../victim"},
      {OPTS_FILE, 'l', "real/target.ini"}},
     "real/target.ini", 0644},
    {"DanglingLinkCreatesItsTarget", {{OPTS_FILE, 'l', "real/new.ini"}}, "real/new.ini", 0640},
    {"LinkToFifoRefused", {{"real/pipe", 'p', nullptr}, {OPTS_FILE, 'l', "real/pipe"}}, nullptr, 0},
    {"LinkToDirectoryRefused", {{"real/sub/keep", 'f', nullptr}, {OPTS_FILE, 'l', "real/sub"}}, nullptr, 0},
    {"LinkLoopRefused", {{OPTS_FILE, 'l', "loop"}, {"loop", 'l', OPTS_FILE}}, nullptr, 0},
};

class SavePlanted : public SaveFault, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(SavePlanted, TouchesOnlyTheRealTarget) {
  const PlantCase& c = GetParam();
  fs::remove(OPTS_FILE);
  fs::create_directory("real");
  const mode_t maskOld = umask(027);
  auto linkText = [this](const char* psz) {
    std::string s = psz;
    return s[0] == '@' ? dir_.path().string() + s.substr(1) : s;
  };
  for (const Plant& p : c.plants) {
    fs::create_directories(fs::path(p.name).parent_path().empty() ? "." : fs::path(p.name).parent_path());
    switch (p.kind) {
      case 'f': writeBytes(p.name, kOldLine); break;
      case 'l': fs::create_symlink(linkText(p.target), p.name); break;
      case 'd': fs::create_directory(p.name); break;
      case 'p': ASSERT_EQ(mkfifo(p.name, 0644), 0); break;
    }
  }
  if (c.written != nullptr && fs::exists(c.written)) {
    ASSERT_EQ(chmod(c.written, c.mode), 0);
  }
  std::set<std::string> names = treeNames();
  if (c.written != nullptr) names.insert(c.written);

  const USHORT rc = WriteOpts();
  umask(maskOld);

  if (c.written != nullptr) {
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(fileBytes(c.written), "9600 2 7 20 1 0 1 com1\r\n");
    struct stat st{};
    ASSERT_EQ(lstat(c.written, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  } else {
    EXPECT_NE(rc, 0);
  }
  // everything else is as it was planted, and the save left nothing of its own
  EXPECT_EQ(treeNames(), names);
  for (const Plant& p : c.plants) {
    if (c.written != nullptr && fs::equivalent(p.name, c.written) && p.kind == 'f') continue;
    switch (p.kind) {
      case 'f': EXPECT_EQ(fileBytes(p.name), kOldLine) << p.name; break;
      case 'l':
        EXPECT_TRUE(fs::is_symlink(p.name)) << p.name;
        EXPECT_EQ(fs::read_symlink(p.name).string(), linkText(p.target)) << p.name;
        break;
      case 'd': EXPECT_TRUE(fs::is_directory(fs::symlink_status(p.name))) << p.name; break;
      case 'p': EXPECT_TRUE(fs::is_fifo(fs::symlink_status(p.name))) << p.name; break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Plants, SavePlanted, ::testing::ValuesIn(aPlant),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
