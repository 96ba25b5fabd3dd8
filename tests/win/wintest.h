// Shared by the window-layer tests: a window procedure that records what it is sent.
#pragma once

#include <vector>

#include "os/win/pmwin.h"

namespace wintest {

struct Sent {
  HWND hwnd;
  ULONG msg;
  ULONG mp1;
  ULONG mp2;
};

// What recordProc was sent, oldest first; tests clear it.
extern std::vector<Sent> sent;
// Called by recordProc after recording, for a test that acts inside a message (may be empty).
extern void (*onSent)(const Sent&);

MRESULT recordProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The messages of one kind that were sent, in order.
std::vector<Sent> sentOf(ULONG msg);

}  // namespace wintest
