// The network port against a small scripted server in the test, for what ser2net never does: IAC
// split across reads, unknown options, an SB without SE, a refused option, wrong or kept answers,
// line errors, and a server that closes mid-stream.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "netline.h"
#include "os/serial/netport.h"
#include "os/serial/receivehook.h"
#include "os/serial/serialdev.h"
#include "os/serial/serial.h"
#include "os/serial/telnet.h"
#include "port/comport.h"
#include "tests/support/procinfo.h"

namespace {

using namespace os::serial::telnet;

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// IAC SB COM-PORT-OPTION payload IAC SE, as the server sends it.
std::string Sub(std::initializer_list<int> payload) { return B({IAC, SB, COM_PORT}) + B(payload) + B({IAC, SE}); }

// A listener on 127.0.0.1 with a free port, its address in *psa; -1 if it could not be made.
int listenOnLoopback(int cBacklog, sockaddr_in* psa) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  *psa = sockaddr_in{};
  psa->sin_family = AF_INET;
  psa->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t cb = sizeof *psa;
  if (::bind(fd, reinterpret_cast<sockaddr*>(psa), sizeof *psa) != 0 || ::listen(fd, cBacklog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(psa), &cb) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class ScriptedServer : public NetLine {
 protected:
  void SetUp() override {
    sockaddr_in sa{};
    listener = listenOnLoopback(1, &sa);
    ASSERT_GE(listener, 0);
    path = "rfc2217://127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
  }
  void TearDown() override {
    NetLine::TearDown();
    if (peer >= 0) ::close(peer);
    if (listener >= 0) ::close(listener);
  }

  // Opens the port (the connect waits in the listener's backlog) and takes the connection.
  void open(const _COM& com) {
    ASSERT_EQ(ComInit(com), NO_ERROR);
    pollfd pfd{listener, POLLIN, 0};
    ASSERT_EQ(::poll(&pfd, 1, 5000), 1);
    peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(peer, 0);
  }
  void open() { open(settingsFor(path)); }
  void send(const std::string& bytes) const { ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size())); }
  // What the client has sent, read until it holds `until` (at most 5 s).
  std::string receivedUntil(const std::string& until) {
    while (received.find(until) == std::string::npos) {
      pollfd pfd{peer, POLLIN, 0};
      if (::poll(&pfd, 1, 5000) != 1) break;
      char ab[512];
      const ssize_t n = ::recv(peer, ab, sizeof ab, 0);
      if (n <= 0) break;
      received.append(ab, static_cast<std::size_t>(n));
    }
    return received;
  }

  int listener = -1;
  int peer = -1;
  std::string path;
  std::string received;
};

TEST_F(ScriptedServer, IacSplitAcrossReadsIsUndoneWhole) {
  open();
  send(B({'a', 'b', IAC}));
  EXPECT_EQ(readPort(2), "ab");
  send(B({IAC, 'c'}));
  EXPECT_EQ(readPort(2), B({IAC, 'c'}));
  // a subnegotiation cut in two: its line error comes with the data after it
  send(B({IAC, DO, COM_PORT, IAC, SB, COM_PORT, 106}));
  send(B({0x04, IAC, SE, 'd'}));
  unsigned short usErr = 0;
  EXPECT_EQ(readPort(1, &usErr), "d");
  EXPECT_EQ(usErr & CE_RXPARITY, CE_RXPARITY);
}

std::string gstrLogged;  // what the receive hook (the log's) was given
void LogReceived(const char* pb, std::size_t cb) { gstrLogged.append(pb, cb); }

// The log takes each device read whole: what it is given is the data alone, never a telnet command.
TEST_F(ScriptedServer, TelnetCommandsNeverReachTheLog) {
  gstrLogged.clear();
  os::serial::setReceiveHook(LogReceived);
  open();
  send(B({IAC, DO, COM_PORT, 'a', IAC, IAC, 'b', IAC, WILL, 77}) + Sub({106, 0x04}) + Sub({107, 0x30}) + "c");
  EXPECT_EQ(readPort(4), B({'a', IAC, 'b', 'c'}));
  os::serial::setReceiveHook(nullptr);
  EXPECT_EQ(gstrLogged, B({'a', IAC, 'b', 'c'}));
}

TEST_F(ScriptedServer, UnknownOptionsAreDeclinedAndTheDataGoesOn) {
  open();
  send(B({IAC, WILL, 99, IAC, DO, 98, IAC, WILL, 1}) + "data");
  EXPECT_EQ(readPort(4), "data");
  const std::string got = receivedUntil(B({IAC, DONT, 1}));
  EXPECT_NE(got.find(B({IAC, DONT, 99})), std::string::npos);
  EXPECT_NE(got.find(B({IAC, WONT, 98})), std::string::npos);
  EXPECT_NE(got.find(B({IAC, DONT, 1})), std::string::npos) << "no echo from the server";
}

TEST_F(ScriptedServer, SubnegotiationWithoutSeDoesNotSwallowWhatFollows) {
  open();
  send(B({IAC, SB, COM_PORT, 106, 0x08, IAC, WILL, SGA}) + "ok");
  EXPECT_EQ(readPort(2), "ok");
}

// A server without COM-PORT-OPTION: the settings cannot reach its line, nothing is sent for them,
// and the title is told.
TEST_F(ScriptedServer, RefusedComPortSendsNoSettingsAndIsKnown) {
  open();
  send(B({IAC, DONT, COM_PORT}) + "x");
  EXPECT_EQ(readPort(1), "x");
  EXPECT_TRUE(os::serial::netLine().fComPortRefused);
  EXPECT_EQ(ComBreak(), NO_ERROR);
  ASSERT_EQ(ComWrite('q'), NO_ERROR);
  const std::string got = receivedUntil("q");
  EXPECT_EQ(got.find(B({IAC, SB})), std::string::npos) << "a subnegotiation was sent for a refused option";
}

// A server that says nothing of COM-PORT-OPTION is told of once the wait for its answer is over,
// though nothing is read meanwhile; an answer that comes after all takes it back.
TEST_F(ScriptedServer, SilenceOnComPortIsToldAndALateAnswerTakesItBack) {
  open();
  const auto unanswered = [] { return os::serial::netLine().fComPortUnanswered; };
  for (int i = 0; i < 500 && !unanswered(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(unanswered());
  send(B({IAC, DO, COM_PORT}) + "x");
  EXPECT_EQ(readPort(1), "x");
  EXPECT_FALSE(unanswered());
}

// The settings go out once the server agrees, in RFC 2217's order; an answer that keeps another value
// is told, and a wrong answer to SET-CONTROL is passed over.
TEST_F(ScriptedServer, KeptValuesAreToldAndWrongControlAnswersPassedOver) {
  _COM com = settingsFor(path);
  com.usBaud = 115200;
  com.fHardware = 1;
  open(com);
  send(B({IAC, DO, COM_PORT}) + "1");
  EXPECT_EQ(readPort(1), "1");
  const std::string flow = Sub({5, 3});
  const std::string got = receivedUntil(flow);
  const std::size_t iRate = got.find(Sub({1, 0, 1, 0xC2, 0}));
  const std::size_t iData = got.find(Sub({2, 8}));
  const std::size_t iParity = got.find(Sub({3, 1}));
  const std::size_t iStop = got.find(Sub({4, 1}));
  const std::size_t iFlow = got.find(flow);
  ASSERT_NE(iRate, std::string::npos);
  EXPECT_LT(iRate, iData);
  EXPECT_LT(iData, iParity);
  EXPECT_LT(iParity, iStop);
  EXPECT_LT(iStop, iFlow);
  // 9600 kept; SET-CONTROL answered with "DTR off", then with nothing it asked
  send(Sub({101, 0, 0, 0x25, 0x80}) + Sub({102, 8}) + Sub({105, 9}) + Sub({105, 0}) + "2");
  EXPECT_EQ(readPort(1), "2");
  const os::serial::NetLine line = os::serial::netLine();
  EXPECT_EQ(line.ulBaud, 9600u);
  EXPECT_EQ(line.cDataBits, 8);
  EXPECT_EQ(line.strKept, "9600 bit/s");
}

// What the server keeps of the format and the flow control is told in words, each once.
struct KeptCase {
  const char* pszName;
  BYTE bParity, bData, bStop;   // what the open asks for
  USHORT fSoftware, fHardware;
  std::string answers;          // the server's answers (SET-PARITY, SET-STOPSIZE, SET-CONTROL)
  const char* pszKept;
  friend void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.pszName; }
};

class KeptWords : public ScriptedServer, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptWords, AreTheServersValues) {
  const KeptCase& c = GetParam();
  _COM com = settingsFor(path);
  com.bParity = c.bParity;
  com.bData = c.bData;
  com.bStop = c.bStop;
  com.fSoftware = c.fSoftware;
  com.fHardware = c.fHardware;
  open(com);
  send(B({IAC, DO, COM_PORT}) + "1");
  EXPECT_EQ(readPort(1), "1");
  receivedUntil(Sub({5, c.fHardware ? 3 : c.fSoftware ? 2 : 1}));  // the flow control goes last
  send(c.answers + c.answers + "2");  // told twice, said once
  EXPECT_EQ(readPort(1), "2");
  EXPECT_EQ(os::serial::netLine().strKept, c.pszKept);
}

INSTANTIATE_TEST_SUITE_P(
    Format, KeptWords,
    ::testing::Values(
        KeptCase{"OddTwoStopXonXoff", 0, 8, 20, 0, 1, Sub({103, 2}) + Sub({104, 2}) + Sub({105, 2}),
                 "odd parity, 2 stop bits, XON/XOFF"},
        KeptCase{"EvenOneStopNoFlow", 1, 5, 21, 1, 0, Sub({103, 3}) + Sub({104, 1}) + Sub({105, 1}),
                 "even parity, 1 stop bit, no flow control"},
        KeptCase{"SpaceHalfStopRtsCts", 2, 5, 20, 0, 0, Sub({103, 5}) + Sub({104, 3}) + Sub({105, 3}),
                 "space parity, 1.5 stop bits, RTS/CTS"},
        KeptCase{"Mark", 0, 8, 20, 0, 0, Sub({103, 4}), "mark parity"},
        KeptCase{"NoParity", 4, 7, 20, 0, 0, Sub({103, 1}), "no parity"},
        KeptCase{"AsAskedSaysNothing", 1, 7, 22, 0, 1, Sub({103, 2}) + Sub({104, 2}) + Sub({105, 3}), ""}),
    [](const auto& info) { return std::string(info.param.pszName); });

// F10: BREAK on, then off (the window holds it between them), in order and before what follows.
// Close Port leaves nothing of the connection open: its socket and the eventfd of the thread that
// sends what the socket could not take.
TEST_F(ScriptedServer, CloseLeavesNothingOfTheConnectionOpen) {
  const int cFds = support::openDescriptors();
  open();
  ComClose();
  EXPECT_EQ(support::openDescriptors(), cFds + 1) << "the server's end, the test's own, aside";
}

// A connection kept for the next open (a reconnect try that Close Port overtook) is closed by the
// cancel: a server that takes one client at a time is free for others again.
TEST_F(ScriptedServer, CancelClosesTheConnectionKeptForTheNextOpen) {
  ASSERT_EQ(os::serial::netConnect(path, 5000, os::serial::netCancelCount()), 0);
  pollfd pfd{listener, POLLIN, 0};
  ASSERT_EQ(::poll(&pfd, 1, 5000), 1);
  peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(peer, 0);
  os::serial::netCancelConnects();
  EXPECT_FALSE(os::serial::netConnected(path));
  pollfd pfdPeer{peer, POLLIN, 0};
  ASSERT_EQ(::poll(&pfdPeer, 1, 5000), 1) << "the client's end is still open";
  char ch = 0;
  EXPECT_EQ(::recv(peer, &ch, 1, 0), 0) << "the client closed its end";
}

TEST_F(ScriptedServer, BreakGoesOnThenOff) {
  open();
  send(B({IAC, DO, COM_PORT}) + "1");
  EXPECT_EQ(readPort(1), "1");
  EXPECT_EQ(ComBreak(), NO_ERROR);
  EXPECT_EQ(ComUnbreak(), NO_ERROR);
  ASSERT_EQ(ComWrite('q'), NO_ERROR);
  const std::string got = receivedUntil("q");
  const std::size_t iOn = got.find(Sub({5, 5}));
  const std::size_t iOff = got.find(Sub({5, 6}));
  ASSERT_NE(iOn, std::string::npos);
  EXPECT_LT(iOn, iOff);
  EXPECT_LT(iOff, got.find('q'));
}

// What is typed or sent at once after the open waits until the server has answered the options:
// it reaches the line after the open's settings, and its CR goes bare, as the agreed BINARY has it
// (ser2net passes a NUL sent after a CR on to the device).
TEST_F(ScriptedServer, FirstBytesFollowTheSettingsAndTheAgreedBinary) {
  open();
  receivedUntil(B({IAC, DO, SGA}));  // the client's opening negotiation has come
  std::thread writer([] { EXPECT_TRUE(writePort("a\rb")); });
  // a write that did not wait for the answer would have reached the server by now
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  send(B({IAC, DO, COM_PORT, IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, SGA, IAC, WILL, SGA}) + "x");
  EXPECT_EQ(readPort(1), "x");
  writer.join();
  const std::string got = receivedUntil("b");
  const std::size_t iData = got.find('a');
  ASSERT_NE(iData, std::string::npos);
  EXPECT_EQ(got.substr(iData), "a\rb");
  EXPECT_LT(got.find(Sub({1, 0, 0, 0x25, 0x80})), iData) << "the rate did not go before the data";
}

// A server that stops reading, so that a write's escaped bytes are left over, and then reads again:
// the leftovers reach it without another write or read of the client's (a typed key had waited for
// the next one).
TEST(NetLeftovers, GoOutOnceTheServerReadsAgain) {
  sockaddr_in sa{};
  const int listener = listenOnLoopback(1, &sa);
  ASSERT_GE(listener, 0);
  const std::string path = "rfc2217://127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
  const os::serial::DeviceOps& ops = os::serial::netDevice();
  const int fd = ops.open(path.c_str());
  ASSERT_GE(fd, 0);
  const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(peer, 0);
  // the server's answers, which let the client's data go
  const std::string answers = B({IAC, DO, COM_PORT, IAC, DO, BINARY});
  ASSERT_EQ(::send(peer, answers.data(), answers.size(), MSG_NOSIGNAL), static_cast<ssize_t>(answers.size()));
  pollfd pfdClient{fd, POLLIN, 0};
  ASSERT_EQ(::poll(&pfdClient, 1, 5000), 1);
  char abAnswers[16];
  EXPECT_EQ(ops.read(fd, abAnswers, sizeof abAnswers), -EAGAIN) << "the answers are no data";

  // IAC bytes, doubled on the way: writes are taken until the one whose rest the socket could not take
  const std::string block(1024, static_cast<char>(IAC));
  std::size_t cbTaken = 0;
  long r = 0;
  while ((r = ops.write(fd, block.data(), block.size())) > 0) cbTaken += static_cast<std::size_t>(r);
  ASSERT_EQ(r, -EAGAIN);

  os::serial::Telnet server;
  std::size_t cbData = 0;
  std::uint8_t ab[65536];
  pollfd pfdPeer{peer, POLLIN, 0};
  while (cbData < cbTaken && ::poll(&pfdPeer, 1, 5000) == 1) {
    const ssize_t n = ::recv(peer, ab, sizeof ab, 0);
    if (n <= 0) break;
    cbData += server.filter(ab, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(cbData, cbTaken);
  EXPECT_EQ(ops.close(fd), 0);
  ::close(peer);
  ::close(listener);
}

// The network device opened on a listener of the test's, with the server's end of the connection.
class NetDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    sockaddr_in sa{};
    listener = listenOnLoopback(1, &sa);
    ASSERT_GE(listener, 0);
    const std::string path = "rfc2217://127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
    fd = ops.open(path.c_str());
    ASSERT_GE(fd, 0);
    peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    ASSERT_GE(peer, 0);
  }
  void TearDown() override {
    if (fd >= 0) {
      EXPECT_EQ(ops.close(fd), 0);
    }
    if (peer >= 0) ::close(peer);
    if (listener >= 0) ::close(listener);
  }
  // The server resets the connection, and the client's end has seen it (a close alone would not
  // report a hang-up).
  void resetByServer() {
    const linger reset{1, 0};
    ASSERT_EQ(::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    ::close(peer);
    peer = -1;
    pollfd pfd{fd, POLLRDHUP, 0};
    for (int i = 0; i < 500 && !(pfd.revents & POLLHUP); ++i) {
      ASSERT_EQ(::poll(&pfd, 1, 5000), 1);
      if (!(pfd.revents & POLLHUP)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(pfd.revents & POLLHUP);
  }

  const os::serial::DeviceOps& ops = os::serial::netDevice();
  int listener = -1;
  int fd = -1;
  int peer = -1;
};

// A server that sends data with a negotiation behind it and then resets the connection: the read
// that takes them owes the server an answer it can no longer send, and still hands the data on; the
// next read meets the reset.
TEST_F(NetDevice, DataBeforeAResetIsReadEvenWhenTheAnswerCannotGo) {
  const std::string bytes = "abc" + B({IAC, DO, 98});
  ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  resetByServer();
  char ab[16];
  EXPECT_EQ(ops.read(fd, ab, sizeof ab), 3);
  EXPECT_EQ(std::string(ab, 3), "abc");
  EXPECT_LE(ops.read(fd, ab, sizeof ab), 0) << "the reset is met";
}

// A server that toggles an option again and again and never reads the answers: the client reads no
// further while it owes the server more than a bounded amount, so that the server's sends come to a
// stop (the answers it owed had grown with everything the server sent); and a reset then is met.
TEST_F(NetDevice, AServerThatTakesNoAnswersIsReadNoFurther) {
  std::string toggles;
  while (toggles.size() < 65536) toggles += B({IAC, DO, BINARY, IAC, DONT, BINARY});
  // far more than the kernel's buffers of both directions hold (a passing run stops at a few MB)
  constexpr std::size_t kFlood = 256u << 20;
  std::size_t cbSent = 0;
  char ab[4096];
  for (;;) {
    std::size_t cbRound = 0;
    ssize_t n;
    while ((n = ::send(peer, toggles.data(), toggles.size(), MSG_NOSIGNAL)) > 0) cbRound += static_cast<std::size_t>(n);
    ASSERT_TRUE(n < 0 && errno == EAGAIN);
    cbSent += cbRound;
    if (cbRound == 0 || cbSent >= kFlood) break;
    for (int i = 0; i < 1024 && ops.read(fd, ab, sizeof ab) == -EAGAIN; ++i) {
      pollfd pfd{fd, POLLIN, 0};
      if (::poll(&pfd, 1, 0) != 1) break;
    }
  }
  EXPECT_LT(cbSent, kFlood) << "the client read on, keeping every answer it owed";
  resetByServer();
  const long r = ops.read(fd, ab, sizeof ab);
  EXPECT_TRUE(r <= 0 && r != -EAGAIN) << r;
}

struct LineStateCase {
  const char* name;
  int bLineState;
  unsigned short usWord;
};

class LineStateBits : public ScriptedServer, public ::testing::WithParamInterface<LineStateCase> {};

TEST_P(LineStateBits, ReachTheErrorWord) {
  open();
  send(B({IAC, DO, COM_PORT}) + Sub({106, GetParam().bLineState}) + "e");
  unsigned short usErr = 0;
  EXPECT_EQ(readPort(1, &usErr), "e");
  EXPECT_EQ(usErr, GetParam().usWord);
}

INSTANTIATE_TEST_SUITE_P(Bits, LineStateBits,
                         ::testing::Values(LineStateCase{"Overrun", 0x02, CE_OVERRUN},
                                           LineStateCase{"Parity", 0x04, CE_RXPARITY},
                                           LineStateCase{"Framing", 0x08, CE_FRAME},
                                           LineStateCase{"BreakAsFraming", 0x10, CE_FRAME},
                                           LineStateCase{"DataReadyIsNoError", 0x01 | 0x20 | 0x40, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptedServer, ServerClosingMidStreamIsADeviceGone) {
  open();
  send("partial");
  ::shutdown(peer, SHUT_WR);
  EXPECT_EQ(readPort(7), "partial");
  _LINEINFO li{};
  EXPECT_EQ(ComRead(&li), ERROR_NOT_READY);
}

// A listener whose one place in its queue is taken: the next connect gets no answer at all, as from a
// server behind a firewall that drops it.
class SilentServer : public NetLine {
 protected:
  void SetUp() override {
    sockaddr_in sa{};
    listener = listenOnLoopback(0, &sa);
    ASSERT_GE(listener, 0);
    filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    path = "tcp://127.0.0.1:" + std::to_string(ntohs(sa.sin_port));
  }
  void TearDown() override {
    NetLine::TearDown();
    ::close(filler);
    ::close(listener);
  }
  int listener = -1;
  int filler = -1;
  std::string path;
};

TEST_F(SilentServer, ConnectTimesOut) {
  EXPECT_EQ(os::serial::netConnect(path, 200, os::serial::netCancelCount()), -ETIMEDOUT);
  // and the open that takes it says so
  EXPECT_NE(ComInit(settingsFor(path)), NO_ERROR);
  EXPECT_EQ(os::serial::lastRefusal().err, ETIMEDOUT);
}

// The program's end does not wait out a connect that gets no answer.
TEST_F(SilentServer, CancelEndsAConnectUnderWay) {
  int r = 0;
  std::atomic<bool> fDone{false};
  std::thread connect([&] {
    r = os::serial::netConnect(path, 20000, os::serial::netCancelCount());
    fDone = true;
  });
  // cancelled again until it ends: the connect may not have begun its wait at the first cancel
  while (!fDone) {
    os::serial::netCancelConnects();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  connect.join();
  EXPECT_EQ(r, -ECANCELED);
}

// A cancel after the caller chose to connect, before the connect began (a thread started for it had
// not yet reached it), still ends it; and a cancelled connect leaves nothing for an open to take.
TEST_F(SilentServer, CancelBeforeTheConnectBeganEndsIt) {
  const unsigned cCancels = os::serial::netCancelCount();
  os::serial::netCancelConnects();
  EXPECT_EQ(os::serial::netConnect(path, 20000, cCancels), -ECANCELED);
  EXPECT_FALSE(os::serial::netConnected(path));
}

}  // namespace

// NOTIFY-MODEMSTATE: the client asks for every change (the mask 0xFF goes doubled as IAC IAC), and
// the modem-line query answers each state the server notified, the change bits passed over.
TEST_F(ScriptedServer, NotifiedModemStatesAnswerTheModemLineQuery) {
  open();
  send(B({IAC, DO, COM_PORT}) + "a");
  EXPECT_EQ(readPort(1), "a");
  EXPECT_NE(receivedUntil(Sub({11, IAC, IAC})).find(Sub({11, IAC, IAC})), std::string::npos) << "no SET-MODEMSTATE-MASK";
  EXPECT_EQ(os::serial::openPortModemLines(), 0) << "no input is on before the server tells of one";
  EXPECT_EQ(os::serial::netLine().flModem, -1);
  using namespace os::serial;
  const struct {
    int bState;
    int flLines;
  } kStates[] = {{0xB0, MODEM_CTS | MODEM_DSR | MODEM_DCD}, {0xA1, MODEM_DSR | MODEM_DCD},
                 {0x44, MODEM_RI}, {0x0B, 0}, {0x10, MODEM_CTS}};
  for (const auto& state : kStates) {
    send(Sub({107, state.bState}) + "b");
    EXPECT_EQ(readPort(1), "b");
    EXPECT_EQ(openPortModemLines(), state.flLines) << std::hex << state.bState;
    EXPECT_EQ(netLine().flModem, state.flLines) << std::hex << state.bState;
  }
}

struct BadModemStateCase {
  const char* name;
  std::string bytes;
  friend void PrintTo(const BadModemStateCase& c, std::ostream* os) { *os << c.name; }
};

class BadModemState : public ScriptedServer, public ::testing::WithParamInterface<BadModemStateCase> {};

// What is no NOTIFY-MODEMSTATE of one value byte leaves the state last notified, and the data after it.
TEST_P(BadModemState, LeavesTheLastStateAndTheData) {
  open();
  send(B({IAC, DO, COM_PORT}) + Sub({107, 0x10}) + GetParam().bytes + "ok");
  EXPECT_EQ(readPort(2), "ok");
  EXPECT_EQ(os::serial::openPortModemLines(), os::serial::MODEM_CTS);
}

INSTANTIATE_TEST_SUITE_P(
    Notify, BadModemState,
    ::testing::Values(BadModemStateCase{"NoValue", Sub({107})},
                      BadModemStateCase{"TwoValues", Sub({107, 0xB0, 0x00})},
                      BadModemStateCase{"WithoutSe", B({IAC, SB, COM_PORT, 107, 0xB0, IAC, WILL, SGA})},
                      BadModemStateCase{"EmptySubnegotiation", B({IAC, SB, COM_PORT, IAC, SE})},
                      BadModemStateCase{"AnotherOption", B({IAC, SB, 99, 107, 0xB0, IAC, SE})},
                      BadModemStateCase{"TheClientsCommandNumber", Sub({7, 0xB0})}),
    [](const auto& info) { return std::string(info.param.name); });

// Where no server tells of modem lines the query says the port has none: raw TCP, and a server that
// refused COM-PORT-OPTION (and then sends a state all the same).
TEST_F(ScriptedServer, NoModemLinesOverRawTcpOrARefusedComPort) {
  path = "tcp" + path.substr(path.find(':'));
  open();
  send(Sub({107, 0xB0}) + "r");
  EXPECT_EQ(readPort(1), B({IAC, SB, COM_PORT, 107, 0xB0, IAC, SE}) + "r") << "raw TCP passes every byte";
  EXPECT_EQ(os::serial::openPortModemLines(), -ENOTTY);
  ASSERT_EQ(ComClose(), NO_ERROR);
  ::close(peer);
  path = "rfc2217" + path.substr(path.find(':'));
  open();
  send(B({IAC, DONT, COM_PORT}) + Sub({107, 0xB0}) + "x");
  EXPECT_EQ(readPort(1), "x");
  EXPECT_EQ(os::serial::openPortModemLines(), -ENOTTY);
}

// Hardware flow control paces output by DSR where a device reports it; an RFC 2217 server paces its
// device itself, so a write goes out whatever DSR it notified, and the inputs still answer the query
// after it (the write's DSR look had taken the port for one without modem lines).
TEST_F(ScriptedServer, HardwareFlowLeavesTheNotifiedInputsShown) {
  _COM com = settingsFor(path);
  com.fHardware = 1;
  open(com);
  send(B({IAC, DO, COM_PORT, IAC, DO, BINARY}) + Sub({107, 0x90}) + "a");
  EXPECT_EQ(readPort(1), "a");
  ASSERT_EQ(ComWrite('q'), NO_ERROR);
  EXPECT_NE(receivedUntil("q").find('q'), std::string::npos) << "DSR off held the output";
  EXPECT_EQ(os::serial::openPortModemLines(), os::serial::MODEM_CTS | os::serial::MODEM_DCD);
}
