// WinAlarm without a window system dependency: the window layer installs the sound, tests a counter.
#include "os/win/alarm.h"

#include <atomic>

#include "os/win/pmwin.h"

namespace {
std::atomic<os::AlarmHook> gAlarmHook{nullptr};
}

namespace os {
void setAlarmHook(AlarmHook hook) { gAlarmHook = hook; }
}  // namespace os

BOOL WinAlarm(HWND, ULONG rgfType) {
  if (os::AlarmHook hook = gAlarmHook.load()) hook(rgfType);
  return TRUE;
}
