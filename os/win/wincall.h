// Running a routine on the window thread, asked from any thread: for additions that must show or
// change something (the title, a message box, a port reopened where it was opened) from a worker.
// Owned by os/; any thread asks; the routine runs inside whichever event loop the window thread is
// in, a message box's or a dialog's included.
#pragma once

#include <functional>

namespace os::win {
// Queues fn for the window thread; false when no window system is running.
bool callOnWindowThread(std::function<void()> fn);
// Window thread: runs fn there every ms milliseconds, the first time ms from now, until it returns
// false; false when no window system is running.
bool callEvery(int ms, std::function<bool()> fn);
}  // namespace os::win
