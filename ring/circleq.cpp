// The 150-line ring: head, tail, and the lock that guards both and the slots.
#include "ring/circleq.h"

#include <atomic>
#include <cstring>

#include "os/dos/doscalls.h"

// guarded by lSemMyQueue; the window thread moves iHead, the screen writer moves iTail.
// Both are atomics because QueQuery, QueCompleteLine and QueUpdateHead read them without the lock.
static _LINEINFO aliRing[RING_LINES];
static std::atomic<SHORT> iHead{0};
static std::atomic<SHORT> iTail{0};
static USHORT fFirst = FALSE;
static RAMSEM lSemMyQueue{0};

static SHORT Wrap(int i) { return static_cast<SHORT>(((i % RING_LINES) + RING_LINES) % RING_LINES); }

static SHORT Distance() { return Wrap(iTail.load() - iHead.load()); }

void QueInit() {
  DosSemRequest(&lSemMyQueue, SEM_INDEFINITE_WAIT);
  fFirst = TRUE;
  iHead = 0;
  iTail = 0;
  for (auto& li : aliRing) li.cch = 0;
  DosSemClear(&lSemMyQueue);
}

USHORT QueInsertLine(const _LINEINFO* pli) {
  DosSemRequest(&lSemMyQueue, SEM_INDEFINITE_WAIT);
  SHORT target = iTail;
  if (fFirst) {
    fFirst = FALSE;
  } else if (aliRing[target].fComplete) {
    // a new line is needed; it may never take the slot of the page's top line
    const SHORT next = Wrap(target + 1);
    if (next == iHead) {
      DosSemClear(&lSemMyQueue);
      return FALSE;
    }
    target = next;
    iTail = next;
  }
  LineCopy(pli, &aliRing[target]);
  DosSemClear(&lSemMyQueue);
  return TRUE;
}

_LINEINFO* QueQuery(SHORT LineNum) { return &aliRing[Wrap(LineNum + iHead.load())]; }

// How far the head must move for the newest line, d lines below it, to stand on the page's last row.
static SHORT LinesBelow(SHORT d, SHORT nRows) { return d >= nRows ? static_cast<SHORT>(d - nRows + 1) : 0; }

// The same, at most one page.
static SHORT LinesPastPage(SHORT d, SHORT nRows) {
  const SHORT n = LinesBelow(d, nRows);
  return n > nRows ? nRows : n;
}

SHORT QueLinesPastPage(SHORT nRows) { return LinesBelow(Distance(), nRows); }

SHORT QueUpdateHead(SHORT nRows, USHORT bPage, USHORT bPaging) {
  // the newest line on the page: nothing to do and no lock (a line stored after this look asks again)
  if (LinesPastPage(Distance(), nRows) == 0) return 0;
  DosSemRequest(&lSemMyQueue, SEM_INDEFINITE_WAIT);
  // taken again under the lock: a line stored since the look above must not be emptied as a row past it
  SHORT n = LinesPastPage(Distance(), nRows);
  if (bPage) {
    // the new page's rows below the newest line must not show an earlier lap of the ring
    for (SHORT i = n; i < nRows; ++i) aliRing[Wrap(iHead + nRows + i)].cch = 0;
    n = nRows;
  } else if (bPaging) {
    n = 0;
  }
  iHead = Wrap(iHead + n);
  DosSemClear(&lSemMyQueue);
  return n;
}

SHORT QuePageUp(SHORT nRows) {
  DosSemRequest(&lSemMyQueue, SEM_INDEFINITE_WAIT);
  const SHORT d = Distance();
  SHORT n = static_cast<SHORT>(RING_LINES - 1 - d);
  if (n > nRows) n = nRows;
  if (n != 0) {
    iHead = Wrap(iHead - n);
    for (SHORT i = 0; i < n; ++i) aliRing[Wrap(iHead + nRows + i)].fDrawn = FALSE;
  }
  DosSemClear(&lSemMyQueue);
  return n;
}

void LineCopy(const _LINEINFO* pliSrc, _LINEINFO* pliDst) {
  pliDst->fDrawn = pliSrc->fDrawn;
  pliDst->fComplete = pliSrc->fComplete;
  pliDst->cch = pliSrc->cch;
  std::memcpy(pliDst->szText, pliSrc->szText, pliSrc->cch);
}

void QueAdvance(SHORT n) {
  DosSemRequest(&lSemMyQueue, SEM_INDEFINITE_WAIT);
  iHead = Wrap(iHead + n);
  DosSemClear(&lSemMyQueue);
}

USHORT QueCompleteLine() { return aliRing[iTail.load()].fComplete; }

_LINEINFO* QueLastLine() {
  DosSemRequest(&lSemMyQueue, SEM_INDEFINITE_WAIT);
  _LINEINFO* pli = &aliRing[iTail.load()];
  if (pli->cch < LINE_WIDTH) pli->szText[pli->cch] = '\0';
  DosSemClear(&lSemMyQueue);
  return pli;
}

void QueFill() {
  for (int i = 0; i < 25; ++i) {
    aliRing[i].cch = LINE_WIDTH;
    for (int j = 0; j < LINE_WIDTH; ++j) aliRing[i].szText[j] = static_cast<CHAR>('0' + (i * j) % 10);
  }
  iHead = 0;
  iTail = 24;
}

// Copies one view line for drawing and marks it drawn, unless it is drawn and not fForced. Lock held.
static USHORT CopyForDrawLocked(SHORT LineNum, USHORT fForced, _LINEINFO* pliCopy) {
  _LINEINFO* pli = &aliRing[Wrap(LineNum + iHead.load())];
  const USHORT fDraw = !pli->fDrawn || fForced;
  if (fDraw) {
    LineCopy(pli, pliCopy);
    pli->fDrawn = TRUE;
  }
  return fDraw;
}

void QueCopyLinesForDraw(SHORT LineNum, SHORT cLines, USHORT fForced, _LINEINFO* ali, USHORT* afCopied) {
  DosSemRequest(&lSemMyQueue, SEM_INDEFINITE_WAIT);
  for (SHORT k = 0; k < cLines; ++k) afCopied[k] = CopyForDrawLocked(static_cast<SHORT>(LineNum + k), fForced, &ali[k]);
  DosSemClear(&lSemMyQueue);
}

USHORT QueUndrawn() {
  DosSemRequest(&lSemMyQueue, SEM_INDEFINITE_WAIT);
  USHORT fUndrawn = FALSE;
  for (SHORT k = 0, d = Distance(); k <= d && !fUndrawn; ++k) fUndrawn = !aliRing[Wrap(iHead.load() + k)].fDrawn;
  DosSemClear(&lSemMyQueue);
  return fUndrawn;
}
