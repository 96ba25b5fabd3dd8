// The open failure's cause, from the errno the device gave.
#include "extras/openreason.h"

#include <cerrno>
#include <cstring>

#include "extras/printable.h"
#include "extras/title.h"
#include "os/serial/linenames.h"
#include "os/serial/serialdev.h"

namespace {

using os::serial::Refusal;

// What an open's errno means to the user; pszText is followed by ": " and the path unless fHint.
struct Reason {
  int err;
  const char* pszText;
  bool fHint;  // the text is the whole line: what to do about it
};
const Reason aOpenReason[] = {
    {ENOENT, "No such device", false},
    {ENOTDIR, "No such device", false},
    {EACCES, "Permission denied: add your user to the dialout group", true},
    {EPERM, "Permission denied: add your user to the dialout group", true},
    {EBUSY, "in use by another program", true},
    {ENOTTY, "Not a serial device", false},
    {EIO, "The device does not answer", false},
    {ENXIO, "The device does not answer", false},
    {ENODEV, "The device does not answer", false},
    // a port on another machine
    {ECONNREFUSED, "Connection refused", false},
    {ETIMEDOUT, "Timed out", false},
    {os::serial::kErrNoSuchHost, "No such host", false},
    {EHOSTUNREACH, "No route to host", false},
    {ENETUNREACH, "No route to host", false},
};

// The flow control by the words --flow takes for it.
std::string FlowText(const _COM& com) {
  using os::serial::Flow;
  using os::serial::flowName;
  if (com.fHardware && com.fSoftware)
    return std::string(flowName(Flow::RtsCts).pszOption) + " and " + flowName(Flow::XonXoff).pszOption;
  return flowName(com.fHardware ? Flow::RtsCts : com.fSoftware ? Flow::XonXoff : Flow::None).pszOption;
}

// The setting the driver refused, by what it told.
std::string SettingText(const Refusal& r, const _COM& com) {
  const bool fRefused = r.err == EINVAL || r.err == ERANGE;
  std::string setting;
  switch (r.what) {
    case Refusal::What::Rate: setting = "the rate " + std::to_string(com.usBaud); break;
    case Refusal::What::Line: setting = "the format " + TitleFormat(com); break;
    case Refusal::What::Control: setting = "the flow control " + FlowText(com); break;
    default: return {};
  }
  if (fRefused) return "The driver refused " + setting;
  return "Setting " + setting + " failed: " + std::strerror(r.err);
}

std::string OpenText(const Refusal& r) {
  if (r.path.empty()) return "No port name: give one in Settings";
  for (const Reason& reason : aOpenReason) {
    if (reason.err != r.err) continue;
    return reason.fHint ? reason.pszText : std::string(reason.pszText) + ": " + Printable(r.path);
  }
  return std::string(std::strerror(r.err)) + ": " + Printable(r.path);
}

}  // namespace

std::string OpenErrorText(const _COM& com) {
  const Refusal& r = os::serial::lastRefusal();
  std::string text = "Error opening port";
  const std::string cause = r.what == Refusal::What::Open ? OpenText(r) : SettingText(r, com);
  if (!cause.empty()) text += "\n" + cause;
  return text;
}
