// The command line: options read into one plain record before any window exists, their help and
// their errors. Owned by extras; main calls CmdStart once, on the first thread, before the window
// system starts; the record is read afterwards by the window thread only.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "os/os2def.h"
#include "os/serial/linenames.h"
#include "port/comdef.h"

// What the command line asked for; an option not given leaves its field empty (or FALSE).
struct CmdOptions {
  std::string port;              // PORT as given: a port name, a device path, a link or a network port
  std::string portName;          // its port name for the settings (at most 4 characters)
  std::string device;            // PORT when it has no port name: the path opened for this run
  std::optional<ULONG> baud;     // -b, --baud
  std::optional<BYTE> parity;    // -f, --format: 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::optional<BYTE> data;      //   5 to 8
  std::optional<BYTE> stop;      //   20 one, 21 one and a half, 22 two stop bits
  std::optional<os::serial::Flow> flow;  // --flow
  BOOL fOpen = FALSE;            // -o, --open: open the port once the window is up
  BOOL fList = FALSE;            // -l, --list
  BOOL fReconnect = FALSE;       // --reconnect: try an unplugged port again until it is back
  std::string log;               // --log FILE ("" no log)
  BOOL fTimestamps = FALSE;      // --timestamps: each line of the log begins with its arrival time
  // the received and the sent bytes' maps, local echo and the hex dump
  unsigned flIMap = 0;           // --imap LIST: MAP_* bits (extras/bytemap.h)
  unsigned flOMap = 0;           // --omap LIST
  BOOL fEcho = FALSE;            // --echo: what is sent also shows, as though received
  BOOL fHex = FALSE;             // --hex: received bytes as the rows of a hex dump
  int msCharDelay = 0;           // --char-delay MS: between the bytes of a paste or a sent file
  int msLineDelay = 0;           // --line-delay MS: more after each of their line ends
  std::string send;              // --send FILE: sent once the port has opened ("" none)
  BOOL fVt = FALSE;              // --vt: terminal emulation in place of the line screen
  BOOL fCp850 = FALSE;           // --charset cp850: the far end speaks code page 850, not UTF-8 (--vt)
  int iDtr = -1;                 // --dtr on|off: 1 or 0; -1 as the settings say
  int iRts = -1;                 // --rts on|off
};

// The parse went through and the program goes on to its window.
constexpr int CMD_GO_ON = -1;

// Reads argv into *pOpts. --help and --version write to out and give 0; a bad option or value
// writes one message naming the option and what it takes to err and gives 2; otherwise CMD_GO_ON
// (a --list is left to the caller, in pOpts->fList).
int CmdParse(int argc, const char* const* argv, CmdOptions* pOpts, std::ostream& out, std::ostream& err);

// CmdParse on the process's streams, and the port list of the running system for --list:
// an exit status (1 when what was printed could not be written), or CMD_GO_ON.
int CmdStart(int argc, const char* const* argv, CmdOptions* pOpts);

// The port name of the device that path leads to through its links (a /dev/serial/by-id link to
// ttyUSB3 is "usb3", also while the device is not there), "" when that device has none.
std::string CmdPortNameOf(const std::string& path);

// Puts the options' settings over *pcom (the settings read from the options file), for this run; a
// PORT with no port name empties pcom's and becomes the run's device (RunPortSet).
void CmdApply(const CmdOptions& opts, _COM* pcom);
