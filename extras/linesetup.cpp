// The line's additions started from the options, and their end at exit.
#include "extras/linesetup.h"

#include <cstdio>
#include <string>

#include "extras/linehook.h"
#include "extras/linelog.h"
#include "extras/linewrite.h"
#include "extras/printable.h"
#include "extras/netopen.h"
#include "extras/reconnect.h"
#include "extras/stage.h"
#include "os/dos/exitlist.h"
#include "os/serial/serialdev.h"
#include "os/serial/receivehook.h"
#include "os/serial/netport.h"
#include "os/win/pmwin.h"
#include "os/win/wincall.h"
#include "threads/threads.h"

// How long the end of the process waits for the log's last write on a disk that does not answer.
#define LOG_EXIT_WAIT_MS 2000

static HWND hWndBoxOwner;  // set by LineStart; read by the window thread's box
static std::string strLogFile;  // window thread: the log LineStart began, for the count at the end

static void ShowLogError(const LOGFAILURE& failure) {
  const std::string text = "Error writing log\n" + Printable(failure.strFile) + ": " + failure.strReason +
                           "\nLogging has stopped; " + std::to_string(failure.cbNotLogged) + " bytes not logged so far";
  // the log's thread or the port reader met it; only the window thread shows boxes
  os::win::callOnWindowThread([text] {
    WinMessageBox(HWND_DESKTOP, hWndBoxOwner, text.c_str(), nullptr, 0, MB_OK | MB_ICONEXCLAMATION);
  });
}

void LineStart(HWND hWndClient, const CmdOptions& opts) {
  static const USHORT rcListed = DosExitList(EXLST_ADD, LineEnd);
  (void)rcListed;
  LineEnd();
  hWndBoxOwner = hWndClient;
  // a path given as PORT names the adapter, which may come back as another device
  const bool fFollow = opts.port.find('/') != std::string::npos && !os::serial::isNetPath(opts.port);
  LinkSetup(opts.fReconnect, fFollow ? opts.port : std::string());
  strLogFile = opts.log;
  if (!opts.log.empty()) {
    const std::string strReason = LogStart(opts.log, opts.fTimestamps, ShowLogError);
    if (!strReason.empty()) ShowLogError(LOGFAILURE{opts.log, strReason, 0});
    os::serial::setReceiveHook(LineReceived);  // without a log, a read costs no call for it
  }
  pfnThdReadHook = LineReadHook;
  StageSet(STAGESETUP{opts.flIMap, opts.fEcho, opts.fHex});
  LineWriteSet(opts.flOMap, opts.fEcho);
  os::serial::setLineOverride(opts.iDtr, opts.iRts);
}

void LineOpened(const _COM& com, USHORT rcOpen) { LinkOpened(com, rcOpen); }

void LineClosed() {
  LinkClosed();
  LogFlush();
}

void LineEnd() {
  NetOpenEnd();
  // the workers took their hooks when they started
  pfnThdStageHook = nullptr;
  pfnThdWriteHook = nullptr;
  os::serial::setLineOverride(-1, -1);
  // the box told the count when logging stopped; the whole count comes when the run ends
  const std::uint64_t cbNotLogged = LogStop(LOG_EXIT_WAIT_MS);
  if (cbNotLogged > 0) {
    std::fprintf(stderr, "linkora: --log %s: %llu bytes received were not logged\n", Printable(strLogFile).c_str(),
                 static_cast<unsigned long long>(cbNotLogged));
  }
  LinkEnd();
}
