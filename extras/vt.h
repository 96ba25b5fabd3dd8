// Terminal emulation (--vt): the received bytes go through an xterm-compatible emulator (libvterm)
// instead of line assembly, and the page shows its cells and a scroll-back of VT_SCROLLBACK lines.
// Owned by extras; VtStart on the window thread before the window; VtFeed on the screen writer; the rest
// on the window thread. Everything here shares one lock, held only for the short bodies of these calls.
#pragma once

#include <string>

#include "os/os2def.h"
#include "ring/circleq.h"

#define VT_ROWS 25
#define VT_COLS 80
#define VT_SCROLLBACK 10000

// Makes the emulator, before it is hooked in at the two seams: vtFeed as the screen writer's feed
// (pThdFeed) and vtPageSource as the page's lines (pAvioPageSource). fCp850: the far end speaks in
// code page 850, not UTF-8. A later call starts a fresh screen with the code page it names.
void VtStart(BOOL fCp850);
extern const struct _PAGESOURCE vtPageSource;
// Open Port: a fresh screen, no scroll-back, nothing to answer.
void VtReset();

// Screen writer: the block's bytes from *pi on through the emulator, up to the end or to the line feed
// that brings the newest line cHoldAt or more lines past the window's page, with *pi moved past what was
// taken; returns the lines it scrolled off the top, and in *pcBehind how far the newest line is past the
// page. Before VtStart the bytes are taken and nothing is shown.
USHORT VtFeed(const _LINEINFO* pli, SHORT* pi, SHORT cHoldAt, SHORT* pcBehind);
// Any thread: whether a catch-up would find anything to take: answers, or rows changed or scrolled
// since they were drawn.
USHORT VtUndrawn();
// The two, as the screen writer takes them (pThdFeed).
extern const struct _THDFEED vtFeed;

// The page's lines, as the screen moves and draws them (see _PAGESOURCE in screen/avio.h). The first
// also hands what the emulator answered since (DSR, DA, window size) to the port writer, after any key
// already typed and before any typed later.
SHORT VtUpdateHead(SHORT nRows, USHORT bPage, USHORT bPaging);
SHORT VtPageUp(SHORT nRows);
// Page Mode was turned off: the view stands on the live screen again, however far back it stood, and
// every row of it counts as not drawn.
void VtFollow();
// A view whose lines the scroll-back dropped (Page Mode or a page back held it) first moves to the
// oldest line kept, and every row of it counts as not drawn.
void VtDraw(USHORT usLineNum, USHORT usHowMany, USHORT usStartLine, USHORT fForced, HVPS hvps);

// Window thread: a key as WM_CHAR carries it (fs, ch in code page 850, vkey). TRUE when it is the
// emulation's, *pOut then ending with its bytes under the emulator's modes; FALSE when it goes on to
// the program's own translation (Ctrl+L, Ctrl+letter, Ctrl+Home, Enter, Backspace, Tab, Esc, and with
// code page 850 the typed characters). Either way *pOut begins with the answers not yet handed on,
// which go out before the key.
BOOL VtKey(USHORT fs, UCHAR ch, USHORT vkey, std::string* pOut);
// Window thread: a paste's bytes as they go out: wrapped in ESC[200~ ... ESC[201~ when the far end
// asked for bracketed paste (?2004).
std::string VtBracketPaste(const std::string& bytes);
// Whether the far end speaks code page 850 (--charset cp850).
BOOL VtCodePage();

// Any thread: cp as UTF-8 at out (1 to 4 bytes); returns how many.
int VtUtf8(char32_t cp, char* out);
