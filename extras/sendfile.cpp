// A file's bytes to the paste feeder, or the box that says why they do not go.
#include "extras/sendfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "extras/paste.h"
#include "extras/printable.h"
#include "os/dos/fileread.h"
#include "os/win/paste.h"
#include "os/win/pmwin.h"

namespace fs = std::filesystem;

static std::string strSendAtOpen;  // window thread only: --send's file until the line opens

// An empty return is the only sign of success: a read that fails midway leaves *pstrBytes resized
// and partly filled.
std::string SendRead(const char* pszPath, std::string* pstrBytes) {
  std::error_code ec;
  const fs::file_status st = fs::status(pszPath, ec);
  if (ec) return ec.message();
  if (fs::is_directory(st)) return "is a directory";
  // Only a regular file has a size that can be checked and reserved up front; a pipe or a device
  // has none.
  if (!fs::is_regular_file(st)) return "is not a file";
  const std::uintmax_t cb = fs::file_size(pszPath, ec);
  if (ec) return ec.message();
  // Checked before the resize below, so an oversized file costs no memory; exactly 67108864 bytes
  // still passes.
  if (cb > SEND_MAX_BYTES) return "is larger than 64 MiB";
  // Cleared so that a null return that sets no errno gets the general text, not the reason of some
  // earlier failure.
  errno = 0;
  std::FILE* pf = os::openRegularFile(pszPath);
  if (pf == nullptr) return errno != 0 ? std::strerror(errno) : "cannot be read";
  pstrBytes->resize(static_cast<std::size_t>(cb));
  const std::size_t cbRead = std::fread(pstrBytes->data(), 1, pstrBytes->size(), pf);
  // Asked before fclose ends the stream; it tells a read error from a plain short read.
  const bool fFailed = std::ferror(pf) != 0;
  std::fclose(pf);
  if (fFailed) return "cannot be read";
  pstrBytes->resize(cbRead);  // a file that shrank since its size was taken
  return "";
}

void SendFile(HWND hWndClient, const char* pszPath) {
  std::string bytes;
  std::string strWhy = SendRead(pszPath, &bytes);
  if (strWhy.empty() && !PasteSendRaw(hWndClient, bytes)) strWhy = "no port is open";
  if (strWhy.empty()) {
    os::win::pumpPaste();
    return;
  }
  const std::string text = "Error sending file\n" + Printable(pszPath) + ": " + strWhy;
  WinMessageBox(HWND_DESKTOP, hWndClient, text.c_str(), nullptr, 0, MB_OK | MB_ICONEXCLAMATION);
}

void SendAtOpen(const std::string& strPath) { strSendAtOpen = strPath; }

void SendOpened(HWND hWndClient) {
  if (strSendAtOpen.empty()) return;
  // Taken out before the send, so that a later reopen, which also comes here through LineUp, does
  // not send the file again.
  const std::string strPath = std::move(strSendAtOpen);
  strSendAtOpen.clear();
  SendFile(hWndClient, strPath.c_str());
}
