// The screen's shared state, the clearing of the space and the cursor shape.
#include "screen/avio.h"
#include "screen/aviostate.h"

// window thread only; the measurements are written once by GetMeasurements, the page state by
// AvioSize and the scrolling, the handles by AvioInit
LONG lChWidth;
LONG lChHeight;
LONG lHSBHeight;
LONG lVSBWidth;
LONG lMiscWidth;
LONG lMiscHeight;
SHORT iMaxWidth;
SHORT iMaxHeight;
SHORT iMaxFrameWidth;
SHORT iMaxFrameHeight;
USHORT fCreated;
HDC hDC;
HVPS hVPS;
VIOCURSORINFO vci;
HWND hWndHScroll;
HWND hWndVScroll;
HWND hWndSBParent;
USHORT fNeedHorz;
USHORT fNeedVert;
SHORT cchPgWidth;
SHORT cchPgHeight;
SHORT cchMaxHorz;
SHORT cchMaxVert;
SHORT iCurCol;
SHORT iTopLine;
const BYTE Blank[2] = {0x20, 0x07};
USHORT acchShown[kRows];

void AvioClear() {
  VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 0xFFFF, Blank, hVPS);
  for (USHORT& cch : acchShown) cch = 0;
}

void ScrollRows(SHORT sLines) {
  const USHORT cLines = static_cast<USHORT>(sLines < 0 ? -sLines : sLines);
  if (sLines >= 0) {
    VioScrollUp(0, 0, 0xFFFF, 0xFFFF, cLines, Blank, hVPS);
  } else {
    VioScrollDn(0, 0, 0xFFFF, 0xFFFF, cLines, Blank, hVPS);
  }
  USHORT acch[kRows];
  for (int r = 0; r < kRows; ++r) {
    const int rFrom = r + sLines;
    acch[r] = rFrom >= 0 && rFrom < kRows ? acchShown[rFrom] : 0;
  }
  for (int r = 0; r < kRows; ++r) acchShown[r] = acch[r];
}

void WantCursor(BOOL fYes) {
  vci.attr = fYes ? 0 : 0xFFFF;
  // a block over the whole cell height, one cell wide
  vci.yStart = 0;
  vci.cEnd = static_cast<USHORT>(lChHeight - 1);
  vci.cx = 0;
  VioSetCurType(&vci, hVPS);
}
