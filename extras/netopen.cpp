// The network port's connect thread, and its part of the title.
#include "extras/netopen.h"

#include <atomic>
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
// TRUE from the start of a connect until it has ended (set by the window thread, cleared by the connect)
std::atomic<bool> gfConnecting{false};

std::string NetPathOf(const _COM& com) { return os::serial::devicePath(com.szPort); }

// The server said something new of its line: the title shows it.
void OnNotice() { os::win::callOnWindowThread(TitleRefresh); }

}  // namespace

BOOL NetOpenFirst(HWND hWndClient, const _COM& com) {
  const std::string path = NetPathOf(com);
  if (!os::serial::isNetPath(path) || os::serial::netConnected(path)) return FALSE;
  if (gfConnecting) return TRUE;
  if (gConnect.joinable()) gConnect.join();
  os::serial::setNetNotice(OnNotice);
  gfConnecting = true;
  TitleSetState(LinkState::Connecting, &com);
  gConnect = std::thread([path, hWndClient, cCancels = os::serial::netCancelCount()] {
    const int r = os::serial::netConnect(path, os::serial::kNetConnectMs, cCancels);
    gfConnecting = false;
    if (r == -ECANCELED) return;  // the program is ending
    os::win::callOnWindowThread([hWndClient] {
      WinPostMsg(hWndClient, WM_COMMAND, MPFROMSHORT(IDM_OPEN), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    });
  });
  return TRUE;
}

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
    if (line.fComPortRefused) {
      *pstrPort = Printable(address.label);
      *pstrNote = ", the server refused RFC 2217: line settings do not reach the device";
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
