// The connection engine: the port writer, the port reader and the screen writer, the type-ahead buffer,
// the read-ahead line, line assembly and the reports to the window.
// Owned by threads; the client window calls every Thd function on the window thread; the workers post only.
//
// The path of a received byte, by function and file (thread in brackets):
//  1. DosRead, os/serial/serial.cpp [port reader]: waits for the device or the close's wake (a busy
//     line, whose reads come less than 2 ms apart, is let run up to 2 ms first: InputBuffer::settleMs);
//     one device read takes what the driver holds, up to 4 KiB, into the port's buffer
//     (os/serial/inbuf.cpp), which shows it whole to the receive hook (the line log, when extras/ sets it).
//  2. ComRead, port/comport.cpp: up to 80 bytes of it into the read-ahead line, then the COM error word.
//  3. ReadPortThread, here: shows the read to pfnThdReadHook (the link's watch, when extras/ sets it), hands
//     the read-ahead line on (cliReadAhead, lSemRAEmpty), waits for the next bytes (ComWaitInput, which
//     fills the port's buffer), then on lSemRAFull until the screen writer gives the line back. A screen
//     writer that finds no block while the reader waits for the device sleeps at once (ComAwaitingDevice).
//     The reader and the screen writer share one processor (DosShareProcessor), so that each of a read's
//     hand-offs is a switch on it, not a wake-up of another; then neither looks for the other.
//  4. WriteScreenThread, here [screen writer]: Process builds the line under assembly from it, ending
//     a line at a line feed or, in wrap mode, before the 81st printing character.
//  5. StoreLine -> QueInsertLine, ring/circleq.cpp: stores it as the ring's newest line under
//     lSemMyQueue; a full ring posts THDMSG_OVERFLOW and waits until ThdReset.
//  6. RequestUpdate -> PostUpdate, here: when the read-ahead line is used up and it took the last bytes
//     of its device read (or the read's lines reach 12 past the page), or on an idle pass while lines
//     are not drawn, posts WM_THDUPDATE unless one is outstanding (fNoUpdate); while lines keep
//     coming, at most one a millisecond unless four lines have ended since the last. While Page Mode is
//     off, a line that ends HOLD_LINES past the page waits for the window's catch-up (HoldForWindow,
//     ThdCaughtUp), for a bounded time, so that a window that keeps up follows any burst.
//  7. WinPostMsg, os/win/msgqueue.cpp, queues it and wakes the window thread, whose drain
//     (os/win/winqueue.cpp) passes it, through main's WinGetMsg and WinDispatchMsg or straight from a
//     box's loop, to WinSendMsg (os/win/winregistry.cpp) [window thread].
//  8. ClientWndProc -> CatchUp, shell/client.cpp -> AvioUpdateLines, screen/avioupdate.cpp:
//     QueUpdateHead moves the page down to the newest line, ScrollRows (screen/aviocore.cpp) scrolls
//     the space as far (VioScrollUp), and Update draws each line not drawn yet (QueCopyLinesForDraw) with
//     VioWrtCharStr and VioSetCurPos; the TRUE it returns goes to fNoUpdate, so the next update may be
//     posted, and ThdCaughtUp lets a held screen writer go on.
//  9. The Vio calls, os/vio/viospace.cpp, change the space's cells and mark their rows; nothing more.
// 10. Back in WinSendMsg, followSpaces, os/vio/vioview.cpp: the view takes the marked rows and has
//     what they cover shown, at most once a frame: on an X display it composes them into a free one of
//     two shared-memory images and puts that on the window without waiting (os/vio/present.cpp);
//     elsewhere (the offscreen platform) it asks Qt to repaint them.
// 11. Qt's paint of the client, os/win/winframe.cpp (an exposure on X), sends WM_PAINT: AvioPaint
//     (screen/avioinit.cpp) calls VioShowPS, and when WinSendMsg returns the view draws the space's
//     rows at once (glyphs from os/vio/glyphs.cpp).
#pragma once

#include <atomic>

#include "os/os2def.h"
#include "os/dos/doscalls.h"
#include "port/comdef.h"
#include "ring/circleq.h"

// Private messages from the worker threads to the client window.
#define WM_THDUPDATE  0x1000  // new lines are in the ring; mp1 0, mp2 0
#define WM_THDMESSAGE 0x1001  // a report; mp1 the code, mp2 its value

// Codes of WM_THDMESSAGE (mp1); each indexes its text in aszMessage.
#define THDMSG_OPEN     0  // ThdInitialize: the port could not be opened or configured; value 0
#define THDMSG_WRITE    1  // port writer: a character could not be written (the first of a connection;
                           // what was queued behind it is dropped); value 0
#define THDMSG_READ     2  // port reader: a read failed or reported line errors; value the COM error word
#define THDMSG_OVERFLOW 3  // screen writer: the ring is full and it waits for ThdReset; value 1

#define MESSAGE_COUNT 4
#define MESSAGE_WIDTH 80
#define TYPEAHEAD_SIZE 2056
#define KEY_WATCH_US 300  // ThdKeyComing: how long the woken port writer looks for the key's character

// The texts of the report codes: the text of code c starts at byte 80 x c, its field filled up with NUL.
extern const CHAR (&aszMessage)[MESSAGE_COUNT * MESSAGE_WIDTH];
// TRUE while the screen writer may post WM_THDUPDATE: the window stores TRUE after each update,
// the screen writer stores FALSE once a post was accepted, so that one update is outstanding at a time.
extern std::atomic<USHORT> fNoUpdate;

// ---- thread set (window thread) ----
// Ends a connection still running, waits for the previous connection's threads, resets the buffers,
// opens the port (a failure is reported with THDMSG_OPEN) and starts the three workers.
void ThdInitialize(HWND hWnd, _COM Term);
// Ends the connection: closes the port, wakes every worker and joins them; returns at once when closed.
// A screen writer stalled on an unanswered overflow report is joined by the next ThdInitialize.
void ThdTerminate();
// Holds the line in the break state for 1000 ms.
void ThdDoBreak();
// Releases the screen writer after the window has answered an overflow report.
void ThdReset();
// After every catch-up of the screen with the ring (an update, a size change, Page Down, the answer to an
// overflow report), and at Open Port once the ring is emptied: fPaging TRUE while Page Mode holds the page. While Page Mode is off, a screen
// writer that ran nearly a page ahead of the window waits for this call, for a bounded time.
void ThdCaughtUp(BOOL fPaging);
// Sets the bound of that wait, in ms (HOLD_MS in threads.cpp unless set), and returns the one it
// replaces: a test that must not depend on how the machine schedules its threads sets a longer one.
LONG ThdSetHoldLimit(LONG lMs);
// Starts one worker on the platform's default stack; 0 or the platform's error code.
SHORT ThdCreate(PFNTHREAD Routine, TID* tidThread);
// The status of the last ComInit: 0 after a good open.
USHORT ThdOpenError();

// ---- type-ahead buffer (window thread in, port writer out) ----
// 0 when stored; ERROR_SEM_TIMEOUT when the buffer stayed full, or the lock taken, for 100 ms.
SHORT ThdPutChar(CHAR ch);
// Stores n characters, stopping at the first that fails; 0 or that failure's code.
SHORT ThdPutString(const CHAR* a, SHORT n);
// The places free in the type-ahead buffer, 0 to TYPEAHEAD_SIZE: a caller that must not wait stores
// no more than this many (only the window thread stores, so they stay free until it does).
SHORT ThdRoom();
// A key press is on its way from the window system (window thread, before the key is translated): a
// port writer asleep on an empty buffer wakes now and looks for the character for up to KEY_WATCH_US
// before it sleeps again, so that its wake-up overlaps the translation instead of following it.
// Nothing while no connection runs; a key that brings no character costs that look and no more.
void ThdKeyComing();
// An addition's way to the port for each character the port writer takes (the sent line's map and
// echo): writes it and returns 0 or the failed write's code. None (nullptr) unless set before Open Port
// (the port writer takes it as it starts).
extern USHORT (*pfnThdWriteHook)(CHAR ch);
void WritePortThread();

// ---- incoming path ----
// An addition's look at every read, on the port reader right after ComRead: its status and the line
// it read into (cch bytes, which a line error does not take back). None (nullptr) unless set before
// Open Port.
extern void (*pfnThdReadHook)(USHORT rc, const _LINEINFO* pli);
// Any thread: TRUE while a block the reader handed on waits for the screen writer or is being used up
// by it; FALSE once every byte read is in the ring (or dropped by a line error), or with a stage
// (pfnThdStageHook) once the stage has taken it.
BOOL ThdBlockPending();
// An addition's stage between the read-ahead line and line assembly (the received line's map, echo, a
// hex dump). None (nullptr) unless set before Open Port (the screen writer takes it as it starts);
// called on the screen writer only. It returns the next block to assemble (cch 0: none now), its own,
// unchanged until its next call; fFresh on a connection's first call. pliRead, when not nullptr, is the
// read-ahead line, which the stage may take (copy) whole: *pfTook TRUE when it did, and the line goes
// back to the reader at once.
extern const _LINEINFO* (*pfnThdStageHook)(BOOL fFresh, const _LINEINFO* pliRead, BOOL* pfTook);
// Any thread: the stage has bytes that did not come from a read (echo); an idle screen writer asks it.
void ThdStageReady();
void ReadPortThread();
// The terminal emulation (--vt), on the screen writer, in place of line assembly and the ring: pfnFeed
// takes a block's bytes from *pi on, moving *pi past them, and stops early only after the line feed that
// brings the newest line cHoldAt or more lines past the window's page; it returns how many lines it
// scrolled and puts in *pcBehind how far the newest line is past the page; pfnUndrawn says, as QueUndrawn says of the ring, whether a catch-up
// would find anything to take. None (nullptr, the program's own path) unless set before Open Port.
struct _THDFEED {
  USHORT (*pfnFeed)(const _LINEINFO* pli, SHORT* pi, SHORT cHoldAt, SHORT* pcBehind);
  USHORT (*pfnUndrawn)();
};
extern const _THDFEED* pThdFeed;
void WriteScreenThread();
// Line assembly: appends the bytes of lCmd from *pi to lOutput until a line feed (consumed) or, in wrap
// mode, an 81st printing character (left for the next line); sets lOutput's fComplete and fDrawn.
void Process(const _LINEINFO* lCmd, _LINEINFO* lOutput, SHORT* pi);
