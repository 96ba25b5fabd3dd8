// Child processes in groups of their own, with bounded waits (a pidfd polled with a time limit).
#include "tests/e2e/proc.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

std::vector<std::string> environment(const std::map<std::string, std::string>& over) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : over) {
    if (value.empty()) all.erase(name);
    else all[name] = value;
  }
  std::vector<std::string> env;
  for (const auto& [name, value] : all) env.push_back(name + "=" + value);
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> v;
  for (std::string& s : strings) v.push_back(s.data());
  v.push_back(nullptr);
  return v;
}

// Forks and execs in a new process group; the child's stdout goes to outFd and its stderr to errFd
// (-1: /dev/null), and keepFd (if any) becomes its descriptor 3. The test's other descriptors close.
pid_t forkExec(const Spawn& spawn, int outFd, int errFd) {
  std::vector<std::string> args = spawn.argv;
  std::vector<std::string> env = environment(spawn.env);
  std::vector<char*> argv = pointers(args);
  std::vector<char*> envp = pointers(env);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    // as a terminal's shell starts a command, whatever the test itself was started with
    for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) ::signal(sig, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (!spawn.cwd.empty() && ::chdir(spawn.cwd.c_str()) != 0) ::_exit(126);
    const int nul = ::open("/dev/null", O_RDWR);
    ::dup2(nul, 0);
    ::dup2(outFd >= 0 ? outFd : nul, 1);
    ::dup2(errFd >= 0 ? errFd : nul, 2);
    int firstClosed = 3;
    if (spawn.keepFd >= 0) {
      ::dup2(spawn.keepFd, 3);
      firstClosed = 4;
    }
    ::close_range(firstClosed, ~0U, 0);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (pid > 0) ::setpgid(pid, pid);  // on both sides, so that a kill right after start finds the group
  return pid;
}

int statusOf(int wstatus) {
  if (WIFEXITED(wstatus)) return WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) return 128 + WTERMSIG(wstatus);
  return -1;
}

// The state letter after the command name in /proc/<pid>/stat, and the parent pid after it.
bool statOf(pid_t pid, char* pState, pid_t* pPpid) {
  const std::string text = procFile(pid, "stat");
  const auto close = text.rfind(')');  // the command name may hold spaces and parentheses
  if (close == std::string::npos) return false;
  std::istringstream rest(text.substr(close + 1));
  return static_cast<bool>(rest >> *pState >> *pPpid);
}

}  // namespace

std::string procFile(pid_t pid, const char* name) {
  // read(2), not a stream: a process that ends meanwhile makes the read fail, which is no error here
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char buf[4096];
  for (ssize_t cb; (cb = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(cb));
  ::close(fd);
  return text;
}

Child::~Child() { kill(); }

bool Child::start(const Spawn& spawn, int stdoutFd) {
  int logFd = -1;
  if (!spawn.outPath.empty()) {
    logFd = ::open(spawn.outPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (logFd < 0) return false;
  }
  const pid_t pid = forkExec(spawn, stdoutFd >= 0 ? stdoutFd : logFd, logFd);
  if (logFd >= 0) ::close(logFd);
  if (pid <= 0) return false;  // never kept: kill() of -1 would signal every process there is
  pid_ = pid;
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  return pidfd_ >= 0;
}

bool Child::wait(int ms, int* pStatus) {
  if (pid_ <= 0) return false;
  pollfd pfd{pidfd_, POLLIN, 0};
  if (::poll(&pfd, 1, ms) <= 0) return false;
  int wstatus = 0;
  if (::waitpid(pid_, &wstatus, 0) != pid_) return false;
  if (pStatus) *pStatus = statusOf(wstatus);
  ::close(pidfd_);
  pidfd_ = -1;
  pid_ = -pid_;  // reaped; the number still names the group
  return true;
}

void Child::kill() {
  if (pid_ == 0) return;
  const pid_t group = pid_ > 0 ? pid_ : -pid_;
  ::kill(-group, SIGKILL);
  if (pid_ > 0) {
    int wstatus;
    ::waitpid(pid_, &wstatus, 0);
    ::close(pidfd_);
    pidfd_ = -1;
  }
  pid_ = 0;
}

bool run(const Spawn& spawn, int ms, int* pStatus, std::string* pOut) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  Child child;
  // stdout only: a tool's warnings stay out of its answer
  const bool fStarted = child.start(spawn, pipeFds[1]);
  ::close(pipeFds[1]);
  if (!fStarted) {
    ::close(pipeFds[0]);
    return false;
  }
  std::string out;
  char buf[4096];
  for (;;) {
    pollfd pfd{pipeFds[0], POLLIN, 0};
    if (::poll(&pfd, 1, msLeft(deadline)) <= 0) break;
    const ssize_t cb = ::read(pipeFds[0], buf, sizeof buf);
    if (cb <= 0) break;
    out.append(buf, static_cast<std::size_t>(cb));
  }
  ::close(pipeFds[0]);
  if (pOut) *pOut = out;
  return child.wait(msLeft(deadline), pStatus);
}

std::vector<pid_t> descendants(pid_t pid) {
  std::multimap<pid_t, pid_t> children;  // parent -> child
  if (DIR* dir = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(dir)) {
      const pid_t p = static_cast<pid_t>(std::atoi(entry->d_name));
      char state;
      pid_t ppid;
      if (p > 0 && statOf(p, &state, &ppid)) children.emplace(ppid, p);
    }
    ::closedir(dir);
  }
  std::vector<pid_t> found;
  std::vector<pid_t> todo{pid};
  while (!todo.empty()) {
    const pid_t parent = todo.back();
    todo.pop_back();
    auto [first, last] = children.equal_range(parent);
    for (auto it = first; it != last; ++it) {
      found.push_back(it->second);
      todo.push_back(it->second);
    }
  }
  return found;
}

bool alive(pid_t pid) {
  char state;
  pid_t ppid;
  return statOf(pid, &state, &ppid) && state != 'Z';
}

}  // namespace e2e
