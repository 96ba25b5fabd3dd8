// The paste feeder: the bytes of a paste, and how far the type-ahead buffer has taken them.
#include "extras/paste.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "extras/pastebytes.h"
#include "extras/reconnect.h"
#include "extras/sendfile.h"
#include "extras/session.h"
#include "extras/title.h"
#include "os/win/paste.h"
#include "os/win/pmwin.h"
#include "resources/resid.h"
#include "threads/threads.h"

// places of the type-ahead buffer a paste leaves to keys typed meanwhile, so that they never wait
#define PASTE_KEEP_FREE 64

static HWND hWndPaste;        // window thread only: the client pasted into
static PFNWP pfnPasteNext;    // window thread only: the client's procedure before the subclass
static std::string strLeft;   // window thread only: the bytes of the paste from iNext on are not queued yet
static std::size_t iNext;
static unsigned cOpening;     // window thread only: the link's opening the paste began on
// window thread only: --char-delay and --line-delay, and the time before which a paced byte may not go
static int msCharDelay, msLineDelay;
static std::chrono::steady_clock::time_point tmNextPaced;
static bool fLineEndQueued;  // window thread only: without a character delay, a line end waits to be taken
// window thread only: the bytes of files sent (0: none is) and where in strLeft the last file's end
static std::uint64_t cbSendAll;
static std::size_t iSendEnd;

// The title follows a file's progress; it takes a text only when it changes.
static void ShowSending() {
  if (iNext >= iSendEnd) cbSendAll = 0;
  const std::uint64_t cbLeft = std::min<std::uint64_t>(iSendEnd - std::min(iNext, iSendEnd), cbSendAll);
  TitleSetSending(cbSendAll - cbLeft, cbSendAll);
}

static void Drop() {
  strLeft.clear();
  iNext = 0;
  fLineEndQueued = false;
  iSendEnd = 0;
  ShowSending();
}

// Close Port, or the line the paste began on gone: its bytes go, and its pace with them, so that the
// next connection's paste begins at once.
static void Abandon() {
  Drop();
  tmNextPaced = {};
}

// The line the paste began on is open: a connection runs (the menu offers Close Port) and its link
// has stayed open since; a device that went away takes the rest of the paste with it, so that a
// reconnect never gets the paste's end with a hole before it.
static BOOL LineOpen() {
  return ExtConnected(hWndPaste) && LinkNow() == LinkState::Open && LinkOpenings() == cOpening;
}

// The byte before iNext ends a line: LF, or CR not followed by LF.
static bool LineEndTaken() {
  const char ch = strLeft[iNext - 1];
  return ch == '\n' || (ch == '\r' && (iNext == strLeft.size() || strLeft[iNext] != '\n'));
}

// Paced: the next byte once the type-ahead buffer has given the last one to the port writer and its
// delay has passed, that of a line end longer by the line delay.
static void PumpPaced() {
  const auto tmNow = std::chrono::steady_clock::now();
  if (iNext >= strLeft.size() || tmNow < tmNextPaced || ThdRoom() != TYPEAHEAD_SIZE) return;
  if (ThdPutChar(strLeft[iNext]) != 0) return;
  ++iNext;
  tmNextPaced = tmNow + std::chrono::milliseconds(msCharDelay + (LineEndTaken() ? msLineDelay : 0));
}

// Queues what fits beside the room kept for keys; with fToLineEnd, no further than the next line end
// (TRUE when it was queued).
static bool QueueWhatFits(bool fToLineEnd) {
  for (SHORT cRoom = ThdRoom() - PASTE_KEEP_FREE; cRoom > 0 && iNext < strLeft.size(); --cRoom) {
    if (ThdPutChar(strLeft[iNext]) != 0) break;  // the lock was busy: the next pump goes on from here
    ++iNext;
    if (fToLineEnd && LineEndTaken()) return true;
  }
  return false;
}

// A line delay alone: the bytes up to a line end go as fast as the line takes them; once the port
// writer has taken the line end, the line delay.
static void PumpLines() {
  const auto tmNow = std::chrono::steady_clock::now();
  if (tmNow < tmNextPaced) return;
  if (fLineEndQueued) {
    if (ThdRoom() != TYPEAHEAD_SIZE) return;
    fLineEndQueued = false;
    tmNextPaced = tmNow + std::chrono::milliseconds(msLineDelay);
    return;
  }
  fLineEndQueued = QueueWhatFits(true);
}

// How soon the next paced byte may go: at its time, or when the type-ahead buffer still holds the last
// one at that time (flow control holds the line), a character delay on.
static int MsUntilPaced() {
  const auto tmNow = std::chrono::steady_clock::now();
  if (tmNow >= tmNextPaced) return std::max(msCharDelay, 1);
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(tmNextPaced - tmNow).count());
}

// Queues what fits, or the next paced byte; TRUE while some is left.
static bool Pump() {
  if (!LineOpen()) Abandon();
  if (msCharDelay > 0) {
    PumpPaced();
  } else if (msLineDelay > 0) {
    PumpLines();
  } else {
    QueueWhatFits(false);
  }
  if (iNext < strLeft.size()) {
    if (cbSendAll > 0) ShowSending();
    return true;
  }
  Drop();
  return false;
}

// What is left of the last paste or file, followed by bytes; FALSE when no line is open to take them.
static bool Follow(HWND hWndClient, std::string_view bytes) {
  if (hWndClient != hWndPaste) return false;
  TitleSetNote(nullptr);  // a failed paste's note goes with the next paste or file
  if (!LineOpen()) Abandon();  // the rest of a paste begun on a line gone since
  cOpening = LinkOpenings();
  if (!LineOpen()) return false;
  strLeft.erase(0, iNext);
  iSendEnd -= std::min(iSendEnd, iNext);
  iNext = 0;
  strLeft += bytes;
  return true;
}

std::string (*pfnPasteText)(std::u32string_view text) = PasteBytes;

static void Start(HWND hWndClient, const char32_t* text, std::size_t cch) {
  Follow(hWndClient, pfnPasteText(std::u32string_view(text, cch)));
}

BOOL PasteSendRaw(HWND hWndClient, std::string_view bytes) {
  if (!Follow(hWndClient, bytes)) return FALSE;
  cbSendAll += bytes.size();
  iSendEnd = strLeft.size();
  ShowSending();
  return TRUE;
}

// Another program held the selection and never sent it.
static void Failed(HWND hWndClient) {
  if (hWndClient == hWndPaste) TitleSetNote("paste failed");
}

static MRESULT PasteWndProc(HWND hWnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == IDM_CLOSE) Abandon();
  return pfnPasteNext(hWnd, msg, mp1, mp2);
}

// The sink of the client's pastes and drops; a paced one has its pump called at each byte's time.
static os::win::PasteSink Sink(bool fPaced) {
  return os::win::PasteSink{Start, Pump, Failed, SendFile, fPaced ? MsUntilPaced : nullptr};
}

void PasteSetPace(int msChar, int msLine) {
  msCharDelay = msChar;
  msLineDelay = msLine;
  os::win::setPasteSink(Sink(msChar > 0 || msLine > 0));
}

void PasteAttach(HWND hWndClient) {
  hWndPaste = hWndClient;
  pfnPasteNext = WinSubclassWindow(hWndClient, PasteWndProc);
  os::win::setPasteSink(Sink(false));
}
