// Creating, binding, measuring, painting and closing the presentation space.
#include "screen/avio.h"
#include "screen/aviostate.h"

void GetMeasurements() {
  lHSBHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL);
  lVSBWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
  lMiscHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYBYTEALIGN) + WinQuerySysValue(HWND_DESKTOP, SV_CYMENU) +
                WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) + 2 * WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER);
  lMiscWidth = 2 * WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
  // the device context is bound to the space already, so these are the cell's dimensions
  DevQueryCaps(hDC, CAPS_CHAR_HEIGHT, 1, &lChHeight);
  DevQueryCaps(hDC, CAPS_CHAR_WIDTH, 1, &lChWidth);
  iMaxWidth = static_cast<SHORT>(kCols * static_cast<SHORT>(lChWidth));
  iMaxHeight = static_cast<SHORT>(kRows * static_cast<SHORT>(lChHeight));
  iMaxFrameWidth = static_cast<SHORT>(lMiscWidth + iMaxWidth);
  iMaxFrameHeight = static_cast<SHORT>(lMiscHeight + iMaxHeight);
}

void AvioInit(HWND hWndFrame, HWND hWndClient) {
  hDC = WinOpenWindowDC(hWndClient);
  VioCreatePS(&hVPS, kRows, kCols, 0, 1, 0);
  VioAssociate(hDC, hVPS);
  fCreated = TRUE;
  VioSetCurPos(0, 0, hVPS);
  hWndHScroll = WinWindowFromID(hWndFrame, FID_HORZSCROLL);
  hWndVScroll = WinWindowFromID(hWndFrame, FID_VERTSCROLL);
  hWndSBParent = WinQueryWindow(hWndHScroll, QW_PARENT, FALSE);
  // the frame starts with both bars attached
  fNeedVert = fNeedHorz = TRUE;
  GetMeasurements();
  WantCursor(TRUE);
}

void AvioPaint(HWND hWnd) {
  static HPS hPS;
  static RECTL rcl;
  hPS = WinBeginPaint(hWnd, NULLHANDLE, &rcl);
  // the whole space, whatever was invalid
  VioShowPS(kRows, kCols, 0, hVPS);
  WinEndPaint(hPS);
}

void AvioClose() {
  VioAssociate(NULLHANDLE, hVPS);
  VioDestroyPS(hVPS);
  fCreated = FALSE;
}
