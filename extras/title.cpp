// The frame's title: port, bit rate, frame format and state.
#include "extras/title.h"

#include <cstdint>
#include <string_view>

#include "extras/netopen.h"
#include "extras/printable.h"
#include "extras/runport.h"
#include "os/serial/linenames.h"
#include "os/win/pmwin.h"

static HWND hWndTitle;        // window thread only: the frame whose title this is
static _COM comTitle;         // window thread only: the settings the title names
static LinkState stTitle;     // window thread only: the state the title names
static std::string szShown;   // window thread only: the text last set, so that only a change sets it
static std::string szNote;    // window thread only: the note after the state, or empty
static std::string strMode;   // window thread only: the opt-in mode the title names after the state

std::string TitleFormat(const _COM& com) {
  // a value the dialog has no name for shows as the number the options file holds, bracketed where
  // it would run into its neighbours
  std::string text = std::to_string(com.bData);
  using namespace os::serial;
  text += com.bParity < kParityCount ? std::string(1, kParityLetters[com.bParity]) : "[" + std::to_string(com.bParity) + "]";
  const int iStop = com.bStop - 20;
  text += iStop >= 0 && iStop < kStopBitsCount ? std::string(kStopBitsNames[iStop]) : "[" + std::to_string(com.bStop) + "]";
  return text;
}

std::string TitleText(const _COM& com, LinkState state) {
  static const char* const aszState[] = {"closed",   "open",     "unplugged",
                                         "reconnecting", "not open", "open, settings refused", "connecting"};
  const std::string_view field(com.szPort, sizeof com.szPort);
  const std::string port = RunPortShown(std::string(field.substr(0, field.find('\0'))).c_str());
  std::string strPort = Printable(port) + " " + std::to_string(com.usBaud) + " " + TitleFormat(com);
  std::string strNote;
  NetTitle(com, state == LinkState::Open, &strPort, &strNote);
  return "Linkora \u2014 " + strPort + " \u2014 " + aszState[static_cast<int>(state)] + strNote;
}

// window thread only: the modem inputs that are on ("" none), and a file being sent, its bytes gone and
// in all (0: none)
static std::string szLines;
static std::uint64_t cbSendGone, cbSendAll;

// "12 KiB of 40 KiB": whole KiB gone, and the whole rounded up, so that a small file is not "of 0 KiB".
static std::string SendingText() {
  return " \u2014 sending " + std::to_string(cbSendGone / 1024) + " KiB of " + std::to_string((cbSendAll + 1023) / 1024) +
         " KiB";
}

static void Show() {
  const std::string text = TitleText(comTitle, stTitle) + (strMode.empty() ? "" : " \u2014 " + strMode) +
                           (szLines.empty() ? "" : " \u2014 " + szLines) + (szNote.empty() ? "" : " \u2014 " + szNote) +
                           (cbSendAll > 0 ? SendingText() : std::string());
  if (hWndTitle == NULLHANDLE || text == szShown) return;
  szShown = text;
  WinSetWindowText(hWndTitle, szShown.c_str());
}

void TitleAttach(HWND hWndFrame, const _COM& com) {
  hWndTitle = hWndFrame;
  comTitle = com;
  stTitle = LinkState::Closed;
  szShown.clear();
  Show();
}

void TitleSetModemLines(const std::string& strLines) {
  szLines = strLines;
  Show();
}

void TitleSetSending(std::uint64_t cbGone, std::uint64_t cbAll) {
  cbSendGone = cbGone;
  cbSendAll = cbAll;
  Show();
}

void TitleSetState(LinkState state, const _COM* pcom) {
  if (state != stTitle) szNote.clear();
  stTitle = state;
  if (pcom) comTitle = *pcom;
  Show();
}

void TitleRefresh() { Show(); }

void TitleSetNote(const char* pszNote) {
  szNote = pszNote ? pszNote : "";
  Show();
}

void TitleSetMode(const std::string& mode) {
  strMode = mode;
  Show();
}
