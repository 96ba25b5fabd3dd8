// The link's state, its watcher thread and the reopen on the window thread.
#include "extras/reconnect.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "extras/cmdline.h"
#include "os/serial/devwatch.h"
#include "os/serial/netport.h"
#include "os/serial/serialdev.h"
#include "os/win/msgbox.h"
#include "os/win/wincall.h"
#include "port/comport.h"

namespace {

// changed by the window thread (open, close, reopen), the reader and the watcher (unplugged)
std::atomic<LinkState> gState{LinkState::Closed};
// fixed by LinkSetup
BOOL gfReconnect = FALSE;
std::string gstrFollow;
std::thread gWatcher;
// set by LinkSetup, cleared by LinkEnd; the reader's reports count only while it is set
std::atomic<bool> gfSetUp{false};
// guarded by gLock: the settings the link opened with, the device name the watcher watches, and
// whether it must watch it afresh or end
std::mutex gLock;
_COM gcomLink{};
std::string gstrWatch;
bool gfRewatch = false;
bool gfEnd = false;
// a reopen is queued for the window thread and has not run yet
std::atomic<bool> gfTryQueued{false};
// counts the reopens (window thread); the reader tells by it a read of the handle a reopen let go
std::atomic<unsigned> gcReopens{0};
// counts the times the link became open: Open Port's good opens and the reopens (window thread)
std::atomic<unsigned> gcOpenings{0};
// port reader only: gcReopens at its last report (one reader at a time, each joined before the next)
unsigned gcReopensSeen = 0;
// window thread only: what runs after a reopen (null: nothing)
void (*gpfnReopened)() = nullptr;
// window thread only: the link waits for a device that was not there at Open Port, whose box says so
bool gfOpenFailed = false;
// counts LinkSetup calls: what an earlier setup queued for the window thread is dropped
std::atomic<unsigned> gcSetups{0};

// Kept for the life of the process, never destroyed: a reader still running at exit may yet wake it.
os::serial::DevWatch& Watch() {
  static os::serial::DevWatch* const pWatch = new os::serial::DevWatch;
  return *pWatch;
}

// The title follows the state as it is when the window thread gets to it, so a late call after a
// Close Port shows "closed" again rather than what was true when it was queued.
void ShowOnWindowThread() {
  os::win::callOnWindowThread([cSetup = gcSetups.load()] {
    if (cSetup != gcSetups) return;
    _COM com;
    {
      std::lock_guard<std::mutex> lock(gLock);
      com = gcomLink;
    }
    TitleSetState(gState, &com);
  });
}

void Unplug() {
  LinkState stOpen = LinkState::Open;
  if (!gState.compare_exchange_strong(stOpen, gfReconnect ? LinkState::Reconnecting : LinkState::Unplugged)) return;
  ShowOnWindowThread();
  Watch().wake();  // the watcher starts its tries
}

// The name to watch and to try: the followed link, or the port's own device.
std::string DevicePathOf(const _COM& com) {
  return gstrFollow.empty() ? os::serial::devicePath(com.szPort) : gstrFollow;
}

// The port can be opened: its device node is there, or its server took a connection (which the
// open then takes); a cancel since cCancels ends the connect.
bool PortThere(const std::string& path, unsigned cCancels) {
  if (os::serial::isNetPath(path)) return os::serial::netConnect(path, os::serial::kNetConnectMs, cCancels) == 0;
  return os::serial::deviceThere(path);
}

void SetWatch(const _COM& com) {
  std::lock_guard<std::mutex> lock(gLock);
  gcomLink = com;
  gstrWatch = DevicePathOf(com);
  gfRewatch = true;
}

// Window thread: the port again, with the settings it had; the threads of the connection go on.
void TryReopen() {
  gfTryQueued = false;
  if (gState != LinkState::Reconnecting) return;  // closed meanwhile
  _COM com;
  {
    std::lock_guard<std::mutex> lock(gLock);
    com = gcomLink;
  }
  // the device the followed link leads to now, by its port name; a link to a device with none
  // (./line to /dev/ttyUSB10) is opened again by the name it was opened by, the link itself
  const std::string name = gstrFollow.empty() ? std::string() : CmdPortNameOf(gstrFollow);
  if (!name.empty() && name.size() < sizeof com.szPort) std::memcpy(com.szPort, name.c_str(), name.size() + 1);
  ComClose();  // the handle of the device that went; reads fail meanwhile, as they did
  if (ComInit(com) != NO_ERROR) return;
  ++gcReopens;
  ++gcOpenings;
  SetWatch(com);
  gState = LinkState::Open;
  TitleSetState(LinkState::Open, &com);
  // the port is open now: a box still up that says it could not be opened goes, as if answered
  if (gfOpenFailed) os::win::answerBoxes("Error opening port");
  gfOpenFailed = false;
  Watch().wake();
  if (gpfnReopened) gpfnReopened();
}

void Watcher() {
  using Event = os::serial::DevWatch::Event;
  os::serial::DevWatch& watch = Watch();
  std::string strWatch;
  bool fNet = false;  // strWatch is a network path
  for (;;) {
    const LinkState st = gState;
    const bool fTrying = st == LinkState::Reconnecting;
    const Event ev = watch.wait(fTrying ? LINK_RETRY_MS : -1);
    unsigned cCancels = 0;  // taken with gfEnd: LinkEnd's cancel after it is not missed
    {
      std::lock_guard<std::mutex> lock(gLock);
      if (gfEnd) return;
      cCancels = os::serial::netCancelCount();
      // a network path names no file to watch (a folder "tcp:" here is not its device): tries alone
      if (gfRewatch) {
        strWatch = gstrWatch;
        fNet = os::serial::isNetPath(strWatch);
        if (fNet) watch.unwatch();
      }
      if (!fNet && (gfRewatch || (fTrying && !watch.watching()))) watch.watch(strWatch);
      gfRewatch = false;
    }
    if (ev == Event::Woken) continue;
    // the node went while the port was open: a read may not have noticed yet
    if (gState == LinkState::Open && ev == Event::Changed && !os::serial::deviceThere(strWatch)) Unplug();
    if (gState == LinkState::Reconnecting && !gfTryQueued && PortThere(strWatch, cCancels) &&
        !gfTryQueued.exchange(true)) {
      if (!os::win::callOnWindowThread(TryReopen)) gfTryQueued = false;
    }
  }
}

}  // namespace

void LinkSetup(BOOL fReconnect, const std::string& strFollow) {
  ++gcSetups;
  gfReconnect = fReconnect;
  gstrFollow = strFollow;
  gState = LinkState::Closed;
  gfEnd = false;
  gfTryQueued = false;
  Watch();
  gfSetUp = true;
  gWatcher = std::thread(Watcher);
}

// What a failed open leaves: the device held under settings it refused, a device not there yet that
// --reconnect waits for as for one unplugged, or no device open.
static LinkState FailedOpenState(const _COM& com) {
  if (ComIsOpen()) return LinkState::SettingsRefused;
  if (gfReconnect && !os::serial::deviceThere(DevicePathOf(com))) return LinkState::Reconnecting;
  return LinkState::NotOpen;
}

void LinkOpened(const _COM& com, USHORT rcOpen) {
  if (!gfSetUp) return;
  SetWatch(com);
  if (rcOpen == NO_ERROR) ++gcOpenings;
  gState = rcOpen == NO_ERROR ? LinkState::Open : FailedOpenState(com);
  gfOpenFailed = gState == LinkState::Reconnecting;
  Watch().wake();
}

void LinkClosed() {
  if (!gfSetUp) return;
  gState = LinkState::Closed;
  gfOpenFailed = false;
  Watch().wake();
  os::serial::netCancelConnects();  // a try on a network port under way ends now, and keeps nothing
}

void LinkRead(USHORT rc) {
  // a failure may come from the handle a reopen has just let go, read before the reopen: only one
  // that follows a report made since the last reopen tells of the new device
  const unsigned cReopens = gcReopens;
  const bool fSameHandle = cReopens == gcReopensSeen;
  gcReopensSeen = cReopens;
  if (rc == ERROR_NOT_READY && fSameHandle && gfSetUp) Unplug();
}

void LinkOnReopen(void (*pfn)()) { gpfnReopened = pfn; }

LinkState LinkNow() { return gState; }

unsigned LinkOpenings() { return gcOpenings; }

void LinkEnd() {
  if (!gfSetUp) return;
  {
    std::lock_guard<std::mutex> lock(gLock);
    gfEnd = true;
  }
  Watch().wake();
  os::serial::netCancelConnects();  // a try on a server that does not answer ends now too
  gWatcher.join();
  gfSetUp = false;
  gState = LinkState::Closed;
}
