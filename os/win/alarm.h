// The sound behind WinAlarm: WinAlarm itself needs no window system, so the engine can sound it anywhere.
// Owned by os/; the window layer installs the real sound at WinInitialize, tests install a counter.
// Any thread may sound it; the hook is installed before the first connection starts.
#pragma once

#include "os/os2def.h"

namespace os {
using AlarmHook = void (*)(ULONG rgfType);
void setAlarmHook(AlarmHook hook);
}  // namespace os
