// The client's keys and Open Port under terminal emulation.
#include "extras/vtwindow.h"

#include <string>

#include "extras/paste.h"
#include "extras/pastebytes.h"
#include "extras/session.h"
#include "extras/vt.h"
#include "extras/vtcells.h"
#include "os/win/pmwin.h"
#include "resources/resid.h"
#include "threads/threads.h"

static PFNWP pfnVtNext;  // window thread only: the client's procedure before the subclass

static MRESULT VtWndProc(HWND hWnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // the new connection's screen starts blank, as the ring starts empty
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == IDM_OPEN && !ExtConnected(hWnd)) VtReset();
  if (msg == WM_CHAR && ExtConnected(hWnd)) {
    std::string out;
    const BOOL fOurs = VtKey(SHORT1FROMMP(mp1), CHAR1FROMMP(mp2), SHORT2FROMMP(mp2), &out);
    if (!out.empty() && ThdPutString(out.data(), static_cast<SHORT>(out.size())) != 0) {
      WinMessageBox(HWND_DESKTOP, hWnd, "Error Writing COM Port", nullptr, 0, MB_OK | MB_ICONEXCLAMATION);
      return 0;
    }
    if (fOurs) return 0;
  }
  return pfnVtNext(hWnd, msg, mp1, mp2);
}

// A paste as though typed, but as UTF-8: a line end as Enter (CR), TAB as TAB, other controls left out.
static std::string Utf8Paste(std::u32string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t cp = text[i];
    if (cp == U'\r' || cp == U'\n') {
      bytes += '\r';
      if (cp == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;  // CR LF is one line end
    } else if (cp == U'\t' || (cp >= 0x20 && !(cp >= 0x7F && cp <= 0x9F) && cp <= 0x10FFFF)) {
      char ach[4];
      bytes.append(ach, VtUtf8(cp, ach));
    }
  }
  return bytes;
}

static std::string PasteText(std::u32string_view text) {
  return VtBracketPaste(VtCodePage() ? PasteBytes(text) : Utf8Paste(text));
}

void VtAttach(HWND hWndClient) {
  pfnVtNext = WinSubclassWindow(hWndClient, VtWndProc);
  pfnPasteText = PasteText;
}
