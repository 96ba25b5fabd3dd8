// Ports on another machine, as ser2net serves them: "tcp://HOST:PORT" (raw bytes) and
// "rfc2217://HOST:PORT" (telnet with COM-PORT-OPTION). Owned by os/serial: DosOpen takes netDevice()
// for a path of this form; netConnect runs on a thread that may wait (never the window's).
#pragma once

#include <cstdint>
#include <string>

#include "os/serial/serialdev.h"

namespace os::serial {

// How long a name lookup and a connect may take together.
constexpr int kNetConnectMs = 3000;

struct NetAddress {
  bool fRfc2217 = false;
  std::string host;     // a name, an IPv4 address or an IPv6 address (without its brackets)
  std::string service;  // the port number, 1-65535
  std::string label;    // HOST:PORT as written
};

// The path has a network form's prefix (whether or not the rest is good).
bool isNetPath(const std::string& path);
// "tcp://HOST:PORT" or "rfc2217://HOST:PORT", HOST a name, an IPv4 address or [IPv6]; false otherwise.
bool parseNetPath(const std::string& path, NetAddress* pAddress);

// Looks path's host up and connects to it, both without blocking for longer than msTimeout, and keeps
// the connection (or the failure) for the next open of path, which then does not wait. 0 or -errno:
// -kErrNoSuchHost, -ECONNREFUSED, -ETIMEDOUT, -EHOSTUNREACH, -ENETUNREACH, -EINVAL (not a network
// path), or -ECANCELED (netCancelConnects since cCancels, which keeps nothing). cCancels is
// netCancelCount() when the caller chose to connect: one that starts a thread for it takes it first.
int netConnect(const std::string& path, int msTimeout, unsigned cCancels);
// Any thread: every netConnect under way, and every one whose cCancels was taken before, ends now with
// -ECANCELED (the program is ending, or the tries stop); a name lookup goes on without it, and is
// freed when glibc has ended it. The connection or failure kept for the next open is dropped too.
void netCancelConnects();
// Any thread: how many times netCancelConnects has been called.
unsigned netCancelCount();
// A connection or failure netConnect kept for path waits for its open.
bool netConnected(const std::string& path);

// What the server of the latest connection said of its line (RFC 2217 acknowledgements).
struct NetLine {
  bool fRfc2217 = false;
  bool fComPortRefused = false;  // the server refused COM-PORT-OPTION: settings do not reach the line
  bool fComPortUnanswered = false;  // nor answered it within a second (a raw TCP port, say): the same
  std::uint32_t ulBaud = 0;  // the values in force, 0 (or -1 for iParity and iStop) until acknowledged
  int cDataBits = 0;
  int iParity = -1;          // 0 none 1 odd 2 even 3 mark 4 space
  int iStop = -1;            // 0 one, 1 one and a half, 2 two
  std::string strKept;       // "" or what the server kept against what was asked, said once each
  int flModem = -1;          // the MODEM_* inputs on at its latest NOTIFY-MODEMSTATE; -1 until one came
};
NetLine netLine();
// Any thread: called (on the port reader) each time netLine() changes; nullptr for none.
void setNetNotice(void (*pfnNotice)());

// The device for network paths: the socket behind DeviceOps.
const DeviceOps& netDevice();

}  // namespace os::serial
