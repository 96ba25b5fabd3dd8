// Opening and configuring the port: what the settings make of a real pseudo-terminal.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "fake_device.h"
#include "os/serial/serialdev.h"
#include "os/serial/serial.h"
#include "port/comport.h"
#include "port_line.h"
#include "rate_probe.h"

namespace {

using ComSettings = PortLine;

// The line as the tty is asked for it, and the c_cflag bits that makes; a pseudo-terminal keeps only CS8
// without parity, so the line's bits are checked where they are made.
std::uint32_t askedLineFlags(const FakeDevice& fake) {
  std::uint32_t fl = 0;
  EXPECT_EQ(os::serial::lineFlags(fake.aiLastLine[0], fake.aiLastLine[1], fake.aiLastLine[2], &fl), 0);
  return fl;
}

// The modem lines and flow control the device was last told to hold: DTR, RTS, CTS, XON out, XON in.
std::string askedControl(FakeDevice& fake) {
  std::lock_guard<std::mutex> lock(fake.lock);
  const os::serial::Control& c = fake.control;
  std::string s;
  for (bool f : {c.fDtr, c.fRts, c.fCtsOut, c.fXonOut, c.fXonIn}) s += f ? '1' : '0';
  return s + (c.chXon == 0x11 && c.chXoff == 0x13 ? " DC1/DC3" : " other");
}

TEST_F(ComSettings, DefaultsReachTheDevice) {
  FakeDevice& fake = useFakeDevice();
  fake.iDsr = 0;
  ASSERT_EQ(ComInit(settings()), NO_ERROR);
  EXPECT_EQ(askedLineFlags(fake), static_cast<std::uint32_t>(CS7 | PARENB));
  EXPECT_EQ(askedControl(fake), "00011 DC1/DC3");
  // without hardware handshaking DSR does not pace the output
  EXPECT_EQ(ComWrite('z'), NO_ERROR);
  EXPECT_EQ(line.read(1, 1000), "z");
  const termios tio = line.slaveTermios();
  EXPECT_EQ(cfgetospeed(&tio), B9600);
  EXPECT_EQ(cfgetispeed(&tio), B9600);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
  // raw both ways, receiver on, modem status ignored
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | BRKINT), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(ComClose(), NO_ERROR);
}

TEST_F(ComSettings, HardwareHandshakingWithoutSoftwareFlow) {
  FakeDevice& fake = useFakeDevice();
  ASSERT_EQ(ComInit(settings(0, 1)), NO_ERROR);
  EXPECT_EQ(askedControl(fake), "11100 DC1/DC3");
  const termios tio = line.slaveTermios();
  EXPECT_NE(tio.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
  // a pseudo-terminal has no modem lines: DTR, RTS and DSR pacing are no-ops, and bytes still go
  EXPECT_EQ(ComWrite('h'), NO_ERROR);
  EXPECT_EQ(line.read(1, 1000), "h");
}

struct LineCase {
  const char* pszName;
  BYTE bData;
  BYTE bParity;
  BYTE bStop;
  tcflag_t flExpected;  // CSIZE, parity and CSTOPB bits; 0 for a refused line
};

class ComLineControl : public PortLine, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ComLineControl, ReachesTheDeviceOrIsRefused) {
  const LineCase& c = GetParam();
  const FakeDevice& fake = useFakeDevice();
  _COM com = settings();
  com.bData = c.bData;
  com.bParity = c.bParity;
  com.bStop = c.bStop;
  const USHORT rc = ComInit(com);
  // the record's values go to the device as they are, the stop bits as a code from 20
  EXPECT_EQ(fake.aiLastLine[0], c.bData);
  EXPECT_EQ(fake.aiLastLine[1], c.bParity);
  EXPECT_EQ(fake.aiLastLine[2], static_cast<BYTE>(c.bStop - 20));
  if (c.flExpected == 0) {
    EXPECT_EQ(rc, ERROR_INVALID_PARAMETER);
    // nothing is undone: the port stays open until it is closed
    EXPECT_EQ(ComFlush(), NO_ERROR);
  } else {
    ASSERT_EQ(rc, NO_ERROR);
    EXPECT_EQ(askedLineFlags(fake), c.flExpected);
  }
  EXPECT_EQ(ComClose(), NO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ComLineControl,
    ::testing::Values(LineCase{"EightNoneOneStop", 8, 0, 20, CS8},
                      LineCase{"SevenEvenOneStop", 7, 2, 20, CS7 | PARENB},
                      LineCase{"SixOddTwoStops", 6, 1, 22, CS6 | PARENB | PARODD | CSTOPB},
                      LineCase{"FiveMarkOneAndAHalf", 5, 3, 21, CS5 | PARENB | PARODD | CMSPAR | CSTOPB},
                      LineCase{"EightSpaceTwoStops", 8, 4, 22, CS8 | PARENB | CMSPAR | CSTOPB},
                      LineCase{"OneAndAHalfNeedsFiveBits", 8, 0, 21, 0},
                      LineCase{"TwoStopsNotWithFiveBits", 5, 0, 22, 0},
                      LineCase{"StopCodeThree", 8, 0, 23, 0},
                      LineCase{"StopBelowTwenty", 8, 0, 19, 0},
                      LineCase{"FourDataBits", 4, 0, 20, 0},
                      LineCase{"NineDataBits", 9, 0, 20, 0},
                      LineCase{"ParityFive", 8, 5, 20, 0}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.pszName; });

class ComRate : public PortLine, public ::testing::WithParamInterface<ULONG> {};

TEST_P(ComRate, ReadsBackAsSet) {
  _COM com = settings();
  com.usBaud = GetParam();
  ASSERT_EQ(ComInit(com), NO_ERROR);
  std::uint32_t ulOut = 0, ulIn = 0;
  ASSERT_TRUE(probeRate(line.slave(), &ulOut, &ulIn));
  EXPECT_EQ(ulOut, GetParam());
  EXPECT_EQ(ulIn, GetParam());
}

// standard, beyond 16 bits, non-standard (DMX, MIDI), and a 12 Mbaud USB adapter's rate
INSTANTIATE_TEST_SUITE_P(Rates, ComRate, ::testing::Values(1200u, 115200u, 250000u, 31250u, 12000000u));

TEST_F(ComSettings, RefusedRateLeavesThePortOpenUntilClosed) {
  FakeDevice& fake = useFakeDevice();
  fake.rSetRate = -EINVAL;
  EXPECT_EQ(ComInit(settings()), ERROR_INVALID_PARAMETER);
  ASSERT_TRUE(line.writeAndWait("k"));
  _LINEINFO li{};
  EXPECT_EQ(ComRead(&li), NO_ERROR);
  EXPECT_EQ(std::string(li.szText, li.cch), "k");
  EXPECT_EQ(ComClose(), NO_ERROR);
  EXPECT_EQ(fake.cCloses, 1);
  EXPECT_NE(ComRead(&li), NO_ERROR);
}

// Rate 0 is the hang-up (B0 drops DTR on a real line): refused at the rate step like any refused rate,
// and the line keeps the rate it had.
TEST_F(ComSettings, RateZeroIsRefusedAndNeverReachesTheLine) {
  ASSERT_EQ(ComInit(settings()), NO_ERROR);
  ASSERT_EQ(ComClose(), NO_ERROR);
  _COM com = settings();
  com.usBaud = 0;
  EXPECT_EQ(ComInit(com), ERROR_INVALID_PARAMETER);
  std::uint32_t ulOut = 0, ulIn = 0;
  ASSERT_TRUE(probeRate(line.slave(), &ulOut, &ulIn));
  EXPECT_EQ(ulOut, 9600u);
  EXPECT_EQ(ulIn, 9600u);
  // nothing is undone: the port stays open until it is closed
  EXPECT_EQ(ComFlush(), NO_ERROR);
  EXPECT_EQ(ComClose(), NO_ERROR);
}

TEST_F(ComSettings, NameWithNothingBehindItCreatesNothing) {
  const int cFds = openDescriptors();
  _COM com = settings();
  std::strcpy(com.szPort, "none");
  EXPECT_EQ(ComInit(com), ERROR_FILE_NOT_FOUND);
  EXPECT_NE(::access("none", F_OK), 0);
  EXPECT_EQ(openDescriptors(), cFds);
  EXPECT_NE(ComFlush(), NO_ERROR);  // and no port is open
}

TEST_F(ComSettings, NonTerminalIsRefusedAndReleased) {
  const int fd = ::open("file", O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  const int cFds = openDescriptors();
  _COM com = settings();
  std::strcpy(com.szPort, "file");
  EXPECT_EQ(ComInit(com), ERROR_INVALID_FUNCTION);
  EXPECT_EQ(openDescriptors(), cFds);
}

// What the shell tells apart to point the user at the dialout group: a device node not open to us.
TEST_F(ComSettings, DeviceWithoutPermissionIsAccessDenied) {
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  struct stat st{};
  ASSERT_EQ(::stat(line.slavePath().c_str(), &st), 0);
  ASSERT_EQ(::chmod(line.slavePath().c_str(), 0), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // root opens anything: drop to nobody so that the permission is what decides
    if (::getuid() == 0 && ::setuid(65534) != 0) ::_exit(100);
    ::_exit(ComInit(settings()));
  }
  int iStatus = 0;
  ASSERT_EQ(::waitpid(pid, &iStatus, 0), pid);
  ::chmod(line.slavePath().c_str(), st.st_mode & 07777);
  ASSERT_TRUE(WIFEXITED(iStatus));
  EXPECT_EQ(WEXITSTATUS(iStatus), ERROR_ACCESS_DENIED);
}

// Another program on the same line would take half of what arrives: the port is locked while open.
TEST_F(ComSettings, PortHeldByAnotherProgramIsInUseAndAnOpenPortIsHeld) {
  const int fdOther = ::open(line.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(fdOther, 0);
  ASSERT_EQ(::flock(fdOther, LOCK_EX | LOCK_NB), 0);
  const int cFds = openDescriptors();
  EXPECT_EQ(ComInit(settings()), ERROR_DEVICE_IN_USE);
  EXPECT_EQ(openDescriptors(), cFds) << "the refused port was not let go";
  ASSERT_EQ(::flock(fdOther, LOCK_UN), 0);
  ASSERT_EQ(ComInit(settings()), NO_ERROR);
  EXPECT_NE(::flock(fdOther, LOCK_EX | LOCK_NB), 0) << "an open port must hold the lock";
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(ComClose(), NO_ERROR);
  EXPECT_EQ(::flock(fdOther, LOCK_EX | LOCK_NB), 0) << "Close Port must let the lock go";
  ::close(fdOther);
}

TEST(ComPortName, MapsToDevicePath) {
  static const struct {
    const char* pszName;
    const char* pszPath;
  } aCase[] = {
      {"com1", "/dev/ttyS0"},   {"COM9", "/dev/ttyS8"},     {"usb0", "/dev/ttyUSB0"}, {"UsB7", "/dev/ttyUSB7"},
      {"acm0", "/dev/ttyACM0"}, {"ama3", "/dev/ttyAMA3"},   {"com0", "com0"},         {"tty0", "tty0"},
      {"usbx", "usbx"},         {"com", "com"},             {"com10", "com10"},       {"", ""},
  };
  for (const auto& c : aCase) EXPECT_EQ(os::serial::devicePath(c.pszName), c.pszPath) << c.pszName;
}

TEST_F(ComSettings, HandleOfAClosedConnectionNamesNothing) {
  HFILE hFirst = 0, hSecond = 0;
  USHORT usAction = 0;
  const USHORT fsFlags = OPEN_ACTION_OPEN_IF_EXISTS | OPEN_ACTION_FAIL_IF_NEW;
  const USHORT fsMode = OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE;
  ASSERT_EQ(DosOpen("tty0", &hFirst, &usAction, 0, 0, fsFlags, fsMode, 0), NO_ERROR);
  ASSERT_EQ(DosClose(hFirst), NO_ERROR);
  ASSERT_EQ(DosOpen("tty0", &hSecond, &usAction, 0, 0, fsFlags, fsMode, 0), NO_ERROR);
  EXPECT_NE(hSecond, hFirst);
  char ch = 0;
  USHORT cb = 0;
  EXPECT_EQ(DosRead(hFirst, &ch, 1, &cb), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosClose(hFirst), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosClose(hSecond), NO_ERROR);
}

}  // namespace
