// The emulator behind --vt: libvterm's parser and state layer fed by the screen writer into our cells
// (vtgrid.cpp), its answers kept for the port writer, the lines it scrolls off kept as the scroll-back,
// and the page's view of both.
#include "extras/vt.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "extras/vtcells.h"
#include "extras/vtgrid.h"
#include "extras/vtguard.h"
#include "os/vio/cp850.h"
#include "os/vio/viospace.h"
#include "os/win/pmwin.h"
#include "screen/avio.h"
#include "threads/threads.h"

namespace {

constexpr std::size_t kMaxAnswers = 4096;  // a stream of queries past this is not answered in full

struct SbLine {
  VtPacked cells[VT_COLS];
  bool fDrawn;
};

// Everything below is guarded by gLock: the screen writer feeds, the window thread reads and moves.
std::mutex gLock;
VTerm* gVt = nullptr;
VtGrid gGrid;                         // the screen shown, its cells and which rows changed
bool gCp850 = false;                  // fixed by VtStart
std::vector<SbLine> gSb;              // the scroll-back, a ring: line n at n % VT_SCROLLBACK
std::uint64_t gPushed = 0;            // lines scrolled off since the reset: the first live row's number
std::uint64_t gHead = 0;              // the number of the line on view line 0
std::string gAnswers;                 // what the emulator answered, not handed to the port writer yet
VtGuard gGuard;                       // where the stream stands in a sequence it mends

std::uint64_t oldestKept() { return gPushed > VT_SCROLLBACK ? gPushed - VT_SCROLLBACK : 0; }

// Lines first to end - 1, none past the live screen's end, are drawn again when the view next shows
// them: their rows no longer hold them.
void markUndrawnLocked(std::uint64_t first, std::uint64_t end) {
  for (std::uint64_t n = first; n < end; ++n) {
    if (n >= gPushed) gGrid.undrawn |= 1u << (n - gPushed);
    else gSb[n % VT_SCROLLBACK].fDrawn = false;
  }
}

// The scroll-back drops its oldest lines whether the view stands on them or not (Page Mode or a page
// back held it while a burst went by): a view on lines that are gone stands at the oldest one kept,
// and every row of it is drawn again there. A draw looks first; the screen draws after each of its
// moves (and a page back from lines that are gone moves nothing).
void keepViewOnKeptLinesLocked() {
  const std::uint64_t oldest = oldestKept();
  if (gHead >= oldest) return;
  gHead = oldest;
  markUndrawnLocked(gHead, gHead + VT_ROWS);
}

// ---- libvterm's callbacks, inside vterm_input_write, under gLock ----

void onOutput(const char* s, size_t len, void*) {
  if (gAnswers.size() + len <= kMaxAnswers) gAnswers.append(s, len);
}

void onBell() { WinAlarm(HWND_DESKTOP, WA_NOTE); }

void onPushLine(const VtPacked* cells, bool fDrawn) {
  SbLine& line = gSb[gPushed % VT_SCROLLBACK];
  std::copy(cells, cells + VT_COLS, line.cells);
  line.fDrawn = fDrawn;
  ++gPushed;
}

// CSI 18 t (xterm's window operations): the text area's size in characters
int onUnknownCsi(const char* leader, const long args[], int argcount, const char* intermed, char command, void*) {
  if (command != 't' || leader || intermed || argcount < 1 || CSI_ARG(args[0]) != 18) return 0;
  const std::string answer = "\x1b[8;" + std::to_string(VT_ROWS) + ';' + std::to_string(VT_COLS) + 't';
  onOutput(answer.data(), answer.size(), nullptr);
  return 1;
}

const VTermParserCallbacks kFallbacks = {nullptr, nullptr, nullptr, onUnknownCsi, nullptr, nullptr, nullptr};

// A new emulator: a reset of libvterm's state would leave its parser inside whatever sequence the
// last bytes began.
void resetLocked() {
  if (gVt) vterm_free(gVt);
  gVt = vterm_new(VT_ROWS, VT_COLS);
  vterm_set_utf8(gVt, 1);  // code page 850 is turned into UTF-8 before it reaches the emulator
  vterm_output_set_callback(gVt, onOutput, nullptr);
  gGrid.attach(gVt, VtGrid::Hooks{onPushLine, onBell, &kFallbacks});
  gPushed = gHead = 0;
  gAnswers.clear();
  gGuard.reset();
}

// Hands text to the port writer as typed keys go, in pieces ThdPutString takes.
void putBytes(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); i += 0x4000) {
    const SHORT n = static_cast<SHORT>(std::min<std::size_t>(0x4000, s.size() - i));
    if (ThdPutString(s.data() + i, n) != 0) return;
  }
}

}  // namespace

void VtStart(BOOL fCp850) {
  std::lock_guard<std::mutex> lock(gLock);
  gCp850 = fCp850;
  if (gSb.empty()) gSb.resize(VT_SCROLLBACK);
  resetLocked();
}

const _PAGESOURCE vtPageSource = {VtUpdateHead, VtPageUp, VtDraw};

void VtReset() {
  std::lock_guard<std::mutex> lock(gLock);
  if (gVt) resetLocked();
}

namespace {

// A piece of the mended bytes into libvterm; under gLock.
void writePieceLocked(const char* pch, std::size_t cch, void*) {
  if (!gGuard.lineDrawing()) {
    vterm_input_write(gVt, pch, cch);
    return;
  }
  // libvterm 0.1.4 draws the letters after a non-ASCII character in one write as letters, not as
  // the line-drawing set's glyphs: a write ends before each such letter (marks after the character
  // stay in its write, which libvterm joins to it)
  std::size_t iFrom = 0;
  for (std::size_t i = 0; i + 1 < cch; ++i) {
    if (static_cast<unsigned char>(pch[i]) < 0x80 || static_cast<unsigned char>(pch[i + 1]) >= 0x80) continue;
    vterm_input_write(gVt, pch + iFrom, i + 1 - iFrom);
    iFrom = i + 1;
  }
  vterm_input_write(gVt, pch + iFrom, cch - iFrom);
}

// Bytes from the far end through the code page, the guard and libvterm; under gLock.
void writeLocked(const char* pchIn, std::size_t cchIn) {
  char achUtf8[LINE_WIDTH * 3];  // three bytes of UTF-8 at most for each byte of the code page
  const char* pch = pchIn;
  std::size_t cch = cchIn;
  if (gCp850) {
    cch = 0;
    for (std::size_t i = 0; i < cchIn; ++i) {
      const unsigned char b = static_cast<unsigned char>(pchIn[i]);
      cch += VtUtf8(b < 0x80 ? b : os::cp850::toUnicode(b), achUtf8 + cch);
    }
    pch = achUtf8;
  }
  char ach[LINE_WIDTH * 9 + 4];  // a byte may become U+FFFD
  const std::size_t cchMended = gGuard.pass(pch, cch, ach);
  gGrid.feed(ach, cchMended, gGuard.maybeMarks(), writePieceLocked, nullptr);
}

bool isLineFeed(char ch) { return ch == '\n' || ch == '\v' || ch == '\f'; }

}  // namespace

USHORT VtFeed(const _LINEINFO* pli, SHORT* pi, SHORT cHoldAt, SHORT* pcBehind) {
  std::lock_guard<std::mutex> lock(gLock);
  *pcBehind = 0;
  const char* const pch = pli->szText;
  const std::size_t cch = pli->cch;
  std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(std::max<SHORT>(*pi, 0)), cch);
  *pi = static_cast<SHORT>(cch);
  if (!gVt) return 0;
  const std::uint64_t cPushedBefore = gPushed;
  // a block of short lines may hold more than a page: it goes in a line feed at a time once its line
  // feeds could bring the newest line cHoldAt past the page, and stops there, so that the screen writer
  // can wait for the window before the page falls a whole page behind
  const auto cFeeds = std::count_if(pch + i, pch + cch, isLineFeed);
  if (gPushed - gHead + static_cast<std::uint64_t>(cFeeds) + 1 < static_cast<std::uint64_t>(std::max<SHORT>(cHoldAt, 0))) {
    writeLocked(pch + i, cch - i);
    i = cch;
  }
  while (i < cch) {
    const std::size_t iEnd = static_cast<std::size_t>(std::find_if(pch + i, pch + cch, isLineFeed) - pch);
    const std::size_t iNext = std::min(iEnd + 1, cch);
    writeLocked(pch + i, iNext - i);
    i = iNext;
    if (gPushed - gHead >= static_cast<std::uint64_t>(std::max<SHORT>(cHoldAt, 0))) break;
  }
  *pi = static_cast<SHORT>(i);
  *pcBehind = static_cast<SHORT>(std::min<std::uint64_t>(gPushed - gHead, 0x7FFF));
  return static_cast<USHORT>(gPushed - cPushedBefore);
}

USHORT VtUndrawn() {
  std::lock_guard<std::mutex> lock(gLock);
  return !gAnswers.empty() || gGrid.undrawn != 0 || gPushed != gHead;
}

const _THDFEED vtFeed = {VtFeed, VtUndrawn};

SHORT VtUpdateHead(SHORT nRows, USHORT bPage, USHORT bPaging) {
  std::string answers;
  SHORT sMoved = 0;
  {
    std::lock_guard<std::mutex> lock(gLock);
    // no more than the type-ahead buffer has room for, so that the window never waits for a line that
    // flow control holds; the rest goes at a later catch-up, still before any key typed after it
    const std::size_t cchRoom = static_cast<std::size_t>(std::max<SHORT>(ThdRoom(), 0));
    answers = gAnswers.substr(0, cchRoom);
    gAnswers.erase(0, answers.size());
    // the page never goes past the live screen: the newest line is its last row
    if (bPage || !bPaging) sMoved = static_cast<SHORT>(std::min<std::uint64_t>(gPushed - gHead, nRows));
    gHead += sMoved;
  }
  putBytes(answers);
  return sMoved;
}

SHORT VtPageUp(SHORT nRows) {
  std::lock_guard<std::mutex> lock(gLock);
  const std::uint64_t oldest = oldestKept();
  const SHORT sMoved = gHead > oldest ? static_cast<SHORT>(std::min<std::uint64_t>(gHead - oldest, nRows)) : 0;
  gHead -= sMoved;
  // the lines pushed below the page are drawn again when they come back
  markUndrawnLocked(gHead + VT_ROWS, gHead + VT_ROWS + sMoved);
  return sMoved;
}

void VtFollow() {
  std::lock_guard<std::mutex> lock(gLock);
  if (gHead == gPushed) return;
  gHead = gPushed;
  markUndrawnLocked(gHead, gHead + VT_ROWS);
}

void VtDraw(USHORT usLineNum, USHORT usHowMany, USHORT usStartLine, USHORT fForced, HVPS hvps) {
  VtPacked rows[VT_ROWS][VT_COLS];
  bool afCopied[VT_ROWS] = {};
  const int cRows = std::min<int>(usHowMany, VT_ROWS);
  int iCursorRow = -1;
  int iCursorCol = 0;
  {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gVt) return;
    keepViewOnKeptLinesLocked();
    for (int k = 0; k < cRows; ++k) {
      const std::uint64_t n = gHead + usLineNum + k;
      if (n >= gPushed) {
        const int r = static_cast<int>(n - gPushed);
        if (r >= VT_ROWS || !(fForced || (gGrid.undrawn & 1u << r))) continue;
        gGrid.packRow(r, rows[k]);
        gGrid.undrawn &= ~(1u << r);
      } else {
        SbLine& line = gSb[n % VT_SCROLLBACK];
        if (!fForced && line.fDrawn) continue;
        std::copy(std::begin(line.cells), std::end(line.cells), rows[k]);
        line.fDrawn = true;
      }
      afCopied[k] = true;
    }
    // the cursor's row in the space: every caller draws view line usLineNum into row usStartLine
    const VTermPos cursor = gGrid.cursor();
    const std::int64_t iView = static_cast<std::int64_t>(gPushed + cursor.row - gHead);
    const std::int64_t iRow = iView - (usLineNum - usStartLine);
    if (gGrid.cursorShown() && iRow >= 0 && iRow < VT_ROWS) {
      iCursorRow = static_cast<int>(iRow);
      iCursorCol = std::min(cursor.col, VT_COLS - 1);
    }
  }
  for (int k = 0; k < cRows; ++k) {
    if (!afCopied[k]) continue;
    os::vio::Cell cells[VT_COLS];
    VtUnpackRow(rows[k], cells);
    os::vio::writeCells(hvps, static_cast<USHORT>(usStartLine + k), 0, cells, VT_COLS);
  }
  VtShowCursor(hvps, iCursorRow, iCursorCol);
}

// ---- keys and pastes ----

namespace {

// The emulator's bytes for a key, after the answers still waiting; under gLock.
std::string takeOutput() {
  std::string out;
  out.swap(gAnswers);
  return out;
}

// The keys the emulator translates by its modes; the others keep their meaning: F1, F3, F4 and F10
// (and Page Up and Down) are the program's commands and never come here as characters.
bool emulatorKey(USHORT vkey, USHORT fs, VTermKey* pKey) {
  switch (vkey) {
    case VK_UP: *pKey = VTERM_KEY_UP; return true;
    case VK_DOWN: *pKey = VTERM_KEY_DOWN; return true;
    case VK_LEFT: *pKey = VTERM_KEY_LEFT; return true;
    case VK_RIGHT: *pKey = VTERM_KEY_RIGHT; return true;
    case VK_HOME: *pKey = VTERM_KEY_HOME; return !(fs & KC_CTRL);  // Ctrl+Home clears and homes
    case VK_END: *pKey = VTERM_KEY_END; return true;
    case VK_BACKTAB: *pKey = VTERM_KEY_TAB; return true;  // with Shift: CSI Z
    case VK_INSERT: *pKey = VTERM_KEY_INS; return !(fs & KC_SHIFT);  // Shift+Insert pastes
    case VK_DELETE: *pKey = VTERM_KEY_DEL; return true;
    case VK_F2: *pKey = static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)); return true;
    case VK_F5: case VK_F6: case VK_F7: case VK_F8: case VK_F9:
      *pKey = static_cast<VTermKey>(VTERM_KEY_FUNCTION(5 + vkey - VK_F5));
      return true;
    case VK_F11: *pKey = static_cast<VTermKey>(VTERM_KEY_FUNCTION(11)); return true;
    case VK_F12: *pKey = static_cast<VTermKey>(VTERM_KEY_FUNCTION(12)); return true;
    default: return false;
  }
}

VTermModifier modifiers(USHORT fs) {
  int mod = VTERM_MOD_NONE;
  if (fs & KC_SHIFT) mod |= VTERM_MOD_SHIFT;
  if (fs & KC_ALT) mod |= VTERM_MOD_ALT;
  if (fs & KC_CTRL) mod |= VTERM_MOD_CTRL;
  return static_cast<VTermModifier>(mod);
}

// Ctrl with a key that is no letter: the control codes of xterm (the VT220's: Ctrl+2 to Ctrl+8 stand for
// the punctuation a VT100 keyboard had there); 0 for none, 0x100 for NUL, told apart from none.
int controlOf(UCHAR ch, USHORT vkey) {
  if (vkey == VK_SPACE) return 0x100;
  switch (ch) {
    case ' ': case '@': case '2': return 0x100;
    case '[': case '3': return 0x1B;
    case '\\': case '4': return 0x1C;
    case ']': case '5': return 0x1D;
    case '^': case '6': return 0x1E;
    case '_': case '/': case '7': return 0x1F;
    case '?': case '8': return 0x7F;
    default: return 0;
  }
}

}  // namespace

BOOL VtKey(USHORT fs, UCHAR ch, USHORT vkey, std::string* pOut) {
  std::lock_guard<std::mutex> lock(gLock);
  *pOut = takeOutput();
  if (!gVt || (fs & KC_KEYUP)) return FALSE;
  VTermKey key;
  if ((fs & KC_VIRTUALKEY) && emulatorKey(vkey, fs, &key)) {
    vterm_keyboard_key(gVt, key, modifiers(vkey == VK_BACKTAB ? fs | KC_SHIFT : fs));
    *pOut += takeOutput();
    return TRUE;
  }
  const std::string esc = (fs & KC_ALT) ? "\x1b" : "";
  if (fs & KC_CTRL) {
    if (const int code = controlOf(ch, vkey)) {
      *pOut += esc + std::string(1, static_cast<char>(code & 0xFF));
      return TRUE;
    }
    if (!(fs & KC_ALT) || !((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z')) return FALSE;
    *pOut += esc + std::string(1, static_cast<char>(ch & 0x1F));  // Alt+Ctrl+letter
    return TRUE;
  }
  if (ch == 0) return FALSE;
  if (ch < 0x20 || ch == 0x7F || gCp850) {
    // Enter, Backspace, Tab, Esc and, in the code page, every character: the program's byte, after ESC
    if (esc.empty()) return FALSE;
    *pOut += esc + std::string(1, static_cast<char>(ch));
    return TRUE;
  }
  char ach[4];
  *pOut += esc + std::string(ach, VtUtf8(os::cp850::toUnicode(ch), ach));
  return TRUE;
}

std::string VtBracketPaste(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(gLock);
  if (!gVt) return bytes;
  // the answers waiting go at the next catch-up or key, not into the paste
  std::string waiting = takeOutput();
  vterm_keyboard_start_paste(gVt);
  std::string out = takeOutput() + bytes;
  vterm_keyboard_end_paste(gVt);
  out += takeOutput();
  gAnswers = std::move(waiting);
  return out;
}

BOOL VtCodePage() { return gCp850; }
