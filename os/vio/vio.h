// The character-cell presentation space: 25 x 80 cells of (character, attribute) in memory.
// Owned by os/; the screen module calls it on the window thread; the window layer shows it.
// Calls return 0 or an error; a position outside the space fails and changes nothing.
#pragma once

#include "os/os2def.h"

struct VIOCURSORINFO {
  USHORT yStart;  // first scan line within the cell
  USHORT cEnd;    // last scan line within the cell
  USHORT cx;      // width in pels; 0 is one cell
  USHORT attr;    // 0xFFFF hides the cursor
};

#define ERROR_VIO_ROW      358
#define ERROR_VIO_COL      359
#define ERROR_VIO_INVALID_HANDLE 436
#define ERROR_VIO_INVALID_PARMS  421

USHORT VioCreatePS(HVPS* phvps, SHORT sDepth, SHORT sWidth, SHORT sFormat, SHORT sAttrs, HVPS hvpsReserved);
USHORT VioDestroyPS(HVPS hvps);
// Binds the space to a window's device context (NULLHANDLE unbinds): later changes show at once.
USHORT VioAssociate(HDC hdc, HVPS hvps);
// Repaints the bound window from the space.
USHORT VioShowPS(SHORT sDepth, SHORT sWidth, SHORT sCellOStart, HVPS hvps);
// The window's top left cell becomes (sRow, sColumn).
USHORT VioSetOrg(SHORT sRow, SHORT sColumn, HVPS hvps);
// Rows usTopRow..usBotRow, columns usLeftCol..usRightCol move up (down) by cbLines; the rows left open
// are filled with the cell at pbCell. 0xFFFF means the last row or column; cbLines 0xFFFF fills all.
USHORT VioScrollUp(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol, USHORT cbLines,
                   const BYTE* pbCell, HVPS hvps);
USHORT VioScrollDn(USHORT usTopRow, USHORT usLeftCol, USHORT usBotRow, USHORT usRightCol, USHORT cbLines,
                   const BYTE* pbCell, HVPS hvps);
// Characters into consecutive cells from (usRow, usColumn), cut at the row's end; attributes stay.
USHORT VioWrtCharStr(PCCH pchString, USHORT cbString, USHORT usRow, USHORT usColumn, HVPS hvps);
USHORT VioSetCurPos(USHORT usRow, USHORT usColumn, HVPS hvps);
USHORT VioSetCurType(const VIOCURSORINFO* pvci, HVPS hvps);
