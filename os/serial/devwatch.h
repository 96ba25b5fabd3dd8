// Watching a device's name for the node coming back or going away: inotify on the folder that holds
// the name, and when the name is a link, on the folder of the node it leads to as well (a link made
// with ln -s /dev/ttyUSB10 stays while its device comes and goes), a time-out, and a wake-up from
// another thread.
// Owned by os/; one thread waits on a watch, any thread wakes it.
#pragma once

#include <string>

namespace os::serial {

class DevWatch {
 public:
  enum class Event { Changed, TimedOut, Woken };

  DevWatch();
  ~DevWatch();
  DevWatch(const DevWatch&) = delete;
  DevWatch& operator=(const DevWatch&) = delete;

  // Watches the entry path names in its folder, and the entry its links lead to in that one's folder
  // (replacing an earlier watch). False when path's folder cannot be watched: waits then end only by
  // their time-out or a wake-up (or an event for the target).
  bool watch(const std::string& path);
  // Watches nothing: waits end only by their time-out or a wake-up.
  void unwatch();
  // The folder is watched (it may have gone since: a by-id folder goes with its last device).
  bool watching() const { return wd_ >= 0; }
  // Waits until a watched entry is created, removed, renamed to or from, or changes attributes
  // (Changed; also when the folder itself goes), msTimeout passes (-1: no limit), or wake() was called since the last wait (Woken).
  // Events for other names in the folder are read and waited past.
  Event wait(int msTimeout);
  // Any thread: ends the current or the next wait.
  void wake();

 private:
  int fdNotify_ = -1;
  int fdWake_ = -1;
  int wd_ = -1;
  std::string name_;  // the watched entry's name in its folder
  int wdTarget_ = -1;  // the folder of the node path's links lead to (wd_ again when it is the same)
  std::string nameTarget_;
};

// A character device is there under path (links followed).
bool deviceThere(const std::string& path);
// Where path leads through its links, each taken relative to the folder it stands in (as the kernel
// takes it), at most 40 in a row, with the links among the folders on the way resolved too. A link
// whose end is not there (an adapter unplugged) still names it; a path that is no link and not there
// comes back as written.
std::string followLinks(const std::string& path);

}  // namespace os::serial
