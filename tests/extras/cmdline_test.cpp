// The command line as a table: every option with good and bad values, PORT by name, path and link,
// and the exit status each gives; then what the options put over the settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "extras/cmdline.h"
#include "extras/runport.h"
#include "os/serial/serialdev.h"
#include "tests/support/scratchdir.h"

namespace {

// The record, in a line: only what was given shows.
std::string Describe(const CmdOptions& o) {
  // The flow value is the index here, so the strings must stand in the order of the enum's values:
  // 0 prints none, 1 rtscts, 2 xonxoff. A value put in the middle of the enum needs its string in
  // the same place.
  static const char* const aszFlow[] = {"none", "rtscts", "xonxoff"};
  std::ostringstream ss;
  // The name is printed even when it is empty, so a device without a port name shows as
  // "port=/dev/null name= device=/dev/null", and a row can tell it from a port that got one.
  if (!o.port.empty()) ss << " port=" << o.port << " name=" << o.portName;
  if (!o.device.empty()) ss << " device=" << o.device;
  // Tests whether a rate was given, not its size; the number itself is behind the star.
  if (o.baud) ss << " baud=" << *o.baud;
  // Only the data bits are tested, so the parser must set data, parity and stop together or the
  // other two are read while unset. Parity indexes "NOEMS", 0 to 4; stop is 20 for 1, 21 for 1.5,
  // and anything else prints as 2. Thus 7, 2, 20 gives "7E1". int() keeps a byte-sized count from
  // printing as a character.
  if (o.data) ss << " format=" << int(*o.data) << "NOEMS"[*o.parity] << (*o.stop == 20 ? "1" : *o.stop == 21 ? "1.5" : "2");
  if (o.flow) ss << " flow=" << aszFlow[static_cast<int>(*o.flow)];
  if (o.fOpen) ss << " open";
  if (o.fList) ss << " list";
  if (o.fReconnect) ss << " reconnect";
  if (!o.log.empty()) ss << " log=" << o.log;
  if (o.fTimestamps) ss << " timestamps";
  // The words are bits, in the order the IMapEveryWord row gives them: crlf is 1, crcrlf 2, and so
  // on to delbs, 80 in hex. So crcrlf with bsdel is 2 + 40 = 42. The stream stays in hex until
  // told otherwise, and without std::dec a later delay of 250 would print as fa.
  if (o.flIMap) ss << " imap=" << std::hex << o.flIMap << std::dec;
  if (o.flOMap) ss << " omap=" << std::hex << o.flOMap << std::dec;
  if (o.fEcho) ss << " echo";
  if (o.fHex) ss << " hex";
  // A delay of 0 looks the same as none given, which is why the DelayZeroIsNone row expects an
  // empty record.
  if (o.msCharDelay) ss << " char-delay=" << o.msCharDelay;
  if (o.msLineDelay) ss << " line-delay=" << o.msLineDelay;
  if (!o.send.empty()) ss << " send=" << o.send;
  if (o.fVt) ss << " vt";
  if (o.fCp850) ss << " cp850";
  // Three states: negative is not given, 0 off, 1 on. The test is for >= 0 because "off" is a
  // request too and must show as "dtr=0".
  if (o.iDtr >= 0) ss << " dtr=" << o.iDtr;
  if (o.iRts >= 0) ss << " rts=" << o.iRts;
  // Each piece brings its own leading space, and the first one is cut off here. The empty record
  // is handled apart because substr(1) on an empty string throws.
  return ss.str().empty() ? "" : ss.str().substr(1);
}

// One command line and its outcome. The args leave out the program's name, which the test puts in
// front. The name becomes part of the test's name, so it must be unique and hold only letters and
// digits.
struct ParseCase {
  const char* name;
  std::vector<const char*> args;
  int rc;
  const char* expect;  // CMD_GO_ON: the record described; 0: in stdout; 2: in stderr, after "linkora: "
};
// GoogleTest finds this by the argument's type and prints the case by name; without it a failure
// would show the struct's raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// A record is compared whole, while output and error texts need only begin with what the row
// gives, so a row may stop once its message is unmistakable. Rows with by-id/, hoplink, mylink,
// nullink, ./nul and ./com1 depend on the links made in SetUpTestSuite. In BadValueQuoted the
// literal is split after \x9b because a hex escape takes in every hex digit that follows, the 6
// included.
const ParseCase aParse[] = {
    {"NoArguments", {}, CMD_GO_ON, ""},
    {"PortName", {"usb0"}, CMD_GO_ON, "port=usb0 name=usb0"},
    {"ShortNameIsKeptAsGiven", {"pty0"}, CMD_GO_ON, "port=pty0 name=pty0"},
    {"DevicePathToName", {"/dev/ttyUSB3"}, CMD_GO_ON, "port=/dev/ttyUSB3 name=usb3"},
    {"LastLegacyPort", {"/dev/ttyS8"}, CMD_GO_ON, "port=/dev/ttyS8 name=com9"},
    {"AcmPath", {"/dev/ttyACM0"}, CMD_GO_ON, "port=/dev/ttyACM0 name=acm0"},
    {"ByIdLinkToItsDevice", {"by-id/usb-FTDI_A50285BI-if00-port0"}, CMD_GO_ON,
     "port=by-id/usb-FTDI_A50285BI-if00-port0 name=usb3"},
    {"LinkToALink", {"hoplink"}, CMD_GO_ON, "port=hoplink name=usb3"},
    {"RelativeLink", {"by-id/board"}, CMD_GO_ON, "port=by-id/board name=acm2"},
    {"LongNameOfALink", {"mylink"}, CMD_GO_ON, "port=mylink name=acm2"},
    {"ShortLinkHereAsAPath", {"./nul"}, CMD_GO_ON, "port=./nul name=nul"},
    {"AliasLinkHereAsAPath", {"./com1"}, CMD_GO_ON, "port=./com1 name= device=./com1"},
    {"AfterDoubleDash", {"--", "-odd"}, CMD_GO_ON, "port=-odd name=-odd"},
    // a device with no port name opens by the path given, for the run
    {"DeviceWithoutName", {"/dev/null"}, CMD_GO_ON, "port=/dev/null name= device=/dev/null"},
    {"LinkToDeviceWithoutName", {"nullink"}, CMD_GO_ON, "port=nullink name= device=nullink"},
    {"TwoDigitDevicePath", {"by-id/ch341"}, CMD_GO_ON, "port=by-id/ch341 name= device=by-id/ch341"},
    {"TwoDigitAlias", {"usb10"}, 2, "PORT \"usb10\": a port name has at most 4 characters"},
    {"TwoDigitLegacyAliasUpperCase", {"COM12"}, 2, "PORT \"COM12\": a port name has at most 4 characters"},
    // a longer name that is neither a port name's form nor there: no device of that name
    {"NoSuchName", {"nothere"}, 2, "PORT \"nothere\": no such device"},
    {"NoSuchNameWithDigits", {"tty10"}, 2, "PORT \"tty10\": no such device"},
    {"NoSuchNameAwaited", {"--reconnect", "nothere"}, CMD_GO_ON, "port=nothere name= device=nothere reconnect"},
    {"NoSuchPath", {"by-id/nothing"}, 2, "PORT \"by-id/nothing\": no such device"},
    // --reconnect waits for a device not there yet, given before or after it
    {"NoSuchPathAwaited", {"by-id/nothing", "--reconnect"}, CMD_GO_ON, "port=by-id/nothing name= device=by-id/nothing reconnect"},
    {"NoSuchDeviceAwaited", {"--reconnect", "/dev/ttyUSB10"}, CMD_GO_ON, "port=/dev/ttyUSB10 name= device=/dev/ttyUSB10 reconnect"},
    {"PortWithSpace", {"a b"}, 2, "PORT \"a b\": a port name holds no white space"},
    {"EmptyPort", {""}, 2, "PORT is empty"},
    // what the user gave comes back quoted: raw, it would retitle or clear the user's terminal
    {"PortWithEscape", {"\x1b]0;pwn\a"}, 2, "PORT \"\\e]0;pwn\\x07\": a port name holds no control characters"},
    {"PortWithCr", {"co\r1"}, 2, "PORT \"co\\r1\": a port name holds no control characters"},
    {"PortWithDel", {"usb\x7f"}, 2, "PORT \"usb\\x7F\": a port name holds no control characters"},
    {"PathWithControl", {"/dev/tty\x1b[2J"}, 2, "PORT \"/dev/tty\\e[2J\": a port name holds no control characters"},
    {"UnknownOptionQuoted", {"--\x1b[2J"}, 2, "unknown option --\\e[2J\n"},
    {"BadValueQuoted", {"--baud", "9\x9b" "6"}, 2, "--baud takes a bit rate in bits per second, a whole number above 0, e.g. 115200 (not \"9\\x9B6\")"},
    {"RawNetworkPort", {"tcp://192.168.1.5:4001"}, CMD_GO_ON, "port=tcp://192.168.1.5:4001 name= device=tcp://192.168.1.5:4001"},
    {"Rfc2217PortByName", {"rfc2217://lab-rack:2217"}, CMD_GO_ON, "port=rfc2217://lab-rack:2217 name= device=rfc2217://lab-rack:2217"},
    {"NetworkPortIPv6", {"rfc2217://[fe80::1]:2217"}, CMD_GO_ON, "port=rfc2217://[fe80::1]:2217 name= device=rfc2217://[fe80::1]:2217"},
    {"NetworkPortWithoutItsPort", {"tcp://lab-rack"}, 2, "PORT \"tcp://lab-rack\": a network port is tcp://HOST:PORT"},
    {"NetworkPortIPv6WithoutBrackets", {"tcp://fe80::1:2217"}, 2, "PORT \"tcp://fe80::1:2217\": a network port is"},
    {"NetworkPortNumberTooLarge", {"rfc2217://lab-rack:65536"}, 2, "PORT \"rfc2217://lab-rack:65536\": a network port is"},
    {"TwoPorts", {"usb0", "usb1"}, 2, "one PORT only"},

    {"BaudShort", {"-b", "115200"}, CMD_GO_ON, "baud=115200"},
    {"BaudShortJoined", {"-b57600"}, CMD_GO_ON, "baud=57600"},
    {"BaudLong", {"--baud", "4000000"}, CMD_GO_ON, "baud=4000000"},
    {"BaudLongEquals", {"--baud=300"}, CMD_GO_ON, "baud=300"},
    {"BaudLargest", {"--baud=4294967295"}, CMD_GO_ON, "baud=4294967295"},
    {"BaudZero", {"-b", "0"}, 2, "--baud takes a bit rate"},
    {"BaudNotANumber", {"--baud", "96k"}, 2, "--baud takes a bit rate in bits per second, a whole number above 0, e.g. 115200 (not \"96k\")"},
    {"BaudNegative", {"--baud", "-5"}, 2, "--baud takes a bit rate"},
    {"BaudTooWide", {"--baud", "4294967296"}, 2, "--baud takes a bit rate"},
    {"BaudEmpty", {"--baud="}, 2, "--baud takes a bit rate"},
    {"BaudMissing", {"-b"}, 2, "--baud needs a value: a bit rate"},

    {"Format8N1", {"-f", "8N1"}, CMD_GO_ON, "format=8N1"},
    {"FormatLowerCase", {"--format", "7e1"}, CMD_GO_ON, "format=7E1"},
    {"FormatOneAndAHalf", {"--format=5O1.5"}, CMD_GO_ON, "format=5O1.5"},
    {"FormatTwoStop", {"-f6M2"}, CMD_GO_ON, "format=6M2"},
    {"FormatSpace", {"-f", "8S1"}, CMD_GO_ON, "format=8S1"},
    {"FormatNineBits", {"-f", "9N1"}, 2, "--format takes data bits 5-8, parity N, O, E, M or S and stop bits 1, 1.5 or 2, e.g. 8N1 (not \"9N1\")"},
    {"FormatBadParity", {"-f", "8X1"}, 2, "--format takes data bits"},
    {"FormatBadStop", {"-f", "8N3"}, 2, "--format takes data bits"},
    {"FormatNoStop", {"-f", "8N"}, 2, "--format takes data bits"},
    {"FormatTrailing", {"-f", "8N1x"}, 2, "--format takes data bits"},
    {"FormatOneAndAHalfNeedsFive", {"-f", "8N1.5"}, 2, "--format 8N1.5: 1.5 stop bits require 5 data bits"},
    {"FormatTwoNotWithFive", {"-f", "5N2"}, 2, "--format 5N2: 2 stop bits require 6, 7, or 8 data bits"},

    {"FlowNone", {"--flow", "none"}, CMD_GO_ON, "flow=none"},
    {"FlowRtsCts", {"--flow=rtscts"}, CMD_GO_ON, "flow=rtscts"},
    {"FlowXonXoff", {"--flow", "xonxoff"}, CMD_GO_ON, "flow=xonxoff"},
    {"FlowUnknown", {"--flow", "hardware"}, 2, "--flow takes none, rtscts or xonxoff (not \"hardware\")"},

    {"Open", {"-o"}, CMD_GO_ON, "open"},
    {"OpenLong", {"--open"}, CMD_GO_ON, "open"},
    {"List", {"--list"}, CMD_GO_ON, "list"},
    {"ShortFlagsBundled", {"-ol"}, CMD_GO_ON, "open list"},
    {"BundleEndsInAValue", {"-ob", "9600"}, CMD_GO_ON, "baud=9600 open"},
    {"Reconnect", {"--reconnect"}, CMD_GO_ON, "reconnect"},
    {"Log", {"--log", "line.log"}, CMD_GO_ON, "log=line.log"},
    {"LogEquals", {"--log=line.log", "--timestamps"}, CMD_GO_ON, "log=line.log timestamps"},
    {"LogMissing", {"--log"}, 2, "--log needs a value: the name of the file to log to"},
    {"TimestampsWithoutLog", {"--timestamps"}, 2, "--timestamps stamps the log's lines: give --log FILE too"},

    {"IMapOneWord", {"--imap", "crlf"}, CMD_GO_ON, "imap=1"},
    {"IMapEveryWord", {"--imap=crlf,crcrlf,igncr,lfcr,lfcrlf,ignlf,bsdel,delbs"}, CMD_GO_ON, "imap=ff"},
    {"OMapTwoWords", {"--omap", "crcrlf,bsdel"}, CMD_GO_ON, "omap=42"},
    {"MapsBothWays", {"--imap", "lfcrlf", "--omap", "delbs"}, CMD_GO_ON, "imap=10 omap=80"},
    {"IMapUnknownWord", {"--imap", "crlf,cr"}, 2, "--imap: \"cr\" is no map; it takes words separated by commas: crlf, crcrlf"},
    {"OMapEmptyWord", {"--omap", "crlf,"}, 2, "--omap: \"\" is no map"},
    {"OMapUpperCase", {"--omap", "CRLF"}, 2, "--omap: \"CRLF\" is no map"},
    {"IMapMissing", {"--imap"}, 2, "--imap needs a value: words separated by commas"},
    {"EchoAndHex", {"--echo", "--hex"}, CMD_GO_ON, "echo hex"},
    {"EchoTakesNoValue", {"--echo=on"}, 2, "--echo takes no value"},

    {"CharDelay", {"--char-delay", "5"}, CMD_GO_ON, "char-delay=5"},
    {"LineDelayEquals", {"--line-delay=250", "--char-delay=1"}, CMD_GO_ON, "char-delay=1 line-delay=250"},
    {"DelayZeroIsNone", {"--char-delay", "0"}, CMD_GO_ON, ""},
    {"DelayLargest", {"--line-delay", "60000"}, CMD_GO_ON, "line-delay=60000"},
    {"DelayTooLong", {"--line-delay", "60001"}, 2, "--line-delay takes milliseconds, a whole number from 0 to 60000 (not \"60001\")"},
    {"DelayNotANumber", {"--char-delay", "2ms"}, 2, "--char-delay takes milliseconds"},
    {"DelayNegative", {"--char-delay=-1"}, 2, "--char-delay takes milliseconds"},
    {"DelayMissing", {"--char-delay"}, 2, "--char-delay needs a value: milliseconds"},
    {"Send", {"--send", "boot.scr"}, CMD_GO_ON, "send=boot.scr"},
    {"SendEquals", {"--send=fw.bin", "--char-delay=2"}, CMD_GO_ON, "char-delay=2 send=fw.bin"},
    {"SendEmpty", {"--send="}, 2, "--send takes the name of the file to send"},
    {"SendMissing", {"--send"}, 2, "--send needs a value: the name of the file to send"},
    {"Vt", {"--vt"}, CMD_GO_ON, "vt"},
    {"VtCp850", {"--vt", "--charset", "cp850"}, CMD_GO_ON, "vt cp850"},
    {"VtUtf8", {"--charset=utf-8", "--vt"}, CMD_GO_ON, "vt"},
    {"CharsetBad", {"--vt", "--charset", "latin1"}, 2, "--charset takes utf-8 or cp850 (not \"latin1\")"},
    {"CharsetWithoutVt", {"--charset", "cp850"}, 2, "--charset is the terminal emulation's: give --vt too"},
    {"VtAndHex", {"--vt", "--hex"}, 2, "--vt and --hex are two ways to show what arrives: give one"},
    {"DtrOff", {"--dtr", "off"}, CMD_GO_ON, "dtr=0"},
    {"DtrOnRtsOff", {"--dtr=on", "--rts", "off"}, CMD_GO_ON, "dtr=1 rts=0"},
    {"RtsOn", {"--rts", "on"}, CMD_GO_ON, "rts=1"},
    {"DtrNotAWord", {"--dtr", "1"}, 2, "--dtr takes on or off (not \"1\")"},
    {"RtsUpperCase", {"--rts=ON"}, 2, "--rts takes on or off (not \"ON\")"},
    {"RtsMissing", {"--rts"}, 2, "--rts needs a value: on or off"},
    {"FlagWithValue", {"--open=yes"}, 2, "--open takes no value"},
    {"UnknownLong", {"--speed", "9600"}, 2, "unknown option --speed"},
    {"UnknownShort", {"-x"}, 2, "unknown option -x"},
    {"Everything", {"-o", "--reconnect", "-b", "115200", "-f", "8N1", "--flow", "rtscts", "--log", "l", "--timestamps",
                    "/dev/ttyUSB0"},
     CMD_GO_ON, "port=/dev/ttyUSB0 name=usb0 baud=115200 format=8N1 flow=rtscts open reconnect log=l timestamps"},

    {"Help", {"-h"}, 0, "Usage: linkora [OPTION]... [PORT]\n"},
    {"HelpLong", {"--help", "--baud", "x"}, 0, "Usage: linkora [OPTION]... [PORT]\n"},
    {"Version", {"--version"}, 0, "linkora " LINKORA_VERSION "\n"},
    {"BadValueBeforeHelp", {"--baud", "x", "--help"}, 2, "--baud takes"},
};

// The links are made once for the whole table, not for each case, so a case must leave them as it
// found them.
class ParseTest : public ::testing::TestWithParam<ParseCase> {
 protected:
  // The links PORT may name, in a scratch folder: none of them is opened.
  static void SetUpTestSuite() {
    // This has to come first: the links below have relative names and land in the current folder,
    // which is also where the parser looks for them.
    dir_ = new support::ScratchDir;
    namespace fs = std::filesystem;
    fs::create_directory("by-id");
    // A link can be made to a target that does not exist, so the machine needs no such adapter;
    // the expected usb3 comes from the path the link holds.
    fs::create_symlink("/dev/ttyUSB3", "by-id/usb-FTDI_A50285BI-if00-port0");
    // Two steps to the device: hoplink leads to the by-id link, and that one to /dev/ttyUSB3.
    // Stopping after the first step would not give usb3.
    fs::create_symlink("by-id/usb-FTDI_A50285BI-if00-port0", "hoplink");
    fs::create_symlink("/dev/ttyACM2", "mylink");
    // A relative target counts from the folder the link is in, not from the current one:
    // by-id/../mylink is mylink, which leads to /dev/ttyACM2, hence acm2.
    fs::create_symlink("../mylink", "by-id/board");
    // /dev/null is a device that is there but has no port name, so the parser must fall back on
    // the path as given.
    fs::create_symlink("/dev/null", "nullink");
    fs::create_symlink("/dev/null", "by-id/ch341");  // as though to ttyUSB10, which no test opens
    // Same target as nullink, but a name short enough for a port name: ./nul gives the name nul,
    // where nullink gives an empty name and a device.
    fs::create_symlink("/dev/null", "nul");
    fs::create_symlink("/dev/null", "com1");  // a link the alias com1 would never reach
  }
  static void TearDownTestSuite() { delete dir_; }
  // Static because the suite's set-up and tear-down run without a fixture object; it lives from
  // before the first case until after the last.
  static support::ScratchDir* dir_;
};
support::ScratchDir* ParseTest::dir_;

// Runs one row through the parser with streams of its own, then checks the stream the status calls
// for and that the other one stayed empty.
TEST_P(ParseTest, GivesStatusAndRecord) {
  const ParseCase& c = GetParam();
  // Element 0 is the program's name, as in main. No null pointer closes this list, so the parser
  // must go by the count it is passed.
  std::vector<const char*> argv{"linkora"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  CmdOptions opts;
  std::ostringstream out, err;
  const int rc = CmdParse(static_cast<int>(argv.size()), argv.data(), &opts, out, err);
  // A wrong status ends the case here, since the status decides how expect is read below; the
  // error text tells why the parser refused.
  ASSERT_EQ(rc, c.rc) << err.str();
  if (rc == CMD_GO_ON) {
    EXPECT_EQ(Describe(opts), c.expect);
    // A command line that goes on to the program must print nothing at all, on either stream.
    EXPECT_EQ(out.str() + err.str(), "");
  } else if (rc == 0) {
    // Position 0 means the output begins with the expected text; the rest of a long help text is
    // left open.
    EXPECT_EQ(out.str().find(c.expect), 0u) << out.str();
    EXPECT_EQ(err.str(), "");
  } else {
    EXPECT_EQ(err.str().find(std::string("linkora: ") + c.expect), 0u) << err.str();
    // Looked for anywhere, because expect may be only the start of the message. The newline in
    // front makes the hint begin a line of its own.
    EXPECT_NE(err.str().find("\nTry 'linkora --help' for more information.\n"), std::string::npos);
    EXPECT_EQ(out.str(), "");
  }
}

// Names each case after its row, as in CmdLine/ParseTest.GivesStatusAndRecord/BaudShort, so that
// one row can be picked with a filter; by default the cases would be numbered.
INSTANTIATE_TEST_SUITE_P(CmdLine, ParseTest, ::testing::ValuesIn(aParse),
                         [](const auto& info) { return std::string(info.param.name); });

// The man page is written from --help: every option is there, with its value.
TEST(CmdHelp, NamesEveryOption) {
  const char* argv[] = {"linkora", "--help"};
  CmdOptions opts;
  std::ostringstream out, err;
  ASSERT_EQ(CmdParse(2, argv, &opts, out, err), 0);
  // Each string is looked for by itself, in no set order. An option is listed with its value's
  // word, so a help text that loses the word fails too. A new option needs its string added here.
  for (const char* psz : {"-b, --baud RATE", "-f, --format FORMAT", "--flow FLOW", "-o, --open", "--reconnect",
                          "--log FILE", "--timestamps", "--imap LIST", "--omap LIST", "--echo", "--hex", "--char-delay MS",
                          "--line-delay MS", "--send FILE", "--dtr on|off", "--rts on|off", "--vt", "--charset SET",
                          "-l, --list", "-h, --help", "--version", "linkora.ini", "Exit status", "SIGTERM",
                          "/dev/serial/by-id"}) {
    // EXPECT rather than ASSERT, so one run names every string that is missing.
    EXPECT_NE(out.str().find(psz), std::string::npos) << psz;
  }
}

// What each option puts over the settings from the options file; the rest stays. Both kinds of flow
// control are on in the file, so that each --flow shows what it clears.
TEST(CmdApply, PutsOnlyWhatWasGiven) {
  // Parity stands before data bits in the record: 2, 7, 20 is 7E1. The values differ from those
  // the options below give, so that a field left alone can be told from one that was set.
  const _COM comFile = _COM{"com1", 9600, 2, 7, 20, 1, 1, 1};
  // Each row holds the whole record expected, not just the changed field, so an option that
  // touches a neighbour fails as well.
  static const struct {
    const char* name;
    std::vector<const char*> args;
    _COM com;
    const char* pszRunDevice = "";  // what the empty port name opens afterwards
  } aCase[] = {
      {"Nothing", {}, comFile},
      // the options file's port stays what Save keeps
      {"DeviceWithoutName", {"/dev/null"}, _COM{"", 9600, 2, 7, 20, 1, 1, 1}, "/dev/null"},
      {"Port", {"/dev/ttyACM1"}, _COM{"acm1", 9600, 2, 7, 20, 1, 1, 1}},
      {"Rate", {"-b", "115200"}, _COM{"com1", 115200, 2, 7, 20, 1, 1, 1}},
      {"Format", {"-f", "5O1.5"}, _COM{"com1", 9600, 1, 5, 21, 1, 1, 1}},
      {"FlowNone", {"--flow", "none"}, _COM{"com1", 9600, 2, 7, 20, 1, 0, 0}},
      {"FlowRtsCts", {"--flow", "rtscts"}, _COM{"com1", 9600, 2, 7, 20, 1, 0, 1}},
      {"FlowXonXoff", {"--flow", "xonxoff"}, _COM{"com1", 9600, 2, 7, 20, 1, 1, 0}},
      {"All", {"-b", "57600", "-f", "8N2", "--flow", "rtscts", "usb2"}, _COM{"usb2", 57600, 0, 8, 22, 1, 0, 1}},
  };
  // The order of the rows matters: the run device outlives a case. DeviceWithoutName sets it to
  // /dev/null, and the Port row after it expects it empty again, which shows that applying a named
  // port clears it.
  for (const auto& c : aCase) {
    std::vector<const char*> argv{"linkora"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CmdOptions opts;
    std::ostringstream out, err;
    ASSERT_EQ(CmdParse(static_cast<int>(argv.size()), argv.data(), &opts, out, err), CMD_GO_ON) << c.name;
    // A fresh copy for each case, since CmdApply changes the record in place and one row's options
    // must not carry over into the next.
    _COM com = comFile;
    CmdApply(opts, &com);
    EXPECT_STREQ(com.szPort, c.com.szPort) << c.name;
    EXPECT_EQ(com.usBaud, c.com.usBaud) << c.name;
    EXPECT_EQ(com.bParity, c.com.bParity) << c.name;
    EXPECT_EQ(com.bData, c.com.bData) << c.name;
    EXPECT_EQ(com.bStop, c.com.bStop) << c.name;
    // Compared with the file's own value, as no option here sets it.
    EXPECT_EQ(com.fWrap, 1) << c.name;
    EXPECT_EQ(com.fSoftware, c.com.fSoftware) << c.name;
    EXPECT_EQ(com.fHardware, c.com.fHardware) << c.name;
    // An empty port name stands for the run device: after /dev/null the record's port is "" and
    // this gives "/dev/null"; in the other rows it gives nothing.
    EXPECT_EQ(os::serial::devicePath(""), c.pszRunDevice) << c.name;
    // The same in every row, even where the record now says usb2 or nothing: a port from the
    // command line is for this run and does not replace the one from the options file.
    EXPECT_EQ(RunPortKept(), "com1") << c.name;
  }
  // The run device is shared by the whole process, so it is emptied for the tests that run after
  // this one.
  os::serial::setRunDevice("");
}

}  // namespace
