// Device-name watches over inotify and an eventfd.
#include "os/serial/devwatch.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <tuple>
#include <utility>

#include "os/serial/deadline.h"

namespace os::serial {

namespace {
constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB;

// The folder that holds path's last entry, and that entry's name.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}
}  // namespace

DevWatch::DevWatch()
    : fdNotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), fdWake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

DevWatch::~DevWatch() {
  if (fdNotify_ >= 0) ::close(fdNotify_);
  if (fdWake_ >= 0) ::close(fdWake_);
}

void DevWatch::unwatch() {
  if (wd_ >= 0) ::inotify_rm_watch(fdNotify_, wd_);
  if (wdTarget_ >= 0 && wdTarget_ != wd_) ::inotify_rm_watch(fdNotify_, wdTarget_);
  wd_ = wdTarget_ = -1;
}

bool DevWatch::watch(const std::string& path) {
  unwatch();
  std::string folder, folderTarget;
  std::tie(folder, name_) = splitPath(path);
  const std::string target = followLinks(path);
  std::tie(folderTarget, nameTarget_) = target == path ? std::make_pair(std::string(), std::string()) : splitPath(target);
  if (fdNotify_ < 0) return false;
  wd_ = ::inotify_add_watch(fdNotify_, folder.c_str(), kEntryEvents | IN_ONLYDIR);
  // the same folder gives the same watch back, with the same events
  if (!folderTarget.empty()) wdTarget_ = ::inotify_add_watch(fdNotify_, folderTarget.c_str(), kEntryEvents | IN_ONLYDIR);
  return wd_ >= 0;
}

DevWatch::Event DevWatch::wait(int msTimeout) {
  const Deadline deadline(msTimeout);
  for (;;) {
    pollfd afd[2] = {{fdWake_, POLLIN, 0}, {wd_ >= 0 || wdTarget_ >= 0 ? fdNotify_ : -1, POLLIN, 0}};
    const int r = ::poll(afd, 2, deadline.msLeft());
    if (r == 0) return Event::TimedOut;
    if (r < 0) continue;  // a signal: wait out what is left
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
          if (ev->wd == wd_) wd_ = -1;
          if (ev->wd == wdTarget_) wdTarget_ = -1;
          fOurs = true;
        }
        if (ev->len > 0 && ev->wd == wd_ && name_ == ev->name) fOurs = true;
        if (ev->len > 0 && ev->wd == wdTarget_ && nameTarget_ == ev->name) fOurs = true;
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

std::string followLinks(const std::string& path) {
  namespace fs = std::filesystem;
  std::string p = path;
  int cHops = 0;
  for (; cHops < 40; ++cHops) {  // the kernel's own limit on links in a row
    char buf[PATH_MAX];
    const ssize_t cb = ::readlink(p.c_str(), buf, sizeof buf);
    if (cb <= 0 || cb >= static_cast<ssize_t>(sizeof buf)) break;
    std::string target(buf, static_cast<std::size_t>(cb));
    // kept as written, not made plain, until the end: a ".." is taken where the folder really is
    const std::size_t slash = p.rfind('/');
    if (target[0] != '/' && slash != std::string::npos) target = p.substr(0, slash + 1) + target;
    p = target;
  }
  // the folders on the way may be links too; of an end that is not there, what is there is resolved
  std::error_code ec;
  const fs::path real = cHops == 0 ? fs::canonical(p, ec) : fs::weakly_canonical(p, ec);
  if (!ec) return real.string();
  return cHops == 0 ? path : fs::path(p).lexically_normal().string();
}


}  // namespace os::serial
