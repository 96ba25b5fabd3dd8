// The modem inputs, looked at on the window thread at the idle pace, and their names in the title.
#include "extras/modemlines.h"

#include "extras/title.h"
#include "os/serial/serialdev.h"
#include "os/win/wincall.h"

static unsigned uWatch;  // window thread only: counts the opens and closes; a look of an older one ends

std::string ModemText(int flLines) {
  std::string text;
  if (flLines & os::serial::MODEM_CTS) text += " CTS";
  if (flLines & os::serial::MODEM_DSR) text += " DSR";
  if (flLines & os::serial::MODEM_DCD) text += " DCD";
  if (flLines & os::serial::MODEM_RI) text += " RI";
  return text.empty() ? text : text.substr(1);
}

// The lines now into the title; FALSE when the port has none (or is no longer open).
static bool Look() {
  const int r = os::serial::openPortModemLines();
  TitleSetModemLines(r < 0 ? std::string() : ModemText(r));
  return r >= 0;
}

void ModemOpened() {
  const unsigned uThis = ++uWatch;
  if (!Look()) return;
  os::win::callEvery(MODEM_POLL_MS, [uThis] { return uThis == uWatch && Look(); });
}

void ModemClosed() {
  ++uWatch;
  TitleSetModemLines(std::string());
}
