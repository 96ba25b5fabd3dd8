// The frame's title, the one place the window tells the connection's state:
// "Linkora — usb0 115200 8N1 — open". Owned by extras; called on the window thread only.
// The text is set only when it changes: a state change or new settings, never per byte.
#pragma once

#include <cstdint>
#include <string>

#include "os/os2def.h"
#include "port/comdef.h"

// NotOpen and SettingsRefused last from a failed Open Port until Close Port: the device could not be
// opened, or it is open (held, with its lock) under settings the driver refused.
enum class LinkState { Closed, Open, Unplugged, Reconnecting, NotOpen, SettingsRefused, Connecting };

// The frame format of com as the title shows it: "8N1", "5O1.5"; a value without a name as its number.
std::string TitleFormat(const _COM& com);
// The title for the settings com in the state given.
std::string TitleText(const _COM& com, LinkState state);

// From now on the title of hWndFrame tells com's port in the Closed state.
void TitleAttach(HWND hWndFrame, const _COM& com);
// The connection is now in state; pcom, when given, holds the settings it now names (new settings
// while closed, or the ones a connection opens with).
void TitleSetState(LinkState state, const _COM* pcom = nullptr);
// The text again, for what it shows of the port beside the state (a network port's server said more).
void TitleRefresh();
// A note after the state ("paste failed") until the state changes or another note comes; nullptr
// takes it away.
void TitleSetNote(const char* pszNote);
// The modem inputs that are on, after the state ("— CTS DCD"); "" shows none.
void TitleSetModemLines(const std::string& strLines);
// A file is being sent: cbGone of its cbAll bytes have gone to the line, shown in whole KiB after the
// state ("— sending 12 KiB of 40 KiB"); cbAll 0 when none is.
void TitleSetSending(std::uint64_t cbGone, std::uint64_t cbAll);
// From now on the title ends with the mode, after the state: "Linkora — usb0 115200 8N1 — open — vt".
void TitleSetMode(const std::string& mode);
