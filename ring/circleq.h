// The line ring: 150 received lines, the page head and the newest line (the tail).
// Owned by circleq; the screen writer stores lines, the window thread reads them and moves the head.
// Every change is made under lSemMyQueue; QueQuery and QueCompleteLine read without it.
#pragma once

#include "os/os2def.h"

#define LINE_WIDTH 80
#define RING_LINES 150

struct _LINEINFO {
  CHAR szText[LINE_WIDTH];  // the first cch places are the line; no terminator
  USHORT cch;
  USHORT fComplete;
  USHORT fDrawn;
};

// Every call that takes lSemMyQueue waits for it without a time limit, holds it only for its own short
// body and waits for nothing else meanwhile, so no call here fails for want of the lock.

// Window thread, at each Open Port (AvioStartup), under the lock: empties the ring (head and tail at slot
// 0, every slot's cch 0; texts and flags are left). A screen writer still stalled on an overflow report
// may run meanwhile: it drops its line once released, and never stores it.
void QueInit();
// Screen writer, under the lock: stores *pli as the newest line, in place while the newest is incomplete,
// else in the next slot. FALSE when the ring is full (the next slot is the page's top): nothing changed.
USHORT QueInsertLine(const _LINEINFO* pli);
// Window thread, without the lock: the slot of view line LineNum (0 and up, modulo the ring), itself,
// not a copy. The newest line may be rewritten by the screen writer while it is read; QueCopyLinesForDraw is the
// window's safe read.
_LINEINFO* QueQuery(SHORT LineNum);
// Window thread (AvioUpdateLines): moves the head forward so that the newest line is on the page of
// nRows; bPage moves a whole page (blanking the rows past the newest line), bPaging holds the page
// unless bPage. Returns 0 at once, without the lock, when the newest line is on the page already; else
// measures again and moves under the lock. Returns how far it moved, 0 to nRows.
SHORT QueUpdateHead(SHORT nRows, USHORT bPage, USHORT bPaging);
// Window thread (AvioPageUp), under the lock: moves the head back up to nRows lines, as far as older
// lines are kept, and marks the lines that leave the page's foot not drawn, so that they are drawn
// again when they come back. Returns how far it moved, 0 when no older line is kept.
SHORT QuePageUp(SHORT nRows);
// Under the caller's lock: copies the flags, cch and the first cch characters; the rest of the
// destination's text is left as it was.
void LineCopy(const _LINEINFO* pliSrc, _LINEINFO* pliDst);
// Window thread, under the lock: moves the head n (0 and up) lines forward. Not used by the program.
void QueAdvance(SHORT n);
// Any thread, without the lock: whether the newest line is complete.
USHORT QueCompleteLine();
// Any thread, under the lock: the newest line's slot, with a NUL after its text when it is shorter than
// LINE_WIDTH (a full line is left as it is).
_LINEINFO* QueLastLine();
// A test pattern: slots 0 to 24 filled with digits, head 0, tail 24. Takes no lock, so it must never
// run while a screen writer runs. Not used by the program.
void QueFill();
// Window thread: under one hold of the lock, for view lines LineNum to LineNum + cLines - 1, copies each
// into ali[k] and marks its slot drawn when it is not drawn yet or fForced, with afCopied[k] TRUE; else
// afCopied[k] is FALSE and nothing is copied. The copies show the ring as it stood at one moment, and a
// line stored after its copy carries fDrawn FALSE again, so a line that changes while drawn is drawn again.
void QueCopyLinesForDraw(SHORT LineNum, SHORT cLines, USHORT fForced, _LINEINFO* ali, USHORT* afCopied);
// Any thread, without the lock: how many lines the newest lies past the page of nRows rows (0 while it is
// on the page), as a catch-up now would find them, without the one-page limit of QueUpdateHead.
SHORT QueLinesPastPage(SHORT nRows);
// Screen writer: whether a line from the page's top to the newest is not drawn yet, that is, whether a
// screen update would find anything to move or draw. Under the lock.
USHORT QueUndrawn();
