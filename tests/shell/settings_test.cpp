// The options file: the line written, the read rules, the combination rule and the atomic save.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>

#include "shell/linkora.h"
#include "shelltest.h"

namespace {

_COM Com(const char* szPort, ULONG usBaud, BYTE bParity, BYTE bData, BYTE bStop, USHORT fWrap, USHORT fHardware,
         USHORT fSoftware) {
  _COM com{};
  std::strcpy(com.szPort, szPort);
  com.usBaud = usBaud;
  com.bParity = bParity;
  com.bData = bData;
  com.bStop = bStop;
  com.fWrap = fWrap;
  com.fSoftware = fSoftware;
  com.fHardware = fHardware;
  return com;
}


void ExpectCom(const _COM& expected, const _COM& actual) {
  EXPECT_STREQ(expected.szPort, actual.szPort);
  EXPECT_EQ(expected.usBaud, actual.usBaud);
  EXPECT_EQ(expected.bParity, actual.bParity);
  EXPECT_EQ(expected.bData, actual.bData);
  EXPECT_EQ(expected.bStop, actual.bStop);
  EXPECT_EQ(expected.fWrap, actual.fWrap);
  EXPECT_EQ(expected.fHardware, actual.fHardware);
  EXPECT_EQ(expected.fSoftware, actual.fSoftware);
}

struct WriteCase {
  const char* name;
  _COM com;
  const char* line;
};
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// The names in a directory: a save leaves nothing of its own beside the file.
std::set<std::string> Entries(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

const WriteCase aWrite[] = {
    {"Defaults", comDefault, "9600 2 7 20 1 0 1 com1\r\n"},
    {"RateAbove32767IsNegative", Com("com1", 38400, 2, 7, 20, 1, 0, 1), "-27136 2 7 20 1 0 1 com1\r\n"},
    {"RateOf65535", Com("com1", 65535, 2, 7, 20, 1, 0, 1), "-1 2 7 20 1 0 1 com1\r\n"},
    {"WideRateIsPlain", Com("tty0", 115200, 0, 8, 20, 0, 0, 0), "115200 0 8 20 0 0 0 tty0\r\n"},
    {"HardwareBeforeSoftware", Com("com2", 1200, 0, 8, 22, 0, 1, 0), "1200 0 8 22 0 1 0 com2\r\n"},
    {"EmptyPort", Com("", 300, 0, 5, 21, 1, 0, 1), "300 0 5 21 1 0 1 \r\n"},
};

class WriteOptsTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteOptsTest, WritesTheLine) {
  shelltest::ScratchDir dir;
  comTerm = GetParam().com;
  ASSERT_EQ(0, WriteOpts());
  EXPECT_EQ(GetParam().line, dir.read(OPTS_FILE));
  EXPECT_EQ(std::set<std::string>{OPTS_FILE}, Entries(dir.path()));
  // what was written reads back as the same record
  comTerm = _COM{};
  ReadOpts(NULLHANDLE);
  ExpectCom(GetParam().com, comTerm);
}

INSTANTIATE_TEST_SUITE_P(Lines, WriteOptsTest, ::testing::ValuesIn(aWrite),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReadCase {
  const char* name;
  const char* file;  // nullptr: no file at all
  _COM expected;
  const char* box;   // the box shown, or nullptr
};
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const ReadCase aRead[] = {
    {"NoFile", nullptr, comDefault, nullptr},
    {"EmptyFile", "", comDefault, nullptr},
    {"OnlyWhiteSpace", " \t\r\n \n", comDefault, nullptr},
    {"TheDefaultsLine", "9600 2 7 20 1 0 1 com1\r\n", comDefault, nullptr},
    {"AnyWhiteSpaceAndTrailingText", "\t9600\n2   7\r\n20 1 0 1\tcom1 and more\n", comDefault, nullptr},
    {"PartialKeepsZeros", "1200 0 8", Com("", 1200, 0, 8, 0, 0, 0, 0), nullptr},
    {"NotANumberConvertsNothing", "x", Com("", 0, 0, 0, 0, 0, 0, 0), nullptr},
    {"StopsAtFirstBadItem", "2400 1 x 20 1 0 1 com1", Com("", 2400, 1, 0, 0, 0, 0, 0), nullptr},
    {"Position6HardwarePosition7Software", "9600 2 7 20 1 1 0 com1", Com("com1", 9600, 2, 7, 20, 1, 1, 0),
     nullptr},
    {"NegativeRateIs16Bit", "-27136 2 7 20 1 0 1 com1", Com("com1", 38400, 2, 7, 20, 1, 0, 1), nullptr},
    {"WideRate", "115200 0 8 20 0 0 0 tty0", Com("tty0", 115200, 0, 8, 20, 0, 0, 0), nullptr},
    // cut short, a longer word would name another device: com10 is not com1
    {"PortOfFiveRefused", "9600 2 7 20 1 0 1 com10", comDefault, "Invalid terminal setting"},
    {"LongPortRefused", "1200 0 8 20 0 0 1 ttyUSB0\r\n", comDefault, "Invalid terminal setting"},
    {"FortyCharacterPortRefused", "1200 0 8 20 0 0 1 abcdefghijklmnopqrstuvwxyzabcdefghijklmn", comDefault,
     "Invalid terminal setting"},
    {"LongPortWithRejectedCombinationOneBox", "300 0 5 22 1 0 1 toolongname", comDefault,
     "Invalid terminal setting"},
    // raw, such a word would reach the title and messages and act on what shows them
    {"PortWithEscapeRefused", "9600 2 7 20 1 0 1 \x1b[2J", comDefault, "Invalid terminal setting"},
    {"PortWithDelRefused", "9600 2 7 20 1 0 1 a\x7f", comDefault, "Invalid terminal setting"},
    {"PortWithBellRefused", "9600 2 7 20 1 0 1 \a", comDefault, "Invalid terminal setting"},
    {"PortOfFourKept", "1200 0 8 20 0 0 1 usb1 trailing", Com("usb1", 1200, 0, 8, 20, 0, 0, 1), nullptr},
    {"PortCutAtSpace", "9600 2 7 20 1 0 1 co 1", Com("co", 9600, 2, 7, 20, 1, 0, 1), nullptr},
    {"FieldsTakeTheirLowBits", "9600 258 7 276 65537 0 -65535 com1", Com("com1", 9600, 2, 7, 20, 1, 0, 1),
     nullptr},
    {"OneAndAHalfWithFiveAccepted", "300 0 5 21 1 0 1 com1", Com("com1", 300, 0, 5, 21, 1, 0, 1), nullptr},
    {"TwoStopBitsWithZeroDataAccepted", "0 0 0 22", Com("", 0, 0, 0, 22, 0, 0, 0), nullptr},
    {"OneAndAHalfWithEightRejected", "1200 0 8 21 0 0 1 com2", comDefault, "Invalid terminal setting"},
    {"TwoWithFiveRejected", "300 0 5 22 1 0 1 com1", comDefault, "Invalid terminal setting"},
};

class ReadOptsTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadOptsTest, Reads) {
  shelltest::ScratchDir dir;
  if (GetParam().file != nullptr) dir.write(OPTS_FILE, GetParam().file);
  shelltest::ModalScript script;
  if (GetParam().box != nullptr) script.box();
  comTerm = _COM{};  // as at program start
  ReadOpts(NULLHANDLE);
  ExpectCom(GetParam().expected, comTerm);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(0, script.cUnexpected) << script.texts.join('|').toStdString();
  if (GetParam().box != nullptr) {
    ASSERT_EQ(1, script.texts.size());
    EXPECT_EQ(GetParam().box, script.texts[0].toStdString());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ReadOptsTest, ::testing::ValuesIn(aRead),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WriteOpts, FailedSaveKeepsTheOldFile) {
  shelltest::ScratchDir dir;
  const std::string old = "1200 0 8 20 0 0 1 com2\r\n";
  dir.write(OPTS_FILE, old);
  comTerm = comDefault;
  // the temporary file cannot be created: no descriptor is left (root writes through any mode bits)
  struct rlimit rlOld {};
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &rlOld));
  const int fdLowest = dup(0);
  ASSERT_GE(fdLowest, 0);
  close(fdLowest);
  struct rlimit rlNone = rlOld;
  rlNone.rlim_cur = (rlim_t)fdLowest;
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &rlNone));
  const USHORT rc = WriteOpts();
  setrlimit(RLIMIT_NOFILE, &rlOld);
  EXPECT_NE(0, rc);
  EXPECT_EQ(old, dir.read(OPTS_FILE));
  EXPECT_EQ(std::set<std::string>{OPTS_FILE}, Entries(dir.path()));
  ExpectCom(comDefault, comTerm);
}

TEST(WriteOpts, FailedReplaceKeepsTheOldFileAndNoTemporary) {
  shelltest::ScratchDir dir;
  // the name is taken by a non-empty directory: the rename cannot replace it
  std::filesystem::create_directory(dir.path() / OPTS_FILE);
  dir.write(std::string(OPTS_FILE) + "/keep", "x");
  comTerm = comDefault;
  EXPECT_NE(0, WriteOpts());
  EXPECT_EQ("x", dir.read(std::string(OPTS_FILE) + "/keep"));
  EXPECT_EQ(std::set<std::string>{OPTS_FILE}, Entries(dir.path()));
}

// A file its user may not write (mode 0444, or a link to such a file) is refused as opening it for
// writing refuses it; a writable one is saved, in a folder its user may not write too (where no
// temporary can be made beside it). Run as a plain user, since root writes through any mode.
struct WriteModeCase {
  const char* name;
  mode_t mode;    // of the file that holds the settings
  bool fViaLink;  // linkora.ini is a link to real.ini
  bool fFolderWritable;
  bool fSaved;
};
void PrintTo(const WriteModeCase& c, std::ostream* os) { *os << c.name; }

const WriteModeCase aWriteMode[] = {
    {"WritableFileSaved", 0644, false, true, true},
    {"ReadOnlyFileKept", 0444, false, true, false},
    {"ReadOnlyTargetOfALinkKept", 0444, true, true, false},
    {"WritableFileInAReadOnlyFolderSaved", 0644, false, false, true},
    {"ReadOnlyFileInAReadOnlyFolderKept", 0444, false, false, false},
};

class WriteOptsModeTest : public ::testing::TestWithParam<WriteModeCase> {};

// WriteOpts's status as a user other than root, who owns the files in dir (and dir when fFolderWritable):
// in a child that takes the user nobody when run as root.
USHORT WriteOptsAsUser(const std::filesystem::path& dir, bool fFolderWritable) {
  if (geteuid() != 0) {
    if (fFolderWritable) return WriteOpts();
    chmod(dir.c_str(), 0555);
    const USHORT rc = WriteOpts();
    chmod(dir.c_str(), 0755);
    return rc;
  }
  constexpr uid_t kNobody = 65534;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (lchown(entry.path().c_str(), kNobody, kNobody) != 0) return 0xFFFF;
  if (fFolderWritable && chown(dir.c_str(), kNobody, kNobody) != 0) return 0xFFFF;
  if (chmod(dir.c_str(), 0755) != 0) return 0xFFFF;
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(0xFF);
    _exit(WriteOpts() == 0 ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) == 0xFF) return 0xFFFF;
  return static_cast<USHORT>(WEXITSTATUS(status));
}

TEST_P(WriteOptsModeTest, SavesOnlyWhatItMayWrite) {
  const WriteModeCase& c = GetParam();
  shelltest::ScratchDir dir;
  const std::string old = "1200 0 8 20 0 0 1 com2\r\n";
  const char* pszHolder = c.fViaLink ? "real.ini" : OPTS_FILE;
  dir.write(pszHolder, old);
  if (c.fViaLink) std::filesystem::create_symlink("real.ini", OPTS_FILE);
  ASSERT_EQ(0, chmod(pszHolder, c.mode));
  const std::set<std::string> names = Entries(dir.path());
  comTerm = comDefault;
  const USHORT rc = WriteOptsAsUser(dir.path(), c.fFolderWritable);
  ASSERT_NE(0xFFFF, rc) << "could not run the save as a plain user";
  EXPECT_EQ(c.fSaved, rc == 0);
  EXPECT_EQ(c.fSaved ? "9600 2 7 20 1 0 1 com1\r\n" : old, dir.read(pszHolder));
  EXPECT_EQ(names, Entries(dir.path()));  // no temporary left beside it
  struct stat st{};
  ASSERT_EQ(0, stat(pszHolder, &st));
  EXPECT_EQ(c.mode, st.st_mode & 07777);
}

INSTANTIATE_TEST_SUITE_P(Modes, WriteOptsModeTest, ::testing::ValuesIn(aWriteMode),
                         [](const auto& info) { return std::string(info.param.name); });

// While the read is held, feeds the FIFO a line after a few seconds, so that a start-up that would wait
// for a writer ends with that line instead of the defaults, and the test fails rather than hangs.
class FifoRescue {
 public:
  explicit FifoRescue(std::string path)
      : thread_([this, path] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (cv_.wait_for(lock, std::chrono::seconds(5), [this] { return fDone_; })) return;
          const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
          if (fd < 0) return;
          const char szLine[] = "1200 0 8 20 0 0 1 tty9\n";
          EXPECT_EQ((ssize_t)sizeof(szLine) - 1, write(fd, szLine, sizeof(szLine) - 1));
          close(fd);
        }) {}
  ~FifoRescue() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      fDone_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool fDone_ = false;
  std::thread thread_;  // last: it starts once the rest is made
};

struct NonRegularCase {
  const char* name;
  std::function<void()> make;  // puts something other than a regular file under the name
  const char* fifo;            // the FIFO the read could wait on, or nullptr
};
void PrintTo(const NonRegularCase& c, std::ostream* os) { *os << c.name; }

const NonRegularCase aNonRegular[] = {
    {"Fifo", [] { ASSERT_EQ(0, mkfifo(OPTS_FILE, 0644)); }, OPTS_FILE},
    {"LinkToFifo",
     [] {
       ASSERT_EQ(0, mkfifo("pipe", 0644));
       std::filesystem::create_symlink("pipe", OPTS_FILE);
     },
     "pipe"},
    {"Directory", [] { std::filesystem::create_directory(OPTS_FILE); }, nullptr},
    // a device that reads without end: its zeros would convert nothing and leave every field 0
    {"LinkToEndlessDevice", [] { std::filesystem::create_symlink("/dev/zero", OPTS_FILE); }, nullptr},
};

class ReadOptsNonRegularTest : public ::testing::TestWithParam<NonRegularCase> {};

// Not openable: the defaults, silently, and at once.
TEST_P(ReadOptsNonRegularTest, GivesTheDefaults) {
  shelltest::ScratchDir dir;
  GetParam().make();
  shelltest::ModalScript script;
  comTerm = _COM{};
  {
    std::unique_ptr<FifoRescue> rescue;
    if (GetParam().fifo != nullptr) rescue = std::make_unique<FifoRescue>((dir.path() / GetParam().fifo).string());
    ReadOpts(NULLHANDLE);
  }
  ExpectCom(comDefault, comTerm);
  EXPECT_EQ(0, script.cUnexpected) << script.texts.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, ReadOptsNonRegularTest, ::testing::ValuesIn(aNonRegular),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
