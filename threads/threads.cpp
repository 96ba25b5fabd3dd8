// The three worker threads of a connection and the buffers between them, the port and the ring.
#include "threads/threads.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

#include "os/win/msgqueue.h"
#include "os/win/pmwin.h"
#include "port/comport.h"

#define PAUSE_MS 100  // the longest time-limited wait of a worker, and the retry pace after a failure
// While lines keep coming, an update follows the last one after this gap, or sooner once this many lines
// have ended since: a line that hands over a few bytes every 100 us would otherwise wake the window for
// each block, and the page leaves room for 25 lines before a catch-up turns Page Mode on.
#define UPDATE_GAP_MS 1
#define UPDATE_LINES  4
// A block that leaves bytes of its device read in the port's buffer is followed by the next one at once,
// so the window is asked with the read's last block; a read of many lines asks once its lines are this
// far past the page, so that the catch-up is under way before the screen writer meets the hold.
#define UPDATE_EARLY_LINES 12
// The rows of the page that the window's catch-up keeps the newest line on.
#define PAGE_ROWS 25
// While the page follows the newest line, a screen writer this many lines past the page waits for the
// window's next catch-up: five short of the 25 at which a catch-up turns Page Mode on, so that a window
// that answers within the hold never finds a page's worth, and a screen that counts its lines another
// way has five lines of room.
#define HOLD_LINES 20
// The longest such wait, then the screen writer goes on: longer than the stalls this machine gives an
// ordinary thread (up to 6 ms measured), and well inside what the line holds meanwhile (a tty's 4 KiB
// and up to 64 KiB in the kernel, more than 50 ms even at 1.2 MB/s; a pseudo-terminal's far end simply
// blocks). A window that does not catch up within it has fallen behind, and the paging rule applies.
#define HOLD_MS 20

struct MessageTable {
  CHAR ach[MESSAGE_COUNT * MESSAGE_WIDTH];
};

static constexpr MessageTable BuildMessages(const CHAR* const (&apsz)[MESSAGE_COUNT]) {
  MessageTable table{};
  for (int i = 0; i < MESSAGE_COUNT; ++i) {
    for (int j = 0; apsz[i][j] != '\0'; ++j) table.ach[MESSAGE_WIDTH * i + j] = apsz[i][j];
  }
  return table;
}

static constexpr MessageTable tblMessages = BuildMessages({
    "Error opening port",
    "Error writing port",
    "Error reading port",
    "Circular buffer overflowing",
});
const CHAR (&aszMessage)[MESSAGE_COUNT * MESSAGE_WIDTH] = tblMessages.ach;

// written by both the window and the screen writer, each time as a whole value
std::atomic<USHORT> fNoUpdate{TRUE};

// ---- thread set ----
// written only by the window thread (ThdInitialize, ThdTerminate); the workers test it at every pass
static std::atomic<USHORT> fAlive{FALSE};
// set by ThdInitialize before the workers start; they only read it
static HWND hWndMaster = NULLHANDLE;
// window thread only: the workers of the latest connection, 0 once joined
static TID tidWPT, tidRPT, tidWST;
// window thread only: the status of the last ComInit
static USHORT rcOpen = NO_ERROR;
// TRUE while the screen writer waits on lSemOverflow for an answer to a delivered report; the window
// thread must not join it then, because that answer is the window's own work
static std::atomic<USHORT> fStalled{FALSE};
// event: a failed read or a refused overflow report waits on it for PAUSE_MS; cleared only by
// ThdTerminate, so that the pause ends at once when the connection does
static RAMSEM lSemPause{0};

// ---- the window's catch-ups ----
// catch-ups so far; the window thread counts, the screen writer watches for the next
static std::atomic<ULONG> ulCatchUps{0};
// TRUE while the last catch-up left the page following the newest line (Page Mode off); window thread
static std::atomic<USHORT> fFollowing{TRUE};
// event: a held screen writer waits on it; cleared by ThdCaughtUp and ThdTerminate
static RAMSEM lSemCaughtUp{0};
// screen writer only: the count of catch-ups when it last began to hold
static ULONG ulHeldAt = 0;
// the bound of a hold: written by ThdSetHoldLimit, read by the screen writer at each hold
static std::atomic<LONG> lHoldMs{HOLD_MS};

// ---- type-ahead buffer ----
// places guarded by lSemLock; the window thread puts, the port writer takes
static CHAR TypeAhead[TYPEAHEAD_SIZE];
// window thread only: the place of the last character stored
static SHORT nBufLoc = -1;
// changed under lSemLock; the full and empty tests read it without the lock
static std::atomic<SHORT> nChars{0};
static RAMSEM lSemLock{0};   // lock: nChars and the places of TypeAhead
static RAMSEM lSemEmpty{0};  // event: the port writer waits while the buffer is empty
static RAMSEM lSemFull{0};   // event: ThdPutChar waits while the buffer is full
// TRUE from ThdKeyComing until the port writer takes it
static std::atomic<USHORT> fKeyComing{FALSE};
// port writer only, reset by ThdInitialize: a failed write was reported in this connection
static BOOL fWriteReported = FALSE;

// ---- the hand-offs of the read-ahead line ----
// the processor that the port reader and the screen writer share; reset by ThdInitialize
static PROCSHARE lHandOffCpu{-1};
// how many of the two are bound to it: with both, a wait for the other sleeps at once, since the other
// cannot run on that processor while this thread looks for it; each adds itself at its start
static std::atomic<USHORT> cSharingCpu{0};
// TRUE when the block handed over took the last bytes the port's buffer held; the reader writes it
// before each hand-off, the screen writer reads it before it gives the line back
static std::atomic<USHORT> fLastOfRead{TRUE};

// ---- read-ahead queue of one line ----
// the reader owns it while cliReadAhead is 0, the screen writer while it is 1
static _LINEINFO aliReadAhead[1];
// changed under lSemRALock; the reader's and the screen writer's tests read it without the lock
static std::atomic<SHORT> cliReadAhead{0};
static RAMSEM lSemRALock{0};    // lock: cliReadAhead
static RAMSEM lSemRAFull{0};    // event: the reader waits while the read-ahead line is occupied
static RAMSEM lSemRAEmpty{0};   // event: the screen writer waits while no read-ahead line is there
static RAMSEM lSemOverflow{0};  // event: the screen writer waits after an overflow report until ThdReset
// TRUE from ThdStageReady until the screen writer next asks the stage
static std::atomic<USHORT> fStageReady{FALSE};
// fixed by ThdInitialize before the workers start; read by line assembly on the screen writer
static USHORT fWrap = TRUE;
// line-error bits not reported yet: the reader adds them, whichever worker posts the next code-2
// report takes them; the steady clock's milliseconds when the last one was posted
static std::atomic<USHORT> usErrPending{0};
static std::atomic<ULONG> ulLastReadReport{0};

static void ReportReadErrors(USHORT usErr, BOOL fPaced);

static void Report(USHORT usCode, LONG lValue) {
  WinPostMsg(hWndMaster, WM_THDMESSAGE, MPFROMSHORT(usCode), MPFROMLONG(lValue));
}

// Waits on an armed event for at most lTimeout, unless the condition is already met or the connection
// has ended. The waiter arms (sets) first and tests last, so that a clear in between is not lost.
// fLong: the clear needs another thread's wake-up first, so the wait sleeps at once (DosSemWaitLong).
static void WaitUnless(HSEM hsem, LONG lTimeout, BOOL (*pfnReady)(), BOOL fLong = FALSE) {
  DosSemSet(hsem);
  if (pfnReady() || !fAlive) return;
  if (fLong) DosSemWaitLong(hsem, lTimeout);
  else DosSemWait(hsem, lTimeout);
}

// Looks at the condition, giving up the processor between looks, until it holds, the connection ends
// or ulMicros pass: for a wait too short to sleep through.
static void WatchUnless(ULONG ulMicros, BOOL (*pfnReady)()) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(ulMicros);
  while (!pfnReady() && fAlive && std::chrono::steady_clock::now() < end) std::this_thread::yield();
}

static BOOL Never() { return FALSE; }
static BOOL TypeAheadFilled() { return nChars >= 1; }
static BOOL TypeAheadFilledOrKeyComing() { return nChars >= 1 || fKeyComing; }
static BOOL ReadAheadFree() { return cliReadAhead == 0; }
static BOOL ReadAheadFilled() { return cliReadAhead > 0; }
static BOOL CaughtUpSinceHold() { return ulCatchUps != ulHeldAt; }
static BOOL ReadAheadFilledOrStageReady() { return cliReadAhead > 0 || fStageReady; }
static BOOL HandOffsShareCpu() { return cSharingCpu == 2; }

// The port reader and the screen writer, each at its start: one processor for both.
static void ShareHandOffCpu() {
  if (DosShareProcessor(&lHandOffCpu)) ++cSharingCpu;
}

static void JoinThread(TID* ptid) {
  if (*ptid != 0) DosWaitThread(*ptid);
  *ptid = 0;
}

// ---- thread set ----

SHORT ThdCreate(PFNTHREAD Routine, TID* tidThread) {
  *tidThread = 0;
  return static_cast<SHORT>(DosCreateThread(Routine, tidThread));
}

void ThdInitialize(HWND hWnd, _COM Term) {
  ThdTerminate();
  // A screen writer left stalled by the last Close Port may still wait for an answer that is queued
  // behind this very command; it drops its line once released, so release it here rather than hang.
  DosSemClear(&lSemOverflow);
  JoinThread(&tidWST);

  fAlive = TRUE;
  hWndMaster = hWnd;
  nBufLoc = -1;
  nChars = 0;
  fKeyComing = FALSE;
  fWriteReported = FALSE;
  cliReadAhead = 0;
  lHandOffCpu = -1;
  cSharingCpu = 0;
  fLastOfRead = TRUE;
  fStageReady = FALSE;
  fWrap = Term.fWrap;
  usErrPending = 0;
  ulLastReadReport = 0;  // the first report of a connection goes at once
  // an update the last connection left outstanding may never be answered (its queue was drained)
  fNoUpdate = TRUE;

  rcOpen = ComInit(Term);
  if (rcOpen != NO_ERROR) Report(THDMSG_OPEN, 0);

  ThdCreate(WritePortThread, &tidWPT);
  ThdCreate(ReadPortThread, &tidRPT);
  ThdCreate(WriteScreenThread, &tidWST);
}

void ThdTerminate() {
  if (!fAlive) return;
  fAlive = FALSE;
  // wakes a reader inside ComRead and a writer held by flow control
  ComClose();
  DosSemClear(&lSemEmpty);
  DosSemClear(&lSemRAFull);
  DosSemClear(&lSemRAEmpty);
  DosSemClear(&lSemPause);
  DosSemClear(&lSemCaughtUp);
  JoinThread(&tidWPT);
  JoinThread(&tidRPT);
  // fAlive is cleared before fStalled is read: a writer that stalls later sees the end and leaves
  if (!fStalled) JoinThread(&tidWST);
  // bits the pace held back: the next Open Port zeroes them, and Errors! shows them after Close Port
  if (usErrPending != 0) ReportReadErrors(0, FALSE);
}

void ThdDoBreak() {
  ComBreak();
  DosSleep(1000);
  ComUnbreak();
}

void ThdReset() { DosSemClear(&lSemOverflow); }

LONG ThdSetHoldLimit(LONG lMs) { return lHoldMs.exchange(lMs); }

void ThdCaughtUp(BOOL fPaging) {
  fFollowing = !fPaging;
  ++ulCatchUps;
  DosSemClear(&lSemCaughtUp);
}

USHORT ThdOpenError() { return rcOpen; }

// ---- type-ahead buffer and port writer ----

SHORT ThdPutChar(CHAR ch) {
  if (nChars >= TYPEAHEAD_SIZE) {
    DosSemSet(&lSemFull);
    // after a successful wait the writer has taken one, and only this thread adds
    if (nChars >= TYPEAHEAD_SIZE) {
      const USHORT rc = DosSemWait(&lSemFull, PAUSE_MS);
      if (rc != NO_ERROR) return static_cast<SHORT>(rc);
    }
  }
  const SHORT iLoc = static_cast<SHORT>((nBufLoc + 1) % TYPEAHEAD_SIZE);
  const USHORT rc = DosSemRequest(&lSemLock, PAUSE_MS);
  if (rc != NO_ERROR) return static_cast<SHORT>(rc);
  nBufLoc = iLoc;
  TypeAhead[iLoc] = ch;
  ++nChars;
  DosSemClear(&lSemEmpty);
  DosSemClear(&lSemLock);
  return 0;
}

SHORT ThdPutString(const CHAR* a, SHORT n) {
  for (SHORT i = 0; i < n; ++i) {
    const SHORT rc = ThdPutChar(a[i]);
    if (rc != 0) return rc;
  }
  return 0;
}

SHORT ThdRoom() { return static_cast<SHORT>(TYPEAHEAD_SIZE - nChars); }

void ThdKeyComing() {
  if (!fAlive) return;
  fKeyComing = TRUE;
  DosSemClear(&lSemEmpty);
}

USHORT (*pfnThdWriteHook)(CHAR ch) = nullptr;

// A write failed: told once a connection, since a line that went away fails every character after it
// (a box for each, hundreds of them under a paste); what waits behind the character is dropped, so
// that it never reaches this device, or the next one, with a hole in it.
static void WriteFailed(SHORT* pMyLoc) {
  if (!fWriteReported) Report(THDMSG_WRITE, 0);
  fWriteReported = TRUE;
  DosSemRequest(&lSemLock, SEM_INDEFINITE_WAIT);
  *pMyLoc = static_cast<SHORT>((*pMyLoc + nChars) % TYPEAHEAD_SIZE);
  nChars = 0;
  DosSemClear(&lSemFull);
  DosSemClear(&lSemLock);
}

void WritePortThread() {
  SHORT MyLoc = -1;
  const auto pfnWrite = pfnThdWriteHook;  // fixed for the connection
  while (fAlive) {
    if (nChars < 1) {
      if (fKeyComing.exchange(FALSE)) WatchUnless(KEY_WATCH_US, TypeAheadFilled);
      else WaitUnless(&lSemEmpty, SEM_INDEFINITE_WAIT, TypeAheadFilledOrKeyComing);
      continue;
    }
    if (DosSemRequest(&lSemLock, SEM_INDEFINITE_WAIT) != NO_ERROR) continue;
    MyLoc = static_cast<SHORT>((MyLoc + 1) % TYPEAHEAD_SIZE);
    const CHAR ch = TypeAhead[MyLoc];
    --nChars;
    DosSemClear(&lSemFull);
    DosSemClear(&lSemLock);
    // outside the lock: flow control may hold this write for long; a write that Close Port released is
    // no failure to tell the user about
    const USHORT rcWrite = pfnWrite ? pfnWrite(ch) : ComWrite(ch);
    if (rcWrite != NO_ERROR && fAlive) WriteFailed(&MyLoc);
  }
}

// ---- port reader ----

void (*pfnThdReadHook)(USHORT rc, const _LINEINFO* pli) = nullptr;

static ULONG MsNow() {
  return static_cast<ULONG>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
}

// Posts a code-2 report of the error bits not reported yet. fPaced: unless one went out less than
// PAUSE_MS ago, because lines with errors are read one after another at once and a report for each
// would fill the window's queue; the bits then wait for the next report. Bits of a refused post wait too.
static void ReportReadErrors(USHORT usErr, BOOL fPaced) {
  usErrPending |= usErr;
  const ULONG ulNow = MsNow();
  if (fPaced && ulNow - ulLastReadReport < PAUSE_MS) return;
  const USHORT usBits = usErrPending.exchange(0);
  // a line error whose bits the other worker took between the look and the exchange: a report of none
  // would clear the error word Errors! shows (a failed read is reported whatever its word)
  if (fPaced && usBits == 0) return;
  ulLastReadReport = ulNow;
  if (!WinPostMsg(hWndMaster, WM_THDMESSAGE, MPFROMSHORT(THDMSG_READ),
                  MPFROMLONG(static_cast<LONG>(static_cast<SHORT>(usBits))))) {
    usErrPending |= usBits;
  }
}

void ReadPortThread() {
  _LINEINFO* pli = &aliReadAhead[0];
  ShareHandOffCpu();
  while (fAlive) {
    if (cliReadAhead >= 1) {
      // the next bytes are awaited while the screen writer uses this block up: when they come, the
      // line is free again and neither thread has slept for the other
      ComWaitInput();
      WaitUnless(&lSemRAFull, PAUSE_MS, ReadAheadFree, HandOffsShareCpu());
      continue;
    }
    pli->cch = 0;
    const USHORT rc = ComRead(pli);
    if (pfnThdReadHook) pfnThdReadHook(rc, pli);
    // a read that Close Port released is no failure of the line, and its report would overwrite the
    // error word that Errors! shows
    if (!fAlive) break;
    if (rc != NO_ERROR) {
      // the bytes of this read are not handed on
      const BOOL fLineError = pli->cch > 0;
      ReportReadErrors(ComError(), fLineError);
      // a read that failed outright (no port, the device gone) would fail again at once: the next one
      // comes after a pause, while what arrives meanwhile waits in the device; after a line error the
      // line goes on and is read again at once
      if (!fLineError) WaitUnless(&lSemPause, PAUSE_MS, Never);
      continue;
    }
    if (pli->cch > 0) {
      fLastOfRead = !ComInputBuffered();
      DosSemRequest(&lSemRALock, SEM_INDEFINITE_WAIT);
      ++cliReadAhead;
      DosSemClear(&lSemRALock);
      DosSemClear(&lSemRAEmpty);
    }
  }
}

BOOL ThdBlockPending() { return ReadAheadFilled(); }

// ---- screen writer ----

const _THDFEED* pThdFeed = nullptr;

// Stores the line under assembly, waiting out a full ring with the overflow hand-shake. FALSE when the
// connection ended first: the line is then dropped, because the next Open Port empties the ring before
// it can join this thread, and a late store would land in the new connection's ring.
static BOOL StoreLine(const _LINEINFO* pli) {
  while (!QueInsertLine(pli)) {
    if (!fAlive) return FALSE;
    DosSemSet(&lSemOverflow);
    // nobody releases this thread without the report, so a refused one is posted again
    while (!WinPostMsg(hWndMaster, WM_THDMESSAGE, MPFROMSHORT(THDMSG_OVERFLOW), MPFROMSHORT(1))) {
      WaitUnless(&lSemPause, PAUSE_MS, Never);
      if (!fAlive) return FALSE;
    }
    fStalled = TRUE;
    if (fAlive) DosSemWait(&lSemOverflow, SEM_INDEFINITE_WAIT);
    fStalled = FALSE;
    if (!fAlive) return FALSE;
  }
  return TRUE;
}

// Asks the window to catch up unless an update is outstanding: one at a time, or a flood of them fills
// the window's queue and its reports are refused; the window sets fNoUpdate again once it has drawn,
// and a refused post is tried again. Cleared before the post: the window may draw, and set it, before
// WinPostMsg has returned. TRUE when this call posted one.
static BOOL PostUpdate() {
  if (!fNoUpdate.exchange(FALSE)) return FALSE;
  if (WinPostMsg(hWndMaster, WM_THDUPDATE, MPVOID, MPVOID)) return TRUE;
  fNoUpdate = TRUE;
  return FALSE;
}

// The pace of the screen writer's updates (its own): the first after a quiet spell goes at once.
struct _UPDATEPACE {
  std::chrono::steady_clock::time_point tmPosted;  // the last update posted
  USHORT cLines = 0;                               // lines ended since then
  BOOL fHeld = FALSE;                              // an update waits for the gap to end
  BOOL fCovering = FALSE;                          // nothing was stored since the last post
};

// Posts an update, or holds it back while the last one is less than UPDATE_GAP_MS old and fewer than
// UPDATE_LINES lines have ended since.
static void RequestUpdate(_UPDATEPACE* pPace) {
  const auto tmNow = std::chrono::steady_clock::now();
  pPace->fHeld = pPace->cLines < UPDATE_LINES && tmNow - pPace->tmPosted < std::chrono::milliseconds(UPDATE_GAP_MS);
  if (pPace->fHeld || !PostUpdate()) return;
  pPace->tmPosted = tmNow;
  pPace->cLines = 0;
  pPace->fCovering = TRUE;
}

// An update still outstanding that was posted after the last store: the window's catch-up will find
// every line there is, so an idle pass needs neither to post nor to hold one back for the gap.
static BOOL UpdateCovers(const _UPDATEPACE* pPace) { return pPace->fCovering && !fNoUpdate; }

// How far past the page the newest line may get before HoldForWindow would hold: SHRT_MAX when it
// would not (Page Mode on, or held already since the last catch-up).
static SHORT HoldDueAt() { return fFollowing && ulCatchUps != ulHeldAt ? HOLD_LINES : SHRT_MAX; }

// Holds the screen writer, cBehind lines past the window's page, until the window's next catch-up or
// for lHoldMs, whichever comes first; only while the page follows, from HOLD_LINES on, and not again
// until a catch-up has come since the last hold: a window that fails to answer within the bound meets
// the paging rule. The window is asked now, not at the pace's next turn.
static void HoldForWindow(SHORT cBehind, _UPDATEPACE* pPace) {
  if (HoldDueAt() == SHRT_MAX || cBehind < HOLD_LINES) return;
  ulHeldAt = ulCatchUps;
  if (PostUpdate()) {
    pPace->tmPosted = std::chrono::steady_clock::now();
    pPace->cLines = 0;
    pPace->fHeld = FALSE;
  }
  WaitUnless(&lSemCaughtUp, lHoldMs, CaughtUpSinceHold);
}

const _LINEINFO* (*pfnThdStageHook)(BOOL fFresh, const _LINEINFO* pliRead, BOOL* pfTook) = nullptr;

void ThdStageReady() {
  fStageReady = TRUE;
  DosSemClear(&lSemRAEmpty);
}

// The reader may fill the read-ahead line again.
static void GiveBackReadAhead() {
  DosSemRequest(&lSemRALock, SEM_INDEFINITE_WAIT);
  --cliReadAhead;
  DosSemClear(&lSemRALock);
  DosSemClear(&lSemRAFull);
}

// The stage's next block, offering it the read-ahead line when one waits.
static const _LINEINFO* TakeStaged(decltype(pfnThdStageHook) pfnStage, BOOL fFresh) {
  fStageReady = FALSE;  // before the stage looks: echo handed to it after the look is not lost
  BOOL fTook = FALSE;
  const _LINEINFO* pli = pfnStage(fFresh, cliReadAhead > 0 ? &aliReadAhead[0] : nullptr, &fTook);
  if (fTook) GiveBackReadAhead();
  return pli;
}

void WriteScreenThread() {
  _LINEINFO liQueueEntry{};  // the line under assembly
  SHORT iLinePos = 0;        // next unprocessed byte of the read-ahead line
  BOOL fMore = FALSE;        // the read-ahead line still holds unprocessed bytes
  _UPDATEPACE pace;
  BOOL fUpdateDeferred = FALSE;  // the last block left its update to the read's last block
  ShareHandOffCpu();
  // with a stage, line assembly takes the blocks it makes, and the read-ahead line goes back as it is taken
  const auto pfnStage = pfnThdStageHook;  // fixed for the connection
  const BOOL fStaged = pfnStage != nullptr;
  BOOL fFresh = TRUE;
  const _LINEINFO* pliSource = &aliReadAhead[0];
  ulHeldAt = ulCatchUps - 1;  // the first hold needs no catch-up before it
  // what an idle pass asks of the screen's source: the ring's lines, or the emulation's news
  const _THDFEED* const pFeed = pThdFeed;  // fixed for the connection
  USHORT (*const pfnUndrawn)() = pFeed ? pFeed->pfnUndrawn : QueUndrawn;
  while (fAlive) {
    if (fStaged && !fMore) {
      pliSource = TakeStaged(pfnStage, fFresh);
      fMore = pliSource->cch > 0;
      fFresh = FALSE;
    }
    if (fMore || (!fStaged && cliReadAhead > 0)) {
      pace.fCovering = FALSE;
      SHORT cFeedBehind = 0;  // with the emulation: how far its newest line is past the page
      if (pFeed) {
        // the terminal emulation takes the block in place of line assembly and the ring, stopping where
        // a hold is due, as line assembly stops at each line end
        pace.cLines = static_cast<USHORT>(pace.cLines + pFeed->pfnFeed(pliSource, &iLinePos, HoldDueAt(), &cFeedBehind));
        HoldForWindow(cFeedBehind, &pace);
      } else {
        Process(pliSource, &liQueueEntry, &iLinePos);
        if (!StoreLine(&liQueueEntry)) break;
        if (liQueueEntry.fComplete) {
          ++pace.cLines;
          // the newest ring line, and the cursor with it, moves to the next line as soon as one ends
          liQueueEntry.cch = 0;
          liQueueEntry.fDrawn = FALSE;
          liQueueEntry.fComplete = FALSE;
          if (!StoreLine(&liQueueEntry)) break;
          HoldForWindow(QueLinesPastPage(PAGE_ROWS), &pace);
        }
      }
      fMore = static_cast<USHORT>(iLinePos) < pliSource->cch;
      if (!fMore) {
        iLinePos = 0;
        // a block that left bytes of its read in the port's buffer leaves the update to the read's last
        // block (UPDATE_EARLY_LINES); told before the line goes back, the reader then tells of the next
        const SHORT cPastPage = pFeed ? cFeedBehind : QueLinesPastPage(PAGE_ROWS);
        fUpdateDeferred = !fStaged && !fLastOfRead && cPastPage < UPDATE_EARLY_LINES;
        if (!fStaged) GiveBackReadAhead();
        // under a steady line the reader has the next block ready before this one is used up, so an
        // update waiting for an idle pass would let a page of lines pile up past the screen
        if (!fUpdateDeferred) RequestUpdate(&pace);
        // nor may line errors of the reads between wait for an idle pass, once the pace lets them go
        if (usErrPending != 0) ReportReadErrors(0, TRUE);
      }
    } else {
      // line errors the reader has not reported yet, after a burst: the line may stay quiet for long
      if (usErrPending != 0) ReportReadErrors(0, TRUE);
      // an update that would find every line drawn wakes the window for nothing; lines waiting past a
      // page that Page Mode holds, or that Page Mode let go of, are not drawn, so they still ask; not
      // while the rest of the read waits in the port's buffer (the read's last block asks), nor while
      // the update the last block posted is on its way
      const BOOL fReadGoesOn = fUpdateDeferred && ComInputBuffered();
      if (!fReadGoesOn && !UpdateCovers(&pace) && (pace.fHeld || pfnUndrawn())) RequestUpdate(&pace);
      // while the reader waits for the device, the next block cannot come within a look
      WaitUnless(&lSemRAEmpty, pace.fHeld ? UPDATE_GAP_MS : PAUSE_MS,
                 fStaged ? ReadAheadFilledOrStageReady : ReadAheadFilled, HandOffsShareCpu() || ComAwaitingDevice());
    }
  }
}

// ---- line assembly ----

void Process(const _LINEINFO* lCmd, _LINEINFO* lOutput, SHORT* pi) {
  const SHORT cchSource = static_cast<SHORT>(lCmd->cch);
  const CHAR* pchSource = lCmd->szText;
  CHAR* pchLine = lOutput->szText;
  SHORT i = *pi;
  USHORT cch = lOutput->cch;
  for (; i < cchSource && pchSource[i] != '\n'; ++i) {
    const CHAR c = pchSource[i];
    switch (c) {
      case '\0':
      case '\r':  // a carriage return never moves back to the line's start
        break;
      case '\a':
        WinAlarm(HWND_DESKTOP, WA_NOTE);
        break;
      case '\b':  // the character stays beyond cch: the cursor moves back onto it
        if (cch > 0) --cch;
        break;
      case '\t': {
        const USHORT cchTab = static_cast<USHORT>((cch & ~7u) + 8);
        if (cchTab < LINE_WIDTH) {
          std::memset(pchLine + cch, ' ', cchTab - cch);
          cch = cchTab;
        }
        break;
      }
      default:
        if (cch < LINE_WIDTH) {
          pchLine[cch++] = c;
        } else if (fWrap) {
          // this byte begins the next line
          lOutput->cch = cch;
          lOutput->fComplete = TRUE;
          lOutput->fDrawn = FALSE;
          *pi = i;
          return;
        }
        // wrap off: the rest of the line past column 80 is lost up to the next line feed
        break;
    }
  }
  lOutput->cch = cch;
  lOutput->fComplete = i < cchSource;  // the loop stopped at a line feed
  if (lOutput->fComplete) ++i;
  lOutput->fDrawn = FALSE;
  *pi = i;
}
