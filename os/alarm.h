// The sound behind WinAlarm, installed by the window layer (or by a test); any thread may sound it.
#pragma once

#include "os2def.h"

namespace os {
using AlarmHook = void (*)(ULONG rgfType);
void setAlarmHook(AlarmHook hook);
}  // namespace os
