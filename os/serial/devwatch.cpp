// Device-name watches over inotify and an eventfd.
#include "os/serial/devwatch.h"

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os::serial {

namespace {
// IN_ATTRIB is included because a node can be created first and given its owner or mode
// afterwards, which may be what makes it openable.
constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB;
}  // namespace

DevWatch::DevWatch()
    : fdNotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), fdWake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

DevWatch::~DevWatch() {
  if (fdNotify_ >= 0) ::close(fdNotify_);
  if (fdWake_ >= 0) ::close(fdWake_);
}

// "/dev/ttyUSB0" splits into folder "/dev" and name "ttyUSB0"; "/x" watches "/", and a bare name
// watches the current directory.
bool DevWatch::watch(const std::string& path) {
  if (wd_ >= 0) ::inotify_rm_watch(fdNotify_, wd_);
  wd_ = -1;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  name_ = slash == std::string::npos ? path : path.substr(slash + 1);
  if (fdNotify_ < 0) return false;
  wd_ = ::inotify_add_watch(fdNotify_, folder.c_str(), kEntryEvents | IN_ONLYDIR);
  return wd_ >= 0;
}

DevWatch::Event DevWatch::wait(int msTimeout) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so events for other names cannot stretch the time-out; unused when msTimeout is
  // negative.
  const auto end = Clock::now() + std::chrono::milliseconds(msTimeout);
  for (;;) {
    int ms = -1;
    if (msTimeout >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      ms = left > 0 ? static_cast<int>(left) : 0;
    }
    // poll skips a negative descriptor, so with no watch only the eventfd or the time-out can end
    // the wait.
    pollfd afd[2] = {{fdWake_, POLLIN, 0}, {wd_ >= 0 ? fdNotify_ : -1, POLLIN, 0}};
    const int r = ::poll(afd, 2, ms);
    if (r == 0) return Event::TimedOut;
    if (r < 0) continue;  // a signal: wait out what is left
    // The wake-up is looked at first; device events that arrived with it stay queued for the next
    // wait.
    if (afd[0].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] ssize_t cb = ::read(fdWake_, &count, sizeof count);
      return Event::Woken;
    }
    alignas(inotify_event) char buf[sizeof(inotify_event) + NAME_MAX + 1];
    bool fOurs = false;
    ssize_t cb;
    while ((cb = ::read(fdNotify_, buf, sizeof buf)) > 0) {
      for (char* p = buf; p < buf + cb;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(p);
        // the folder itself went (a by-id folder when its last device leaves): no more events
        if (ev->mask & IN_IGNORED) {
          wd_ = -1;
          fOurs = true;
        }
        // len counts the NUL padding after the name, so it gives the step to the next event, while
        // the comparison stops at the first NUL.
        if (ev->len > 0 && name_ == ev->name) fOurs = true;
        p += sizeof(inotify_event) + ev->len;
      }
    }
    if (fOurs) return Event::Changed;
  }
}

// The eventfd keeps its count until a wait reads it, so a wake sent before the wait is not lost,
// and several become one Woken.
void DevWatch::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t cb = ::write(fdWake_, &one, sizeof one);
}

bool deviceThere(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}


}  // namespace os::serial
