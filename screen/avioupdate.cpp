// Drawing ring lines into the space: what changed, what scrolled in, and the page moves.
#include <algorithm>

#include "ring/circleq.h"
#include "screen/avio.h"
#include "screen/aviostate.h"

// a row's worth of spaces, to blank what a shorter line leaves
static constexpr struct Blanks {
  CHAR ach[kCols];
  constexpr Blanks() : ach() {
    for (CHAR& ch : ach) ch = ' ';
  }
} blanks;

// window thread only: iTopLine at the last refresh; a page above the top makes the first refresh redraw
static SHORT iOldTopLine = -kRows;

const _PAGESOURCE* pAvioPageSource = nullptr;

static void DrawRingLines(USHORT usLineNum, USHORT usHowMany, USHORT usStartLine, USHORT fForced, HVPS);
static const _PAGESOURCE ringSource = {QueUpdateHead, QuePageUp, DrawRingLines};

// The lines the page shows: the ring's, or the terminal emulation's rows.
static const _PAGESOURCE& Source() { return pAvioPageSource ? *pAvioPageSource : ringSource; }

void Update(USHORT usLineNum, USHORT usHowMany, USHORT usStartLine, BOOL fForced) {
  // rows past the space's last show nothing
  const SHORT cRows = static_cast<SHORT>(std::min<int>(usHowMany, std::max<int>(kRows - usStartLine, 0)));
  Source().pfnDraw(usLineNum, static_cast<USHORT>(cRows), usStartLine, static_cast<USHORT>(fForced), hVPS);
}

static void DrawRingLines(USHORT usLineNum, USHORT usHowMany, USHORT usStartLine, USHORT fForced, HVPS) {
  const SHORT cRows = static_cast<SHORT>(usHowMany);
  _LINEINFO ali[kRows];
  USHORT afCopied[kRows];
  // copied and marked in one hold of the ring's lock: the rows show the ring as it stood at one moment,
  // so no line's beginning stands above a line that came after it, and a line stored meanwhile is left
  // not drawn
  QueCopyLinesForDraw(static_cast<SHORT>(usLineNum), cRows, fForced, ali, afCopied);
  for (SHORT k = 0; k < cRows; ++k) {
    if (!afCopied[k]) continue;
    const _LINEINFO& li = ali[k];
    const USHORT i = static_cast<USHORT>(usStartLine + k);
    if (li.cch != 0) VioWrtCharStr(li.szText, li.cch, i, 0, hVPS);
    // drawn shorter than its row shows (backspaces, then more): the old characters past its end go
    if (li.cch < acchShown[i]) VioWrtCharStr(blanks.ach, acchShown[i] - li.cch, i, li.cch, hVPS);
    acchShown[i] = li.cch;
    // the line is still arriving: the cursor goes just after it
    if (!li.fComplete) VioSetCurPos(i, li.cch, hVPS);
  }
}

void Refresh(BOOL fRedraw) {
  VioSetOrg(0, iCurCol, hVPS);
  const SHORT sDelta = static_cast<SHORT>(iTopLine - iOldTopLine);
  if (sDelta >= kRows || sDelta <= -kRows || fRedraw) {
    AvioRedraw();
  } else if (sDelta < 0) {
    ScrollRows(sDelta);
    Update(iTopLine, static_cast<USHORT>(-sDelta), 0, TRUE);
  } else {
    ScrollRows(sDelta);
    // the window's rows that came in from below
    const SHORT sFirst = cchPgHeight > sDelta ? static_cast<SHORT>(cchPgHeight - sDelta) : 0;
    Update(static_cast<USHORT>(iTopLine + sFirst), static_cast<USHORT>(cchPgHeight - sFirst), sFirst, TRUE);
  }
  iOldTopLine = iTopLine;
}

USHORT AvioUpdateLines(USHORT fPage, USHORT* pfPaging) {
  const SHORT cLines = Source().pfnUpdateHead(kRows, fPage, *pfPaging);
  // a whole page moved: hold it there so a burst ends on one full page
  if (cLines == kRows) *pfPaging = TRUE;
  if (cLines > 0) {
    ScrollRows(cLines);
    Update(static_cast<USHORT>(iTopLine + kRows - cLines), static_cast<USHORT>(cLines),
           static_cast<USHORT>(kRows - cLines), TRUE);
  }
  Update(static_cast<USHORT>(iTopLine), static_cast<USHORT>(cchPgHeight), 0, FALSE);
  return TRUE;
}

void AvioRedraw() {
  AvioClear();
  Update(static_cast<USHORT>(iTopLine), static_cast<USHORT>(cchPgHeight), 0, TRUE);
}

void AvioPageUp() {
  const SHORT cLines = Source().pfnPageUp(kRows);
  ScrollRows(static_cast<SHORT>(-cLines));
  Update(static_cast<USHORT>(iTopLine), static_cast<USHORT>(cLines), 0, TRUE);
}
