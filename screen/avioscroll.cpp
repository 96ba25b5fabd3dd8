// The scroll bars: moving the view within the 25-line page and across the 80 columns.
#include <algorithm>

#include "screen/avio.h"
#include "screen/aviostate.h"

void AvioSetScrollBar(HWND hWndBar, SHORT sPos, SHORT sMax) {
  WinSendMsg(hWndBar, SBM_SETSCROLLBAR, MPFROM2SHORT(sPos, 0), MPFROM2SHORT(0, sMax));
}

void AvioScroll(USHORT SB_Command, USHORT usPosition, USHORT fHorizontal) {
  SHORT& iPos = fHorizontal ? iCurCol : iTopLine;
  const SHORT sPage = fHorizontal ? cchPgWidth : cchPgHeight;
  const SHORT sMax = fHorizontal ? cchMaxHorz : cchMaxVert;
  switch (SB_Command) {
    case SB_LINEUP: iPos = static_cast<SHORT>(std::max(iPos - 1, 0)); break;
    case SB_LINEDOWN: iPos = static_cast<SHORT>(std::min(iPos + 1, static_cast<int>(sMax))); break;
    case SB_PAGEUP: iPos = static_cast<SHORT>(std::max(iPos - sPage, 0)); break;
    case SB_PAGEDOWN: iPos = static_cast<SHORT>(std::min(iPos + sPage, static_cast<int>(sMax))); break;
    case SB_SLIDERTRACK: iPos = static_cast<SHORT>(usPosition); break;
    default: break;
  }
  // while the slider is dragged the bar moves it itself
  if (SB_Command != SB_SLIDERTRACK) AvioSetScrollBar(fHorizontal ? hWndHScroll : hWndVScroll, iPos, sMax);
  Refresh(FALSE);
}
