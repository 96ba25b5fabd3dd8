// The list of serial devices: /sys/class/tty entries that have a device behind them.
#include "extras/portlist.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "extras/printable.h"
#include "os/serial/serialdev.h"

namespace fs = std::filesystem;

namespace {

// The first line of a sysfs attribute file, "" when there is none.
std::string Attr(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The last part of where a link points ("ftdi_sio" for .../drivers/ftdi_sio), "" without a link.
std::string LinkName(const fs::path& link) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(link, ec);
  return ec ? std::string() : target.filename().string();
}

// A field as printed: quoted, since a device's own strings (its firmware's product text) could
// otherwise hold tabs that break the columns or escape sequences that act on the user's terminal.
std::string OrDash(const std::string& s) { return s.empty() ? "-" : Printable(s); }

struct Port {
  std::string name;    // the kernel's, ttyUSB0
  std::string fields;  // everything after the port name and device
};

// Natural order: ttyS2 before ttyS10, ttyACM before ttyS before ttyUSB.
bool Before(const std::string& a, const std::string& b) {
  const auto stem = [](const std::string& s) { return s.substr(0, s.find_last_not_of("0123456789") + 1); };
  const std::string sa = stem(a), sb = stem(b);
  if (sa != sb) return sa < sb;
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// The by-id links, by the kernel name of the device each points to.
std::map<std::string, std::string> ByIdLinks(const fs::path& devRoot) {
  std::map<std::string, std::string> links;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(devRoot / "serial" / "by-id", ec)) {
    const std::string target = LinkName(e.path());
    if (!target.empty()) links.emplace(target, "/dev/serial/by-id/" + e.path().filename().string());
  }
  return links;
}

// The driver of the device behind a tty: the first one from the tty's device up that is not the
// serial core's own port and controller layer ("serial-base", with drivers "port" and "ctrl").
std::string Driver(const fs::path& device) {
  std::error_code ec;
  for (fs::path p = fs::canonical(device, ec); !ec && p.has_relative_path(); p = p.parent_path()) {
    if (LinkName(p / "subsystem") == "serial-base") continue;
    return LinkName(p / "driver");
  }
  return {};
}

// The USB device above a tty's device in the sysfs tree: vendor:product and product string.
void UsbFields(const fs::path& device, std::string* pIds, std::string* pProduct) {
  std::error_code ec;
  for (fs::path p = fs::canonical(device, ec); !ec && p.has_relative_path(); p = p.parent_path()) {
    if (fs::exists(p / "idVendor") && fs::exists(p / "idProduct")) {
      *pIds = Attr(p / "idVendor") + ":" + Attr(p / "idProduct");
      *pProduct = Attr(p / "product");
      return;
    }
  }
}

}  // namespace

void PortList(const fs::path& sysRoot, const fs::path& devRoot, std::ostream& out) {
  const std::map<std::string, std::string> byId = ByIdLinks(devRoot);
  std::vector<Port> ports;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(sysRoot / "class" / "tty", ec)) {
    const fs::path device = e.path() / "device";
    if (!fs::exists(device)) continue;  // a virtual terminal, a pseudo-terminal, the console
    if (fs::exists(e.path() / "type") && Attr(e.path() / "type") == "0") continue;
    const std::string name = e.path().filename().string();
    std::string ids, product;
    UsbFields(device, &ids, &product);
    const auto link = byId.find(name);
    ports.push_back({name, OrDash(link == byId.end() ? "" : link->second) + '\t' + OrDash(Driver(device)) +
                               '\t' + OrDash(ids) + '\t' + OrDash(product)});
  }
  if (ports.empty()) {
    out << "no serial ports found\n";
    return;
  }
  std::sort(ports.begin(), ports.end(), [](const Port& a, const Port& b) { return Before(a.name, b.name); });
  for (const Port& p : ports) {
    const std::string device = "/dev/" + p.name;
    out << OrDash(os::serial::portName(device)) << '\t' << Printable(device) << '\t' << p.fields << '\n';
  }
}
