// The network port's connect thread, and its part of the title.
#include "extras/netopen.h"

#include <cerrno>
#include <thread>

#include "extras/printable.h"
#include "extras/title.h"
#include "os/serial/netport.h"
#include "os/serial/serialdev.h"
#include "os/win/pmwin.h"
#include "os/win/wincall.h"
#include "resources/resid.h"

namespace {

// window thread only: the connect of the last NetOpenFirst, joined before the next one starts
std::thread gConnect;
// window thread only: Open Port waits for the connect it started (Close Port may end it)
bool gfWaiting = false;
// window thread only: the connects started, so that one Close Port ended cannot open for a later one
unsigned gcStarted = 0;

std::string NetPathOf(const _COM& com) { return os::serial::devicePath(com.szPort); }

// The server said something new of its line: the title shows it.
void OnNotice() { os::win::callOnWindowThread(TitleRefresh); }

// The wait for the connect begins or ends: Close Port can end it while it lasts.
void SetWaiting(HWND hWndClient, bool fWaiting) {
  if (gfWaiting == fWaiting) return;
  gfWaiting = fWaiting;
  const HWND hWndMenu = WinWindowFromID(WinQueryWindow(hWndClient, QW_PARENT, FALSE), FID_MENU);
  WinSendMsg(hWndMenu, MM_SETITEMATTR, MPFROM2SHORT(IDM_CLOSE, TRUE),
             MPFROM2SHORT(MIA_DISABLED, fWaiting ? 0 : MIA_DISABLED));
}

}  // namespace

BOOL NetOpenFirst(HWND hWndClient, const _COM& com) {
  const std::string path = NetPathOf(com);
  if (!os::serial::isNetPath(path)) return FALSE;
  if (os::serial::netConnected(path)) {
    SetWaiting(hWndClient, false);  // the open comes now: the connect's own Open Port will find it done
    return FALSE;
  }
  if (gfWaiting) return TRUE;
  // a connect Close Port ended returns at once
  if (gConnect.joinable()) gConnect.join();
  os::serial::setNetNotice(OnNotice);
  SetWaiting(hWndClient, true);
  TitleSetState(LinkState::Connecting, &com);
  gConnect = std::thread([path, hWndClient, cCancels = os::serial::netCancelCount(), cMine = ++gcStarted] {
    const int r = os::serial::netConnect(path, os::serial::kNetConnectMs, cCancels);
    if (r == -ECANCELED) return;  // the program is ending, or Close Port ended it
    os::win::callOnWindowThread([hWndClient, cMine] {
      // Close Port came first, or an Open Port meanwhile found it done
      if (!gfWaiting || cMine != gcStarted) return;
      SetWaiting(hWndClient, false);
      WinPostMsg(hWndClient, WM_COMMAND, MPFROMSHORT(IDM_OPEN), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    });
  });
  return TRUE;
}

BOOL NetOpenCancel(HWND hWndClient) {
  if (!gfWaiting) return FALSE;
  SetWaiting(hWndClient, false);
  // a connect that ended meanwhile leaves its connection or failure kept: that goes too
  os::serial::netCancelConnects();
  return TRUE;
}

BOOL NetOpenWaiting() { return gfWaiting; }

void NetOpenEnd() {
  os::serial::netCancelConnects();
  if (gConnect.joinable()) gConnect.join();
}

void NetTitle(const _COM& com, bool fOpen, std::string* pstrPort, std::string* pstrNote) {
  os::serial::NetAddress address;
  if (!os::serial::parseNetPath(NetPathOf(com), &address)) return;
  if (!address.fRfc2217) {
    *pstrPort = Printable(address.label) + " raw TCP, line settings do not reach the device";
    return;
  }
  _COM comShown = com;
  const os::serial::NetLine line = os::serial::netLine();
  if (fOpen && line.fRfc2217) {
    if (line.fComPortRefused || line.fComPortUnanswered) {
      *pstrPort = Printable(address.label);
      *pstrNote = line.fComPortRefused ? ", the server refused RFC 2217: line settings do not reach the device"
                                       : ", the server does not answer RFC 2217: line settings do not reach the device";
      return;
    }
    if (line.ulBaud != 0) comShown.usBaud = line.ulBaud;
    if (line.cDataBits != 0) comShown.bData = static_cast<BYTE>(line.cDataBits);
    if (line.iParity >= 0) comShown.bParity = static_cast<BYTE>(line.iParity);
    if (line.iStop >= 0) comShown.bStop = static_cast<BYTE>(20 + line.iStop);
    if (!line.strKept.empty()) *pstrNote = ", the server keeps " + line.strKept;
  }
  *pstrPort = Printable(address.label) + " " + std::to_string(comShown.usBaud) + " " + TitleFormat(comShown);
}
