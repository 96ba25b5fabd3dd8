#include "tests/threads/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "ring/circleq.h"
#include "threads/threads.h"

namespace harness {

namespace {

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

PtyLine::PtyLine() {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) fail("getcwd");
  oldCwd_ = cwd;
  char tmpl[] = "/tmp/linkora-engine-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) fail("mkdtemp");
  dir_ = tmpl;
  char slaveName[PATH_MAX];
  if (openpty(&fdMaster_, &fdSlave_, slaveName, nullptr, nullptr) != 0) fail("openpty");
  fcntl(fdMaster_, F_SETFD, FD_CLOEXEC);
  fcntl(fdSlave_, F_SETFD, FD_CLOEXEC);
  if (chdir(dir_.c_str()) != 0) fail("chdir");
  if (symlink(slaveName, kPort) != 0) fail("symlink");
}

PtyLine::~PtyLine() {
  unlink(kPort);
  if (chdir(oldCwd_.c_str()) != 0) std::perror("chdir");
  rmdir(dir_.c_str());
  if (fdMaster_ >= 0) close(fdMaster_);
  close(fdSlave_);
}

_COM PtyLine::settings(USHORT fWrap) const {
  _COM com{};
  std::strcpy(com.szPort, kPort);
  com.usBaud = 9600;
  com.bParity = 0;
  com.bData = 8;
  com.bStop = 20;
  com.fWrap = fWrap;
  return com;
}

void PtyLine::write(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fdMaster_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write to the master");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string PtyLine::read(std::size_t want, int msTimeout) const {
  std::string got;
  char buf[4096];
  while (got.size() < want) {
    pollfd pfd{fdMaster_, POLLIN, 0};
    if (poll(&pfd, 1, msTimeout) <= 0) break;
    const ssize_t n = ::read(fdMaster_, buf, std::min(sizeof buf, want - got.size()));
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

void PtyLine::closeMaster() {
  close(fdMaster_);
  fdMaster_ = -1;
}

static int CountEntries(const char* pszDir) {
  int n = 0;
  DIR* dir = opendir(pszDir);
  if (dir == nullptr) fail(pszDir);
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++n;
  }
  closedir(dir);
  return n;
}

// less the directory stream's own descriptor
int openDescriptors() { return CountEntries("/proc/self/fd") - 1; }

int runningThreads() { return CountEntries("/proc/self/task"); }

double processCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

Window::Window() : queue_(CMSG_QUEUE_DEFAULT) {
  queue_.setWakeup([this] {
    {
      std::lock_guard<std::mutex> guard(lock_);
      fWoken_ = true;
    }
    cv_.notify_one();
  });
  os::bindWindowQueue(kHwnd, &queue_);
}

Window::~Window() {
  os::unbindWindowQueue(kHwnd);
  queue_.setWakeup(nullptr);
}

void Window::open(const _COM& com) {
  QueInit();
  iNext_ = 0;
  ThdInitialize(kHwnd, com);
}

void Window::pump(int msTimeout) {
  {
    std::unique_lock<std::mutex> guard(lock_);
    cv_.wait_for(guard, std::chrono::milliseconds(msTimeout), [this] { return fWoken_; });
    fWoken_ = false;
  }
  QMSG qmsg;
  while (queue_.take(qmsg)) handle(qmsg);
}

void Window::handle(const QMSG& qmsg) {
  if (qmsg.msg == WM_THDUPDATE) {
    ++cUpdates_;
    follow();
    moveHead(QueUpdateHead(25, FALSE, fPaging));
    fNoUpdate = TRUE;
    return;
  }
  if (qmsg.msg != WM_THDMESSAGE) return;
  const USHORT usCode = SHORT1FROMMP(qmsg.mp1);
  if (usCode < 4) ++acReports_[usCode];
  if (usCode == THDMSG_READ) ausReadErrors_.push_back(SHORT1FROMMP(qmsg.mp2));
  if (usCode == THDMSG_OVERFLOW && fAnswerOverflow) answerOverflow();
}

void Window::answerOverflow() {
  follow();
  moveHead(QueUpdateHead(25, TRUE, fPaging));
  fNoUpdate = TRUE;
  ThdReset();
}

static SHORT NewestViewLine() {
  const _LINEINFO* pliNewest = QueLastLine();
  for (SHORT k = 0; k < RING_LINES; ++k) {
    if (QueQuery(k) == pliNewest) return k;
  }
  return 0;
}

// Lines before the newest one are complete and no longer change; collect them before the head moves.
void Window::follow() {
  const SHORT iNewest = NewestViewLine();
  _LINEINFO li;
  for (; iNext_ < iNewest; ++iNext_) {
    QueCopyForDraw(iNext_, TRUE, &li);
    sLines_.append(li.szText, li.cch);
    sLines_ += '\n';
  }
}

void Window::moveHead(SHORT n) { iNext_ = static_cast<SHORT>(std::max(0, iNext_ - n)); }

std::string Window::ringImage() {
  const SHORT iNewest = NewestViewLine();
  std::string image;
  _LINEINFO li;
  for (SHORT k = 0; k <= iNewest; ++k) {
    QueCopyForDraw(k, TRUE, &li);
    image.append(li.szText, li.cch);
    if (li.fComplete) image += '|';
  }
  return image;
}

}  // namespace harness
