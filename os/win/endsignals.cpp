// The signals that end the program from outside (SIGINT: Ctrl+C in the shell that started it;
// SIGTERM: kill, a shutdown; SIGHUP: its terminal closed), taken as a close request for the frame,
// so that the program ends as it does when the window is closed: the log written out and synced.
// Nothing runs in a signal handler: the signals are blocked in every thread and read from a
// signalfd whose notifier lives on the window thread, so they wait for its loop, a box's included.
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "os/dos/doscalls.h"
#include "os/dos/exitlist.h"
#include "os/win/winint.h"
#include "os/win/winregistry.h"

namespace os::win {
namespace {

sigset_t endingSignals() {
  sigset_t set;
  ::sigemptyset(&set);
  ::sigaddset(&set, SIGINT);
  ::sigaddset(&set, SIGTERM);
  ::sigaddset(&set, SIGHUP);
  return set;
}

// The frames' Close, as a window manager's close request gives it; the end of the process without
// a window when there is none yet.
void closeFrames(int signo) {
  os::setEndingSignal(signo);
  bool fClosed = false;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    const HWND hwnd = handleOf(widget);
    if (hwnd == NULLHANDLE || WinWindowFromID(hwnd, FID_CLIENT) == NULLHANDLE) continue;  // frames only
    WinSendMsg(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_CLOSE), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    fClosed = true;
  }
  if (!fClosed) DosExit(EXIT_PROCESS, 0);
}

}  // namespace

void blockEndingSignals() {
  const sigset_t set = endingSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void takeEndingSignals() {
  const sigset_t set = endingSignals();
  const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) {  // no way to take them here: they end the process at once, as before
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return;
  }
  // lives with the process, as the descriptor does
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, [fd] {
    signalfd_siginfo info{};
    while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
      closeFrames(static_cast<int>(info.ssi_signo));
  });
}

}  // namespace os::win
