// --list against a small sysfs tree: an FTDI adapter with a by-id link, a CDC ACM board, a CH341
// adapter numbered past the port names, a board port behind the serial core's port layer, a legacy
// port of type 0 and a virtual terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "extras/portlist.h"
#include "tests/support/scratchdir.h"

namespace {

const std::filesystem::path fixture = LINKORA_FIXTURE_DIR;

std::string List(const std::filesystem::path& sys, const std::filesystem::path& dev) {
  std::ostringstream out;
  PortList(sys, dev, out);
  return out.str();
}

TEST(PortList, OneLinePerDeviceInOrder) {
  EXPECT_EQ(List(fixture / "sys", fixture / "dev"),
            "acm0\t/dev/ttyACM0\t-\tcdc_acm\t2e8a:000a\tPico\n"
            "com1\t/dev/ttyS0\t-\tserial\t-\t-\n"
            "usb0\t/dev/ttyUSB0\t/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\tftdi_sio\t"
            "0403:6001\tFT232R USB UART\n"
            "-\t/dev/ttyUSB10\t-\tch341-uart\t1a86:7523\t-\n");
}

// Without /dev/serial/by-id every device is still listed, its link field "-".
TEST(PortList, NoByIdFolder) {
  support::ScratchDir dir;
  const std::string text = List(fixture / "sys", dir.path());
  EXPECT_NE(text.find("usb0\t/dev/ttyUSB0\t-\tftdi_sio\t"), std::string::npos) << text;
  EXPECT_EQ(text.find("by-id"), std::string::npos) << text;
}

// A device's own strings are its firmware's: an escape sequence in them must not reach the user's
// terminal, nor a tab break the columns.
TEST(PortList, DeviceStringsArePrintedQuoted) {
  support::ScratchDir dir;
  namespace fs = std::filesystem;
  fs::copy(fixture / "sys", dir.path() / "sys", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const fs::path usb = dir.path() / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-4";
  { std::ofstream(usb / "product") << "\x1b]0;pwn\a\x1b[2J\tUART\n"; }
  { std::ofstream(usb / "idVendor") << "1a\x7f" "86\n"; }
  const std::string text = List(dir.path() / "sys", fixture / "dev");
  EXPECT_NE(text.find("-\t/dev/ttyUSB10\t-\tch341-uart\t1a\\x7F86:7523\t\\e]0;pwn\\x07\\e[2J\\tUART\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find_first_of("\x1b\a\x7f"), std::string::npos) << text;
}

TEST(PortList, NoneFound) {
  support::ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "class" / "tty");
  std::filesystem::create_directory_symlink(fixture / "sys/devices/virtual/tty/tty0", dir.path() / "class/tty/tty0");
  EXPECT_EQ(List(dir.path(), dir.path()), "no serial ports found\n");
  EXPECT_EQ(List(dir.path() / "missing", dir.path()), "no serial ports found\n");
}

}  // namespace
