// Frame sizing: the page from the client size, the frame kept to the whole space, the scroll bars
// coming and going, the sizing grid, and the reset at each Open Port.
#include <algorithm>

#include "ring/circleq.h"
#include "screen/avio.h"
#include "screen/aviostate.h"

PFNWP pfnOldFrameWndProc;  // assigned once by the start-up code before the frame gets any message

// window thread only: what the platform's tracking is given
static TRACKINFO tiTrackInfo;

// Whole cells in a client extent, not below 0; a cell measured as 0 counts as a page of 5.
static SHORT CellsIn(SHORT sExtent, LONG lCell) {
  if (lCell == 0) return 5;
  return static_cast<SHORT>(std::max<LONG>(sExtent / lCell, 0));
}

MRESULT AvioSize(HWND hWnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (!fCreated) return 0;
  cchPgHeight = CellsIn(static_cast<SHORT>(SHORT2FROMMP(mp2)), lChHeight);
  cchPgWidth = CellsIn(static_cast<SHORT>(SHORT1FROMMP(mp2)), lChWidth);
  cchMaxVert = static_cast<SHORT>(std::max(kRows - cchPgHeight, 0));
  cchMaxHorz = static_cast<SHORT>(std::max(kCols - cchPgWidth, 0));
  fNeedHorz = cchMaxHorz > 0;
  fNeedVert = cchMaxVert > 0;
  iCurCol = std::min(iCurCol, cchMaxHorz);
  AvioSetScrollBar(hWndHScroll, iCurCol, cchMaxHorz);
  iTopLine = std::min(iTopLine, cchMaxVert);
  AvioSetScrollBar(hWndVScroll, iTopLine, cchMaxVert);
  Refresh(FALSE);
  return WinDefAVioWindowProc(hWnd, static_cast<USHORT>(msg), mp1, mp2);
}

void AvioStartup(HWND hWndClient) {
  QueInit();
  AvioClear();
  SWP swp{};
  WinQueryWindowPos(hWndClient, &swp);
  AvioSize(hWndClient, 0, MPVOID, MPFROM2SHORT(swp.cx, swp.cy));
}

// Attaches a bar to the frame or parks it on the object window when its need changed, and has the
// frame lay out its controls again.
static void ShowBar(HWND hWndBar, USHORT fNeed, USHORT fNeeded, ULONG flFrame) {
  if (!fNeed == !fNeeded) return;
  WinSetParent(hWndBar, fNeed ? hWndSBParent : HWND_OBJECT, FALSE);
  WinEnableWindowUpdate(hWndBar, FALSE);
  WinSendMsg(hWndSBParent, WM_UPDATEFRAME, MPFROMLONG(flFrame), MPVOID);
  WinEnableWindowUpdate(hWndBar, TRUE);
}

void AvioAdjustFrame(PSWP pSWP) {
  const USHORT fNeededHorz = fNeedHorz;
  const USHORT fNeededVert = fNeedVert;
  if (pSWP->fs & SWP_MINIMIZE) fNeedVert = fNeedHorz = FALSE;
  if (pSWP->cx == 0 || pSWP->cy == 0) return;
  fNeedVert = pSWP->cy < iMaxFrameHeight;
  fNeedHorz = pSWP->cx < iMaxFrameWidth + (fNeedVert ? lVSBWidth : 0);
  // decided again, now allowing for the horizontal bar's height
  fNeedVert = pSWP->cy < iMaxFrameHeight + (fNeedHorz ? lHSBHeight : 0);
  const LONG lVBar = fNeedVert ? lVSBWidth : 0;
  const LONG lHBar = fNeedHorz ? lHSBHeight : 0;
  pSWP->cx = std::min(pSWP->cx, iMaxFrameWidth + lVBar);
  pSWP->cy = std::min(pSWP->cy, iMaxFrameHeight + lHBar);
  AvioSize(NULLHANDLE, 0, MPVOID, MPFROM2SHORT(pSWP->cx - lVBar - lMiscWidth, pSWP->cy - lHBar - lMiscHeight));
  ShowBar(hWndHScroll, fNeedHorz, fNeededHorz, FCF_HORZSCROLL);
  ShowBar(hWndVScroll, fNeedVert, fNeededVert, FCF_VERTSCROLL);
}

USHORT AvioMinMax(PSWP pSWP) {
  if (!(pSWP->fs & (SWP_MAXIMIZE | SWP_RESTORE))) return FALSE;
  if (pSWP->fs & SWP_MAXIMIZE) {
    // exactly the whole space, keeping the proposed top and right edges
    pSWP->x += pSWP->cx - iMaxFrameWidth;
    pSWP->cx = iMaxFrameWidth;
    pSWP->y += pSWP->cy - iMaxFrameHeight;
    pSWP->cy = iMaxFrameHeight;
  }
  AvioAdjustFrame(pSWP);
  return TRUE;
}

void AvioTrackFrame(HWND hWnd, MPARAM mpTrackFlags) {
  WinSendMsg(hWnd, WM_QUERYTRACKINFO, mpTrackFlags, MPFROMP(&tiTrackInfo));
  WinTrackRect(hWnd, NULLHANDLE, &tiTrackInfo);
}

void AvioQueryTrackInfo(PTRACKINFO pTI) {
  pTI->fs |= TF_GRID;
  pTI->cxGrid = static_cast<SHORT>(lChWidth);
  pTI->cyGrid = static_cast<SHORT>(lChHeight);
  pTI->ptlMinTrackSize.x = 2 * pTI->cxBorder + lMiscWidth;
  pTI->ptlMinTrackSize.y = 2 * pTI->cyBorder + lMiscHeight;
  pTI->ptlMaxTrackSize.x = static_cast<SHORT>(2 * pTI->cxBorder + iMaxFrameWidth) + lVSBWidth;
  pTI->ptlMaxTrackSize.y = static_cast<SHORT>(2 * pTI->cyBorder + iMaxFrameHeight) + lHSBHeight;
}

MRESULT NewFrameWndProc(HWND hWnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_ADJUSTWINDOWPOS:
      AvioAdjustFrame(static_cast<PSWP>(PVOIDFROMMP(mp1)));
      return pfnOldFrameWndProc(hWnd, msg, mp1, mp2);
    case WM_QUERYTRACKINFO: {
      const MRESULT mr = pfnOldFrameWndProc(hWnd, msg, mp1, mp2);
      AvioQueryTrackInfo(static_cast<PTRACKINFO>(PVOIDFROMMP(mp2)));
      return MRFROMSHORT(SHORT1FROMMR(mr));
    }
    default:
      return pfnOldFrameWndProc(hWnd, msg, mp1, mp2);
  }
}
