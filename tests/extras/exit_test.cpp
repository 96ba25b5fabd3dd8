// The real program's exit statuses and what it writes, with no display: what the command line
// settles needs none, and a good command line goes on to the window (which then cannot open).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratchdir.h"

namespace {

struct Outcome {
  int status = -1;  // exit status; -1 when it did not end in time
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::string s;
  const int fd = ::open(path.c_str(), O_RDONLY);
  char buf[4096];
  for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
  if (fd >= 0) ::close(fd);
  return s;
}

// Runs the program with args and without a display, in the current directory, for at most 10 s;
// its stdout goes to pszOut (what it wrote there is read back only from a file of its own).
Outcome RunLinkora(const std::vector<const char*>& args, const char* pszOut = "out.txt") {
  std::vector<const char*> argv{LINKORA_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("XDG_SESSION_TYPE");
    const int out = ::open(pszOut, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }
  Outcome run;
  int iStatus = 0;
  for (int i = 0; i < 1000 && ::waitpid(pid, &iStatus, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (::waitpid(pid, &iStatus, WNOHANG) == 0 || !WIFEXITED(iStatus)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &iStatus, 0);
    return run;
  }
  run.status = WEXITSTATUS(iStatus);
  run.out = Slurp("out.txt");
  run.err = Slurp("err.txt");
  return run;
}

TEST(Exit, StatusAndOutputOfEachKind) {
  support::ScratchDir dir;
  static const struct {
    const char* name;
    std::vector<const char*> args;
    int status;
    const char* out;  // what stdout begins with
    const char* err;  // what stderr begins with
  } aCase[] = {
      {"Help", {"--help"}, 0, "Usage: linkora [OPTION]... [PORT]\n", ""},
      {"Version", {"--version"}, 0, "linkora " LINKORA_VERSION "\n", ""},
      {"BadRate", {"-b", "fast"}, 2, "", "linkora: --baud takes a bit rate"},
      {"BadFormat", {"--format", "8N1.5"}, 2, "", "linkora: --format 8N1.5: 1.5 stop bits require 5 data bits"},
      {"BadFlow", {"--flow", "cts"}, 2, "", "linkora: --flow takes none, rtscts or xonxoff"},
      {"UnknownOption", {"--speed=9600"}, 2, "", "linkora: unknown option --speed"},
      {"PortWithEscapeIsQuoted", {"\x1b]0;pwn\a"}, 2, "",
       "linkora: PORT \"\\e]0;pwn\\x07\": a port name holds no control characters\n"},
      {"DeviceWithoutNameGoesOnToTheWindow", {"/dev/null"}, 1, "", "linkora: cannot open the display: DISPLAY is not set\n"},
      // the log's file is looked at before any window: one line with the file and the reason
      {"LogIntoAMissingFolder", {"--log", "no/such/line.log", "pty0"}, 2, "",
       "linkora: --log no/such/line.log: No such file or directory\n"},
      {"LogIntoAFolder", {"--log", ".", "pty0"}, 2, "", "linkora: --log .: Is a directory\n"},
      {"GoodOptionsGoOnToTheWindow", {"-b", "115200", "-f", "8N1", "--flow", "none", "pty0"}, 1, "",
       "linkora: cannot open the display: DISPLAY is not set\n"},
  };
  for (const auto& c : aCase) {
    const Outcome run = RunLinkora(c.args);
    EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << c.name << ": " << run.out;
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << c.name << ": " << run.err;
    if (*c.out == '\0') EXPECT_EQ(run.out, "") << c.name;
    if (*c.err == '\0') EXPECT_EQ(run.err, "") << c.name;
  }
}

// What --help, --version and --list print cannot be written (a full disk): the run fails and says so.
TEST(Exit, OutputThatCannotBeWrittenFails) {
  support::ScratchDir dir;
  static const struct {
    const char* name;
    std::vector<const char*> args;
  } aCase[] = {{"Help", {"--help"}}, {"Version", {"--version"}}, {"List", {"--list"}}};
  for (const auto& c : aCase) {
    const Outcome run = RunLinkora(c.args, "/dev/full");
    EXPECT_EQ(run.status, 1) << c.name << ": " << run.err;
    EXPECT_EQ(run.err, "linkora: cannot write the output: No space left on device\n") << c.name;
  }
}

// --list of the running system: every line has its six fields, or there is the one line saying none.
TEST(Exit, ListOfThisMachine) {
  support::ScratchDir dir;
  const Outcome run = RunLinkora({"--list"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  ASSERT_FALSE(run.out.empty());
  ASSERT_EQ(run.out.back(), '\n');
  if (run.out == "no serial ports found\n") return;
  for (size_t i = 0, j; i < run.out.size(); i = j + 1) {
    j = run.out.find('\n', i);
    const std::string row = run.out.substr(i, j - i);
    EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), 5) << row;
    EXPECT_NE(row.find("\t/dev/tty"), std::string::npos) << row;
  }
}

}  // namespace
