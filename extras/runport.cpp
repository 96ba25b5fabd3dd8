// The run's device with no port name.
#include "extras/runport.h"

#include <filesystem>

#include "extras/printable.h"
#include "os/serial/devwatch.h"
#include "os/serial/netport.h"
#include "os/serial/serialdev.h"

namespace fs = std::filesystem;

static std::string strKept;  // window thread only: the options file's port word, kept while the run's device is used

void RunPortSet(const std::string& device, PCSZ pszFileWord) {
  strKept = pszFileWord;
  os::serial::setRunDevice(device);
}

std::string RunPortShown(PCSZ pszPort) { return *pszPort ? std::string(pszPort) : os::serial::devicePath(""); }

BOOL RunPortIs(std::string_view text) {
  const std::string device = os::serial::devicePath("");
  return !device.empty() && text == device;
}

std::string RunPortWord() {
  const std::string device = os::serial::devicePath("");
  if (device.empty()) return {};
  const std::string target = os::serial::followLinks(device);
  const std::string name = os::serial::portName(target);
  if (!name.empty()) return name;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(".", ec)) {
    const std::string link = e.path().filename().string();
    // a name the device layer maps to a device of its own (com1) never reaches the link
    if (link.size() > 4 || HasControl(link) || link.find_first_of(" \t\n\r\v\f") != std::string::npos ||
        os::serial::devicePath(link.c_str()) != link || !e.is_symlink(ec))
      continue;
    if (os::serial::followLinks(link) == target) return link;
  }
  return {};
}

std::string RunPortNotKept() {
  const std::string path = os::serial::devicePath("");
  const std::string device = Printable(path);
  // a link can name a device, never a network port (its target would be a file of that name)
  const std::string how = os::serial::isNetPath(path) ? "and a network port has none; give it on the command line"
                                                      : "such as a link to it (ln -s " + device + " u10)";
  return "The port " + device + " cannot be kept in linkora.ini: only a name of at most 4 characters can, " + how +
         ".\nThe other settings were saved; linkora.ini keeps " +
         (strKept.empty() ? "no port name." : "the port \"" + Printable(strKept) + "\".");
}

std::string RunPortKept() { return strKept; }
