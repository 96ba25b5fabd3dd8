// The modem inputs in the title: while a line is open on a device that reports them, CTS, DSR, DCD and
// RI show after the state while they are on ("— open — CTS DCD"). Owned by extras; the session tells
// each Open Port and Close Port, and the lines are looked at on the window thread.
#pragma once

#include <string>

// How often the lines are looked at while the line is open: the screen writer's idle pace, so that the
// title follows them no more often than the idle line wakes. A device without modem lines is asked
// once, at the open, and never again.
constexpr int MODEM_POLL_MS = 100;

// The names of the inputs that are on, of os::serial's MODEM_* bits: "CTS DSR DCD RI", "" for none.
std::string ModemText(int flLines);
// Window thread: Open Port opened the line; its lines show from now on, where the device reports them.
void ModemOpened();
// Window thread: Close Port; the lines go from the title.
void ModemClosed();
