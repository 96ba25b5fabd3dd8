// Child processes for the end-to-end tests: each in a process group of its own, so that a test can
// end it with everything it started, and waited for with a time limit.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct Spawn {
  std::vector<std::string> argv;
  std::string cwd;                            // empty: the test's own
  std::map<std::string, std::string> env;     // set over the test's environment; "" removes one
  std::string outPath;                        // stdout and stderr go here; empty: /dev/null
  int keepFd = -1;                            // one more descriptor the child keeps (Xvfb -displayfd)
};

class Child {
 public:
  Child() = default;
  ~Child();  // ends the group if it is still there
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // stdout goes to stdoutFd if one is given, else with stderr to spawn.outPath.
  bool start(const Spawn& spawn, int stdoutFd = -1);
  pid_t pid() const { return pid_; }
  // Waits up to ms for the child itself to end: true with its exit status (128 + signal if killed).
  bool wait(int ms, int* pStatus);
  // SIGKILL to the whole group, then reaps the child.
  void kill();

 private:
  pid_t pid_ = 0;  // 0: none; negative: reaped, the number still names the group
  int pidfd_ = -1;
};

// Runs a command to its end within ms; its stdout into *pOut. False if it failed to end in time.
bool run(const Spawn& spawn, int ms, int* pStatus, std::string* pOut = nullptr);

// The processes descending from pid now (children, grandchildren...), found through /proc.
std::vector<pid_t> descendants(pid_t pid);
// The contents of /proc/<pid>/<name>, or "" once the process has gone.
std::string procFile(pid_t pid, const char* name);
// True while a process with this pid exists and is not a zombie.
bool alive(pid_t pid);

}  // namespace e2e
