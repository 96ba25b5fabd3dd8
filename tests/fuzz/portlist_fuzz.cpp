// --list's sysfs reader on a tree made from the input: ttys with or without a device behind them, a
// type file ("0": a legacy port with no hardware), the serial core's port layer between the tty and
// its device, a USB device above it with any bytes as its ids and product, drivers and by-id links of
// any name, and links that lead nowhere. PortList lists exactly the ttys with a device that is not of
// type 0, one line each with its six fields, and nothing in it acts on a terminal.
// Input: per tty, [kind][number][flags] and then the strings its flags ask for, each [length][bytes].
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "extras/portlist.h"

namespace fs = std::filesystem;

namespace {

fs::path gRoot;  // the target's own folder, made once

constexpr int kMaxTtys = 12;
enum : std::uint8_t {
  kDevice = 1,      // class/tty/NAME/device leads to a device
  kType = 2,        // a type file
  kUsb = 4,         // a USB device above the tty's device, with its ids and product
  kPortLayer = 8,   // the serial core's port between the tty and its device
  kDriver = 16,     // the device names its driver
  kById = 32,       // a /dev/serial/by-id link names the tty
  kDangling = 64,   // the device link leads nowhere
};

struct Input {
  const std::uint8_t* pb;
  std::size_t cb;
  std::uint8_t byte() {
    if (cb == 0) return 0;
    --cb;
    return *pb++;
  }
  std::string text(std::size_t cbMax) {
    std::string s;
    for (std::size_t n = byte() % (cbMax + 1); n > 0 && cb > 0; --n) s += static_cast<char>(byte());
    return s;
  }
};

// A name a folder can have: no slash, no NUL, not . or .., never empty.
std::string FileName(std::string s) {
  for (char& c : s)
    if (c == '/' || c == '\0') c = '_';
  if (s.empty() || s == "." || s == "..") s = "_" + s;
  return s;
}

void WriteFile(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static char szDir[] = "/tmp/linkora-fuzz-portlist-XXXXXX";
  if (mkdtemp(szDir) == nullptr) std::abort();
  gRoot = szDir;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(gRoot, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pb, std::size_t cb) {
  static const char* const apszKind[] = {"ttyS", "ttyUSB", "ttyACM", "ttyAMA", "tty", nullptr};
  const fs::path sys = gRoot / "sys", dev = gRoot / "dev";
  std::error_code ec;
  fs::remove_all(sys, ec);
  fs::remove_all(dev, ec);
  fs::create_directories(sys / "class" / "tty");
  fs::create_directories(dev / "serial" / "by-id");
  Input in{pb, cb};
  std::set<std::string> names;
  std::size_t cExpected = 0;
  for (int iTty = 0; iTty < kMaxTtys && in.cb > 0; ++iTty) {
    const std::uint8_t kind = in.byte() % 6;
    const std::uint8_t number = in.byte();
    const std::uint8_t flags = in.byte();
    const std::string name = apszKind[kind] ? apszKind[kind] + std::to_string(number) : FileName(in.text(8));
    if (!names.insert(name).second) continue;  // one entry a name, as in sysfs
    const fs::path entry = sys / "class" / "tty" / name;
    fs::create_directories(entry);
    const std::string type = flags & kType ? (in.byte() % 2 ? "0" : in.text(4)) : "";
    if (flags & kType) WriteFile(entry / "type", type);
    // the device's place: under a USB device when there is one
    fs::path device = sys / "devices" / ("d" + std::to_string(iTty));
    if (flags & kUsb) {
      const fs::path usb = device;
      fs::create_directories(usb);
      WriteFile(usb / "idVendor", in.text(6));
      WriteFile(usb / "idProduct", in.text(6));
      WriteFile(usb / "product", in.text(40));
      device = usb / "1-1:1.0";
    }
    fs::create_directories(device / "drivers");
    if (flags & kDriver) {
      const fs::path driver = device / "drivers" / FileName(in.text(12));
      fs::create_directories(driver);
      fs::create_symlink(driver, device / "driver", ec);
    }
    fs::path tty = device;
    if (flags & kPortLayer) {
      // the serial core's own layer: skipped on the way up to the driver
      tty = device / (name + ":0");
      fs::create_directories(tty / "serial-base");
      fs::create_symlink(tty / "serial-base", tty / "subsystem", ec);
      fs::create_directories(tty / "drivers" / "port");
      fs::create_symlink(tty / "drivers" / "port", tty / "driver", ec);
    }
    if (flags & kDevice) fs::create_symlink(flags & kDangling ? tty / "gone" : tty, entry / "device", ec);
    if (flags & kById) fs::create_symlink("../../" + name, dev / "serial" / "by-id" / FileName(in.text(20)), ec);
    if ((flags & kDevice) && !(flags & kDangling) && !((flags & kType) && type == "0")) ++cExpected;
  }

  std::ostringstream out;
  PortList(sys, dev, out);
  const std::string text = out.str();
  if (cExpected == 0) {
    if (text != "no serial ports found\n") std::abort();
    return 0;
  }
  std::size_t cLines = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t j = text.find('\n', i);
    if (j == std::string::npos) std::abort();  // every line is ended
    const std::string line = text.substr(i, j - i);
    if (std::count(line.begin(), line.end(), '\t') != 5) std::abort();
    for (unsigned char c : line)
      if ((c < 0x20 && c != '\t') || c == 0x7F) std::abort();  // nothing that acts on a terminal
    ++cLines;
    i = j + 1;
  }
  if (cLines != cExpected) std::abort();
  return 0;
}
