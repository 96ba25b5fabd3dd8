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

void QueInit();
USHORT QueInsertLine(const _LINEINFO* pli);
_LINEINFO* QueQuery(SHORT LineNum);
SHORT QueUpdateHead(SHORT nRows, USHORT bPage, USHORT bPaging);
SHORT QuePageUp(SHORT nRows);
void LineCopy(const _LINEINFO* pliSrc, _LINEINFO* pliDst);
void QueAdvance(SHORT n);
USHORT QueCompleteLine();
_LINEINFO* QueLastLine();
void QueFill();
// Window thread: under the lock, copies view line LineNum into *pliCopy and marks the slot drawn when it
// is not drawn yet or fForced; returns FALSE (and copies nothing) otherwise. A line stored after the
// copy carries fDrawn FALSE again, so a line that changes while it is drawn is drawn once more.
USHORT QueCopyForDraw(SHORT LineNum, USHORT fForced, _LINEINFO* pliCopy);
// Screen writer: whether a line from the page's top to the newest is not drawn yet, that is, whether a
// screen update would find anything to move or draw. Under the lock.
USHORT QueUndrawn();
