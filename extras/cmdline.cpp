// The command line: options, PORT, --help and --version.
#include "extras/cmdline.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "extras/bytemap.h"
#include "extras/linelog.h"
#include "extras/portlist.h"
#include "extras/printable.h"
#include "extras/runport.h"
#include "os/serial/devwatch.h"
#include "os/serial/netport.h"
#include "os/serial/serialdev.h"

namespace fs = std::filesystem;

namespace {

// Turns argv into a CmdOptions, answers --help, --version and --list, and lays the parsed options
// over a _COM. CmdStart calls CmdParse, which looks options up in aOpt and hands them to Take;
// PORT is only noted during that loop and resolved by ResolvePort after it. The helpers pass
// CMD_GO_ON up to continue, 0 when the run is done and 2 for a bad argument, and anything but
// CMD_GO_ON ends the parse. CmdApply works on the finished options and changes just the settings
// that were given.
const char szUsage[] =
    "Usage: linkora [OPTION]... [PORT]\n"
    "A terminal for a serial line, in a window of 25 lines of 80 characters.\n"
    "\n"
    "PORT is a port name as the Settings dialog takes it: com1-com9 (/dev/ttyS0-8), usb0-usb9\n"
    "(/dev/ttyUSB0-9), acm0-acm9 (/dev/ttyACM0-9), ama0-ama9 (/dev/ttyAMA0-9), or the name of a\n"
    "link in the current directory, at most 4 characters. It may also be a device path such as\n"
    "/dev/ttyUSB3, or a link to a device that has a port name, such as a /dev/serial/by-id link\n"
    "(one to ttyUSB3 is usb3). Any other device path (/dev/ttyUSB10, /dev/pts/3) opens for this\n"
    "run; linkora.ini keeps a port only by a name, such as a short link:\n"
    "  ln -s /dev/ttyUSB10 u10 && linkora u10\n"
    "\n"
    "PORT may be a port on another machine, as ser2net serves it: tcp://HOST:PORT (raw bytes;\n"
    "the line settings do not reach the device) or rfc2217://HOST:PORT (telnet with RFC 2217:\n"
    "the rate, format, flow control and break do), HOST a name, an IPv4 address or [IPv6].\n"
    "It opens for this run, as a device path does.\n"
    "\n"
    "PORT, --baud, --format and --flow override linkora.ini for this run only: the Settings\n"
    "dialog shows them, and its Save button writes them.\n"
    "\n"
    "Options:\n"
    "  -b, --baud RATE      bit rate in bits per second, a whole number above 0, e.g. 115200\n"
    "  -f, --format FORMAT  data bits (5-8), parity (N none, O odd, E even, M mark, S space) and\n"
    "                       stop bits (1, 1.5 or 2), e.g. 8N1, 7E1, 5N1.5; 1.5 stop bits need\n"
    "                       5 data bits, 2 stop bits need 6, 7 or 8\n"
    "      --flow FLOW      flow control: none, rtscts (hardware: DTR and RTS on, output paced\n"
    "                       by CTS and DSR) or xonxoff (software, both ways)\n"
    "  -o, --open           open the port once the window is up, as F3 does\n"
    "      --reconnect      when the device goes away under an open port, or is not there at\n"
    "                       Open Port, try it again every 500 ms and connect again with the\n"
    "                       same settings once it is back\n"
    "      --log FILE       append every byte received to FILE, unchanged, as read from the\n"
    "                       port (FILE is created with mode 0644 if missing)\n"
    "      --timestamps     begin each line of the log with the local time its first byte\n"
    "                       arrived, e.g. 2026-12-23T22:35:23.123 and a space (needs --log)\n"
    "      --imap LIST      map received bytes before the screen (the log keeps them as\n"
    "                       received); LIST is words separated by commas: crlf (CR as LF),\n"
    "                       crcrlf (CR as CR LF), igncr (drop CR), lfcr (LF as CR), lfcrlf\n"
    "                       (LF as CR LF), ignlf (drop LF), bsdel (BS as DEL), delbs (DEL as BS)\n"
    "      --omap LIST      map typed and pasted bytes (a sent file's too) as they go to the\n"
    "                       port, with the same words: --omap crcrlf makes Enter send CR LF,\n"
    "                       --omap bsdel makes Backspace send DEL\n"
    "      --echo           show what is sent (after --omap) as though received (through\n"
    "                       --imap); it is not logged\n"
    "      --hex            show received bytes as a hex dump, 16 to a row with the printable\n"
    "                       characters beside them; Page Mode, scroll-back, copy and the log\n"
    "                       work as always\n"
    "      --char-delay MS  wait at least MS milliseconds between two bytes of a paste or a\n"
    "                       sent file, for a far end that drops what comes faster than it\n"
    "                       echoes; typed keys are never delayed\n"
    "      --line-delay MS  wait MS milliseconds more after each line end of a paste or a\n"
    "                       sent file (LF, or CR not followed by LF)\n"
    "      --send FILE      send FILE's bytes once the port has opened, as a file dropped on\n"
    "                       the window is sent: as they are (no line end or character is\n"
    "                       changed as in a paste, only --omap maps them), paced by\n"
    "                       --char-delay and --line-delay, its progress in the title, F4\n"
    "                       stops it; a file over 64 MiB, a directory or one that cannot be\n"
    "                       read is refused with a box that says why\n"
    "      --vt             terminal emulation: colours, cursor moves and UTF-8 as xterm shows\n"
    "                       them, answers to the far end's queries, the keys xterm sends, and\n"
    "                       10 000 lines to page back through; the title says \"vt\"\n"
    "      --charset SET    with --vt: utf-8 (the default) or cp850, for a far end that\n"
    "                       speaks code page 850\n"
    "      --dtr on|off     hold DTR on or off once the port is open, whatever --flow and\n"
    "                       the settings say\n"
    "      --rts on|off     the same for RTS (with rtscts flow control the driver moves RTS)\n"
    "  -l, --list           list the serial devices present and exit: one line each, with\n"
    "                       the port name, the device, its /dev/serial/by-id link, the\n"
    "                       driver, the USB vendor:product and the product, separated by\n"
    "                       tabs, - for a field that is missing\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "The title bar tells the port, its settings and its state: closed, open, unplugged or\n"
    "reconnecting, e.g. \"Linkora \xe2\x80\x94 usb0 115200 8N1 \xe2\x80\x94 open\"; after a failed\n"
    "Open Port, not open, or open, settings refused (the device is held) until Close Port.\n"
    "While the port is open, the modem inputs CTS, DSR, DCD and RI that are on follow the\n"
    "state, where the device (or an RFC 2217 server) reports them; a file being sent shows\n"
    "how far it has gone.\n"
    "\n"
    "Exit status: 0 when the window is closed, and after --list, --help and --version;\n"
    "1 when the window cannot be opened, or what they print cannot be written; 2 for a bad\n"
    "option or value; 128 + the signal's number when SIGINT, SIGTERM or SIGHUP ended it, as\n"
    "closing the window does, the log whole.\n";

const char szTryHelp[] = "Try 'linkora --help' for more information.\n";

// What each option takes, for its error message.
const char szBaudTakes[] = "a bit rate in bits per second, a whole number above 0, e.g. 115200";
const char szFormatTakes[] =
    "data bits 5-8, parity N, O, E, M or S and stop bits 1, 1.5 or 2, e.g. 8N1";
const char szFlowTakes[] = "none, rtscts or xonxoff";
const char szLogTakes[] = "the name of the file to log to";
const char szCharsetTakes[] = "utf-8 or cp850";
const char szDelayTakes[] = "milliseconds, a whole number from 0 to 60000";
const char szSendTakes[] = "the name of the file to send";
const char szOnOffTakes[] = "on or off";
const char szMapTakes[] = "words separated by commas: crlf, crcrlf, igncr, lfcr, lfcrlf, ignlf, bsdel, delbs";

// Identifies an option apart from its spelling. A new one needs a row in aOpt and a case in Take;
// without the case, Take would fall out of its switch and accept the option without effect.
enum class Opt { Baud, Format, Flow, Open, List, Reconnect, Log, Timestamps, Help, Version,
                 IMap, OMap, Echo, Hex, CharDelay, LineDelay, Send, Vt, Charset, Dtr, Rts };

// pszTakes does two jobs: when set, it makes CmdParse demand a value, and its text completes the
// error messages, as in: --dtr takes on or off (not "x").
struct OptSpec {
  Opt opt;
  char chShort;        // 0: long form only
  const char* pszLong;
  const char* pszTakes;  // nullptr: a flag without a value
};
const OptSpec aOpt[] = {
    {Opt::Baud, 'b', "baud", szBaudTakes},     {Opt::Format, 'f', "format", szFormatTakes},
    {Opt::Flow, 0, "flow", szFlowTakes},       {Opt::Open, 'o', "open", nullptr},
    {Opt::List, 'l', "list", nullptr},         {Opt::Reconnect, 0, "reconnect", nullptr},
    {Opt::Log, 0, "log", szLogTakes},          {Opt::Timestamps, 0, "timestamps", nullptr},
    {Opt::Help, 'h', "help", nullptr},         {Opt::Version, 0, "version", nullptr},
    {Opt::IMap, 0, "imap", szMapTakes},        {Opt::OMap, 0, "omap", szMapTakes},
    {Opt::Echo, 0, "echo", nullptr},           {Opt::Hex, 0, "hex", nullptr},
    {Opt::CharDelay, 0, "char-delay", szDelayTakes}, {Opt::LineDelay, 0, "line-delay", szDelayTakes},
    {Opt::Vt, 0, "vt", nullptr},               {Opt::Charset, 0, "charset", szCharsetTakes},
    {Opt::Send, 0, "send", szSendTakes},       {Opt::Dtr, 0, "dtr", szOnOffTakes},
    {Opt::Rts, 0, "rts", szOnOffTakes},
};

// Rows without a short form hold 0 in chShort. No argument character equals that, because CmdParse
// scans only up to the terminating NUL.
const OptSpec* findShort(char ch) {
  for (const OptSpec& o : aOpt)
    if (o.chShort == ch) return &o;
  return nullptr;
}
// The whole name has to match: an abbreviation such as --time finds nothing and is reported as an
// unknown option.
const OptSpec* findLong(std::string_view name) {
  for (const OptSpec& o : aOpt)
    if (name == o.pszLong) return &o;
  return nullptr;
}

// One bad thing on the command line: the message, and the hint at --help. What the user gave is in
// the text, so it is quoted: a control sequence in it would act on the user's terminal.
int Bad(std::ostream& err, const std::string& text) {
  err << "linkora: " << Printable(text) << '\n' << szTryHelp;
  // The exit status for a bad option or value. Callers return it straight up, so the first error
  // ends the parse and is the one reported.
  return 2;
}
// Names the long form even when the short one was typed: -b 0 is answered with "--baud takes ...".
int BadValue(std::ostream& err, const OptSpec& o, std::string_view value) {
  return Bad(err, "--" + std::string(o.pszLong) + " takes " + o.pszTakes + " (not \"" + std::string(value) + "\")");
}

// A whole number of decimal digits that fits 32 bits.
bool ParseWhole(std::string_view s, ULONG* pul) {
  // 4294967295 has ten digits, so nothing longer can be needed and the sum below cannot overflow
  // 64 bits. Leading zeros count too: 00000000001 is refused.
  if (s.empty() || s.size() > 10) return false;
  unsigned long long ull = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    ull = ull * 10 + static_cast<unsigned>(c - '0');
  }
  // Ten digits can still exceed 32 bits: 4294967296 gets this far and is refused. *pul is written
  // only after this test.
  if (ull > 0xFFFFFFFFull) return false;
  *pul = static_cast<ULONG>(ull);
  return true;
}

// ParseWhole has already stored the 0 that the second test rejects, so *pul may change even on
// false. Take passes a local and copies it only on success.
bool ParseBaud(std::string_view s, ULONG* pul) { return ParseWhole(s, pul) && *pul != 0; }

// "8N1": data bits, parity letter, stop bits, under the Settings dialog's combination rule.
// nullptr when good; "" when it is no format at all; else the rule it breaks.
const char* ParseFormat(std::string_view s, CmdOptions* pOpts) {
  // The length test also guards s[1] and substr(2) below. An empty reason makes Take print the
  // general hint, as for 9N1; a non-empty one names the broken rule, as for 8N1.5.
  if (s.size() < 3 || s[0] < '5' || s[0] > '8') return "";
  const int iParity = os::serial::parityOfLetter(s[1]);
  const int iStop = os::serial::stopBitsOf(s.substr(2));
  if (iParity < 0 || iStop < 0) return "";
  // The stop code is 20 plus the index from stopBitsOf; the rules below read 21 as 1.5 stop bits
  // and 22 as 2. So 5N1.5 passes with data 5 and stop 21, while 5N2 gives 22 and breaks the second
  // rule.
  const BYTE bStop = static_cast<BYTE>(20 + iStop);
  const BYTE bData = static_cast<BYTE>(s[0] - '0');
  if (bStop == 21 && bData != 5) return "1.5 stop bits require 5 data bits";
  if (bStop == 22 && bData == 5) return "2 stop bits require 6, 7, or 8 data bits";
  // The three fields are stored together once every check has passed, so a refused format leaves
  // pOpts as it was.
  pOpts->data = bData;
  pOpts->parity = static_cast<BYTE>(iParity);
  pOpts->stop = bStop;
  return nullptr;
}

bool ParseFlow(std::string_view s, CmdOptions* pOpts) {
  const os::serial::FlowName* pName = os::serial::flowOfOption(s);
  if (pName == nullptr) return false;
  pOpts->flow = pName->flow;
  return true;
}

// A port name's form with a number past 9 (usb10, COM12): the names stop at 9, and the device is
// named by its path. The device layer tells the prefixes: it maps PREFIX1 to a device of its own.
bool IsLongAlias(const std::string& port) {
  // Puts 1 in place of the number to test the prefix alone: usb10 becomes usb1, which the device
  // layer maps to a path, so the two differ. A prefix it does not know comes back unchanged and
  // the answer is false.
  const std::string first = port.substr(0, 3) + "1";
  return port.find_first_not_of("0123456789", 3) == std::string::npos &&
         os::serial::devicePath(first.c_str()) != first;
}

// PORT to its port name: a short name stays as it is (the device layer maps it or opens it as a
// path from the current directory); a path or a longer name is followed through its links to a
// device, whose port name it is.
int ResolvePort(const std::string& port, CmdOptions* pOpts, std::ostream& err) {
  if (port.empty()) return Bad(err, "PORT is empty: give a port name such as usb0, or a device path");
  if (port.find_first_of(" \t\n") != std::string::npos)
    return Bad(err, "PORT \"" + port + "\": a port name holds no white space");
  if (HasControl(port)) return Bad(err, "PORT \"" + port + "\": a port name holds no control characters");
  // Has to come before the test for a slash, which a network address contains too; otherwise it
  // would be looked up as a file.
  if (os::serial::isNetPath(port)) {
    os::serial::NetAddress address;
    if (!os::serial::parseNetPath(port, &address))
      return Bad(err, "PORT \"" + port + "\": a network port is tcp://HOST:PORT or rfc2217://HOST:PORT, HOST a name, "
                 "an IPv4 address or [IPv6], PORT 1-65535");
    pOpts->device = port;  // opened for this run, as a device with no port name is
    return CMD_GO_ON;
  }
  const bool fPath = port.find('/') != std::string::npos;
  // No lookup is made here: a name of up to 4 characters is accepted even when no such device is
  // present.
  if (!fPath && port.size() <= 4) {
    pOpts->portName = port;
    return CMD_GO_ON;
  }
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link still counts as there. A link in
  // the current directory that happens to be called usb10 is therefore followed instead of being
  // refused as a too-long port name. The error_code overload keeps a failed lookup from throwing.
  const bool fThere = fs::exists(fs::symlink_status(port, ec));
  if (!fPath && !fThere && IsLongAlias(port))
    return Bad(err, "PORT \"" + port + "\": a port name has at most 4 characters; give a device whose number "
               "has two digits by its path: linkora /dev/ttyUSB10");
  // From here the target of the links decides, not the spelling: a by-id link to /dev/ttyUSB3
  // gives usb3. An empty port name means the device has none, and the cases below choose between
  // waiting for it, a short link's own name and the path.
  const std::string device = os::serial::followLinks(port);
  pOpts->portName = os::serial::portName(device);
  if (!pOpts->portName.empty()) return CMD_GO_ON;
  if (!fs::exists(device, ec)) {
    if (!pOpts->fReconnect) return Bad(err, "PORT \"" + port + "\": no such device");
    pOpts->device = port;  // --reconnect waits for it, as for a device unplugged
    return CMD_GO_ON;
  }
  // a short link in the current directory written as a path ("./line") is named by itself, unless
  // its name is one the device layer maps to a device of its own (com1 is /dev/ttyS0)
  const std::string bare = fs::path(port).lexically_normal().string();
  // "./line" normalizes to "line", 4 characters without a slash that devicePath leaves alone, so
  // it is kept as a port name. "./com1" normalizes to "com1", which devicePath maps elsewhere;
  // taking that name would open another device, so it falls through to the path as typed.
  if (bare.size() <= 4 && bare.find('/') == std::string::npos && os::serial::devicePath(bare.c_str()) == bare) {
    pOpts->portName = bare;
    return CMD_GO_ON;
  }
  // a device with no port name opens by its path, for this run
  pOpts->device = port;
  return CMD_GO_ON;
}

// One option with its value (nullptr for a flag).
int Take(const OptSpec& o, const char* pszValue, CmdOptions* pOpts, std::ostream& out, std::ostream& err) {
  // A string_view must not be built from a null pointer, so a flag gets an empty value here.
  const std::string_view value = pszValue ? pszValue : "";
  switch (o.opt) {
    case Opt::Baud: {
      ULONG ul = 0;
      if (!ParseBaud(value, &ul)) return BadValue(err, o, value);
      pOpts->baud = ul;
      return CMD_GO_ON;
    }
    case Opt::Format: {
      const char* pszWhy = ParseFormat(value, pOpts);
      if (pszWhy == nullptr) return CMD_GO_ON;
      if (*pszWhy == '\0') return BadValue(err, o, value);
      return Bad(err, "--format " + std::string(value) + ": " + pszWhy);
    }
    case Opt::Flow:
      return ParseFlow(value, pOpts) ? CMD_GO_ON : BadValue(err, o, value);
    case Opt::Log:
      if (value.empty()) return BadValue(err, o, value);
      pOpts->log = value;
      return CMD_GO_ON;
    case Opt::IMap:
    case Opt::OMap: {
      std::string strBad;
      unsigned fl = 0;
      // The set is built in a local and assigned whole, so a second --imap replaces the first list
      // instead of adding to it. An empty list is accepted and clears the map.
      if (!MapParse(value, &fl, &strBad))
        return Bad(err, "--" + std::string(o.pszLong) + ": \"" + strBad + "\" is no map; it takes " + o.pszTakes);
      (o.opt == Opt::IMap ? pOpts->flIMap : pOpts->flOMap) = fl;
      return CMD_GO_ON;
    }
    case Opt::CharDelay:
    case Opt::LineDelay: {
      ULONG ul = 0;
      // The upper limit also keeps the cast to int below in range.
      if (!ParseWhole(value, &ul) || ul > 60000) return BadValue(err, o, value);
      (o.opt == Opt::CharDelay ? pOpts->msCharDelay : pOpts->msLineDelay) = static_cast<int>(ul);
      return CMD_GO_ON;
    }
    case Opt::Dtr:
    case Opt::Rts:
      // Checked first because the assignment below reads anything but "on" as 0, so a typing error
      // would otherwise switch the line off.
      if (value != "on" && value != "off") return BadValue(err, o, value);
      (o.opt == Opt::Dtr ? pOpts->iDtr : pOpts->iRts) = value == "on" ? 1 : 0;
      return CMD_GO_ON;
    case Opt::Send:
      if (value.empty()) return BadValue(err, o, value);
      pOpts->send = value;
      return CMD_GO_ON;
    case Opt::Echo: pOpts->fEcho = TRUE; return CMD_GO_ON;
    case Opt::Hex: pOpts->fHex = TRUE; return CMD_GO_ON;
    case Opt::Open: pOpts->fOpen = TRUE; return CMD_GO_ON;
    case Opt::List: pOpts->fList = TRUE; return CMD_GO_ON;
    case Opt::Reconnect: pOpts->fReconnect = TRUE; return CMD_GO_ON;
    case Opt::Timestamps: pOpts->fTimestamps = TRUE; return CMD_GO_ON;
    case Opt::Vt: pOpts->fVt = TRUE; return CMD_GO_ON;
    case Opt::Charset:
      if (value != "utf-8" && value != "cp850") return BadValue(err, o, value);
      pOpts->fCp850 = value == "cp850";
      return CMD_GO_ON;
    // 0 is not CMD_GO_ON, so the parse stops here: arguments after --help are not examined, while
    // a bad one before it has already been reported.
    case Opt::Help: out << szUsage; return 0;
    case Opt::Version: out << "linkora " LINKORA_VERSION "\n"; return 0;
  }
  return CMD_GO_ON;
}

}  // namespace

// Returns CMD_GO_ON with the options complete, 0 after --help or --version, or 2 after an error,
// when *pOpts may hold what came before the bad argument. When an option is repeated, its last
// value stands. Rules that join two options are checked after the loop, so the order on the
// command line does not matter to them.
int CmdParse(int argc, const char* const* argv, CmdOptions* pOpts, std::ostream& out, std::ostream& err) {
  *pOpts = CmdOptions{};
  bool fOptions = true;  // until "--"
  bool fPort = false;
  bool fCharset = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    int rc = CMD_GO_ON;
    // From here on a leading dash has no meaning, so a PORT that begins with one can be given: in
    // "-- -x" the port is -x.
    if (fOptions && arg == "--") {
      fOptions = false;
    } else if (fOptions && arg.starts_with("--")) {
      const size_t eq = arg.find('=');
      // In --baud=9600 the = is at index 6, so the name is the 4 characters from index 2.
      const std::string_view name = arg.substr(2, eq == std::string_view::npos ? std::string_view::npos : eq - 2);
      const OptSpec* o = findLong(name);
      if (o == nullptr) return Bad(err, "unknown option --" + std::string(name));
      // --log= gives a pointer to an empty string, not a null one, so it counts as a value given:
      // Take then refuses it as empty, and --open= is refused because a flag takes none.
      const char* pszValue = eq == std::string_view::npos ? nullptr : argv[i] + eq + 1;
      if (o->pszTakes == nullptr && pszValue) return Bad(err, "--" + std::string(name) + " takes no value");
      if (o->pszTakes && pszValue == nullptr) {
        if (i + 1 >= argc) return Bad(err, "--" + std::string(name) + " needs a value: " + o->pszTakes);
        // The next word is taken as it stands, even with a leading dash: --log --hex logs to a
        // file named --hex. Moving i on keeps the loop from reading that word again as an option.
        pszValue = argv[++i];
      }
      // Kept apart from pOpts because fCp850 is false both without --charset and with --charset
      // utf-8, and the check after the loop has to tell these two apart.
      fCharset = fCharset || o->opt == Opt::Charset;
      rc = Take(*o, pszValue, pOpts, out, err);
    } else if (fOptions && arg.size() > 1 && arg[0] == '-') {
      // short options, bundled as -ol; one that takes a value takes the rest of the word or the next
      for (size_t k = 1; k < arg.size() && rc == CMD_GO_ON; ++k) {
        const OptSpec* o = findShort(arg[k]);
        if (o == nullptr) return Bad(err, "unknown option -" + std::string(1, arg[k]));
        const char* pszValue = nullptr;
        if (o->pszTakes) {
          // In -ob9600 the b is at k = 2 and the value starts at index 3. In "-ob 9600" nothing
          // follows the b, so the next word is taken; arg still views the word it was made from
          // after i moves on.
          if (k + 1 < arg.size()) pszValue = argv[i] + k + 1;
          else if (i + 1 < argc) pszValue = argv[++i];
          else return Bad(err, "--" + std::string(o->pszLong) + " needs a value: " + o->pszTakes);
          // Ends the bundle, since the rest of the word was the value and must not be read as more
          // option letters.
          k = arg.size();
        }
        rc = Take(*o, pszValue, pOpts, out, err);
      }
    } else if (fPort) {
      return Bad(err, "one PORT only (\"" + pOpts->port + "\" and \"" + std::string(arg) + "\" were given)");
    } else {
      // A lone "-" arrives here as well, because the short-option branch needs at least two
      // characters.
      fPort = true;
      pOpts->port = arg;
    }
    if (rc != CMD_GO_ON) return rc;
  }
  if (pOpts->fTimestamps && pOpts->log.empty()) return Bad(err, "--timestamps stamps the log's lines: give --log FILE too");
  if (fCharset && !pOpts->fVt) return Bad(err, "--charset is the terminal emulation's: give --vt too");
  if (pOpts->fVt && pOpts->fHex) return Bad(err, "--vt and --hex are two ways to show what arrives: give one");
  // Runs after the loop because ResolvePort reads fReconnect: in "/dev/ttyUSB3 --reconnect" the
  // option comes after the port, yet a missing device must be waited for instead of refused.
  return fPort ? ResolvePort(pOpts->port, pOpts, err) : CMD_GO_ON;
}

// The run ends with what it printed (help, version, the list): status 1 when that did not reach stdout.
static int Printed() {
  // Output may sit in a buffer until now, so a full disk can show up only at the flush. ferror
  // adds a write to stdout that failed earlier, which a later good flush would not report.
  const bool fWritten = std::cout.flush() && std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (fWritten) return 0;
  // errno may be 0 although a stream has failed; EIO then keeps the message from reading as
  // success.
  std::cerr << "linkora: cannot write the output: " << std::strerror(errno != 0 ? errno : EIO) << '\n';
  return 1;
}

// CMD_GO_ON means the caller should carry on with the run; any other value is the exit status. The
// log file is checked here so that a bad name is reported on the terminal with status 2. With
// --list nothing is logged, so that check is skipped.
int CmdStart(int argc, const char* const* argv, CmdOptions* pOpts) {
  const int rc = CmdParse(argc, argv, pOpts, std::cout, std::cerr);
  if (rc == 0) return Printed();
  if (rc == CMD_GO_ON && !pOpts->fList && !pOpts->log.empty()) {
    const std::string why = LogCheck(pOpts->log);
    if (!why.empty()) {
      std::cerr << "linkora: --log " << Printable(pOpts->log) << ": " << why << '\n';
      return 2;
    }
  }
  if (rc != CMD_GO_ON || !pOpts->fList) return rc;
  PortList("/sys", "/dev", std::cout);
  return Printed();
}

// Gives the empty string when the device behind the links has no port name.
std::string CmdPortNameOf(const std::string& path) { return os::serial::portName(os::serial::followLinks(path)); }

void CmdApply(const CmdOptions& opts, _COM* pcom) {
  // Has to run before szPort is changed below, because it is given the name pcom held on entry.
  // The device is passed even when empty, as it is when PORT was a plain port name or absent.
  RunPortSet(opts.device, pcom->szPort);
  if (!opts.device.empty()) pcom->szPort[0] = '\0';  // the empty name opens the run's device
  // ResolvePort leaves at most one of device and portName set, so this does not undo the clearing
  // above. With neither set, pcom keeps its own port.
  if (!opts.portName.empty()) {
    std::strncpy(pcom->szPort, opts.portName.c_str(), sizeof pcom->szPort - 1);
    // strncpy writes no terminator when the name fills the space it is given, so the last byte is
    // set by hand.
    pcom->szPort[sizeof pcom->szPort - 1] = '\0';
  }
  // An option that was not given holds no value, and the setting already in pcom stays.
  if (opts.baud) pcom->usBaud = *opts.baud;
  if (opts.data) pcom->bData = *opts.data;
  if (opts.parity) pcom->bParity = *opts.parity;
  if (opts.stop) pcom->bStop = *opts.stop;
  if (opts.flow) {
    // Both flags are written whichever flow was named, so --flow none clears them both and
    // switching to xonxoff turns hardware flow control off.
    pcom->fHardware = *opts.flow == os::serial::Flow::RtsCts;
    pcom->fSoftware = *opts.flow == os::serial::Flow::XonXoff;
  }
}
