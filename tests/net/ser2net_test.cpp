// The network port against a real ser2net on 127.0.0.1, its device a pseudo-terminal the test holds:
// raw TCP and RFC 2217, through the port layer as the connection's threads use it.
#include <termios.h>

#include <memory>
#include <string>

#include "netline.h"
#include "os/serial/netport.h"
#include "os/serial/serialdev.h"
#include "port/comport.h"
#include "ser2net.h"

namespace {

class Ser2netLine : public NetLine, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (!nettest::Ser2net::installed()) GTEST_SKIP() << "needs ser2net (/usr/sbin/ser2net): apt-get install ser2net";
    ASSERT_TRUE(pty.ok()) << "no pseudo-terminal";
    // raw from the start, as a UART is: bytes written before ser2net has set the line up are not turned
    termios raw = pty.slaveTermios();
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(pty.slave(), TCSANOW, &raw), 0);
    server = std::make_unique<nettest::Ser2net>(pty.slavePath());
    ASSERT_TRUE(server->start()) << "ser2net did not start: see ser2net.log";
  }
  void TearDown() override {
    NetLine::TearDown();
    server.reset();
  }
  bool rfc2217() const { return GetParam(); }
  std::string path() const { return rfc2217() ? server->rfc2217Path() : server->rawPath(); }

  support::PtyLine pty{"line"};
  std::unique_ptr<nettest::Ser2net> server;
};

std::string allBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

TEST_P(Ser2netLine, TextGoesBothWays) {
  ASSERT_EQ(ComInit(settingsFor(path())), NO_ERROR);
  ASSERT_TRUE(pty.write("hello from the board\r\n"));
  EXPECT_EQ(readPort(22), "hello from the board\r\n");
  ASSERT_TRUE(writePort("ls -l\r"));
  EXPECT_EQ(pty.read(6, 2000), "ls -l\r");
}

// 0xFF is telnet's IAC and CR NUL is telnet's bare CR: each must go through as itself.
TEST_P(Ser2netLine, EveryByteValueGoesThroughBothWays) {
  ASSERT_EQ(ComInit(settingsFor(path())), NO_ERROR);
  const std::string bytes = allBytes() + allBytes();
  ASSERT_TRUE(pty.write(bytes));
  EXPECT_EQ(readPort(bytes.size()), bytes);
  ASSERT_TRUE(writePort(bytes));
  EXPECT_EQ(pty.read(bytes.size(), 2000), bytes);
}

// After ser2net went away and came back, the reads fail as for a device unplugged, and a new open of
// the same port carries the line again.
TEST_P(Ser2netLine, ServerStoppedAndStartedAgainIsOpenedAgain) {
  ASSERT_EQ(ComInit(settingsFor(path())), NO_ERROR);
  server->stop();
  _LINEINFO li{};
  EXPECT_EQ(ComRead(&li), ERROR_NOT_READY);
  ComClose();
  EXPECT_EQ(os::serial::netConnect(path(), os::serial::kNetConnectMs, os::serial::netCancelCount()), -ECONNREFUSED);
  EXPECT_NE(ComInit(settingsFor(path())), NO_ERROR);
  EXPECT_EQ(os::serial::lastRefusal().err, ECONNREFUSED);
  ComClose();
  ASSERT_TRUE(server->start());
  ASSERT_EQ(os::serial::netConnect(path(), os::serial::kNetConnectMs, os::serial::netCancelCount()), 0);
  ASSERT_EQ(ComInit(settingsFor(path())), NO_ERROR);
  ASSERT_TRUE(pty.write("back\n"));
  EXPECT_EQ(readPort(5), "back\n");
}

// ser2net notifies its device's modem state over RFC 2217; a pseudo-terminal reports no lines, so the
// state it tells is all off, and no input shows. Over raw TCP the port has no modem lines at all.
TEST_P(Ser2netLine, ModemStateIsTheServersAndAPseudoTerminalHasNoneOn) {
  ASSERT_EQ(ComInit(settingsFor(path())), NO_ERROR);
  // the notice comes with the line's bytes: a byte at a time until it has come (100 at the most)
  for (int i = 0; rfc2217() && i < 100 && os::serial::netLine().flModem < 0; ++i) {
    ASSERT_TRUE(pty.write("x"));
    ASSERT_EQ(readPort(1), "x");
  }
  EXPECT_EQ(os::serial::netLine().flModem, rfc2217() ? 0 : -1);
  EXPECT_EQ(os::serial::openPortModemLines(), rfc2217() ? 0 : -ENOTTY);
}

INSTANTIATE_TEST_SUITE_P(Forms, Ser2netLine, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Rfc2217" : "RawTcp"; });

using Ser2netRfc2217 = Ser2netLine;

// ser2net sets on its device what the open asked for: the rate, the stop bits and RTS/CTS, which a
// pseudo-terminal keeps; data bits and parity it does not keep, so those are read from the server's
// answers.
TEST_P(Ser2netRfc2217, OpenSetsTheServersLine) {
  _COM com = settingsFor(path());
  com.usBaud = 115200;
  com.bData = 7;
  com.bParity = 2;
  com.bStop = 22;
  com.fHardware = 1;
  ASSERT_EQ(ComInit(com), NO_ERROR);
  // the answers are read with the line's bytes, and they follow the settings ser2net has made: bytes
  // are read until the last answer has come (a byte each time, 100 at the most)
  for (int i = 0; i < 100 && os::serial::netLine().iStop < 0; ++i) {
    ASSERT_TRUE(pty.write("x"));
    ASSERT_EQ(readPort(1), "x");
  }
  // the flow control comes last, after the answer awaited above
  for (int i = 0; i < 100 && !(pty.slaveTermios().c_cflag & CRTSCTS); ++i) {
    ASSERT_TRUE(pty.write("x"));
    ASSERT_EQ(readPort(1), "x");
  }
  const termios tio = pty.slaveTermios();
  EXPECT_EQ(::cfgetospeed(&tio), B115200);
  EXPECT_TRUE(tio.c_cflag & CSTOPB);
  EXPECT_TRUE(tio.c_cflag & CRTSCTS);
  const os::serial::NetLine line = os::serial::netLine();
  EXPECT_TRUE(line.fRfc2217);
  EXPECT_EQ(line.ulBaud, 115200u);
  EXPECT_EQ(line.cDataBits, 7);
  EXPECT_EQ(line.iParity, 2);
  EXPECT_EQ(line.iStop, 2);
  EXPECT_EQ(line.strKept, "");
}

// F10's break: ser2net takes BREAK on and off without a word against it, and the line goes on.
TEST_P(Ser2netRfc2217, BreakOnAndOffLeaveTheLineWorking) {
  ASSERT_EQ(ComInit(settingsFor(path())), NO_ERROR);
  EXPECT_EQ(ComBreak(), NO_ERROR);
  EXPECT_EQ(ComUnbreak(), NO_ERROR);
  ASSERT_TRUE(pty.write("after\n"));
  EXPECT_EQ(readPort(6), "after\n");
}

INSTANTIATE_TEST_SUITE_P(Rfc2217, Ser2netRfc2217, ::testing::Values(true), [](const auto&) { return "Rfc2217"; });

}  // namespace
