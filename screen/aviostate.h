// The state and inner operations that the screen's source files share, and that its tests set and read.
// Owned by avio; not for other modules. Window thread only.
#pragma once

#include "os/os2def.h"
#include "os/win/pmwin.h"
#include "os/vio/vio.h"
#include "os/vio/viospace.h"
#include "ring/circleq.h"

// the space's geometry: the page is kRows ring lines of kCols columns each
using os::vio::kCols;
using os::vio::kRows;
static_assert(LINE_WIDTH == kCols, "a ring line fills exactly one row of the space");
static_assert(RING_LINES > kRows, "the ring holds more than a page, or paging back shows nothing");

// all of it is used on the window thread only; the measurements are written once, by GetMeasurements
extern LONG lChWidth;           // character cell width, pels
extern LONG lChHeight;          // character cell height
extern LONG lHSBHeight;         // horizontal scroll bar height
extern LONG lVSBWidth;          // vertical scroll bar width
extern LONG lMiscWidth;         // frame width outside the client, scroll bar not counted
extern LONG lMiscHeight;        // frame height outside the client, scroll bar not counted
extern SHORT iMaxWidth;         // client width that shows all kCols columns
extern SHORT iMaxHeight;        // client height that shows all kRows rows
extern SHORT iMaxFrameWidth;    // frame width showing all kCols columns, no vertical bar
extern SHORT iMaxFrameHeight;   // frame height showing all kRows rows, no horizontal bar
extern USHORT fCreated;         // the space exists and is bound to the window
extern HDC hDC;                 // the client window's device context
extern HVPS hVPS;               // the presentation space
extern VIOCURSORINFO vci;       // the cursor shape last set
extern HWND hWndHScroll;        // the frame's scroll bars, attached or parked on HWND_OBJECT
extern HWND hWndVScroll;
extern HWND hWndSBParent;       // the frame, the scroll bars' parent while shown
extern USHORT fNeedHorz;        // fewer than kCols columns fit
extern USHORT fNeedVert;        // fewer than kRows rows fit
extern SHORT cchPgWidth;        // whole columns that fit in the client
extern SHORT cchPgHeight;       // whole rows that fit in the client
extern SHORT cchMaxHorz;        // largest horizontal scroll position
extern SHORT cchMaxVert;        // largest vertical scroll position
extern SHORT iCurCol;           // column at the window's left edge
extern SHORT iTopLine;          // view line in the window's top row
extern const BYTE Blank[2];     // the fill cell: a space, light grey on black

// How many cells from the left of each row may show text, so that a line drawn shorter blanks the rest.
extern USHORT acchShown[kRows];

void WantCursor(BOOL fYes);
// Moves every row up sLines rows (down for a negative count), the rows left open blank, and what
// acchShown says with them.
void ScrollRows(SHORT sLines);
void GetMeasurements();
void Update(USHORT usLineNum, USHORT usHowMany, USHORT usStartLine, BOOL fForced);
void Refresh(BOOL fRedraw);
// Sets a scroll bar's slider position and its range 0 to sMax.
void AvioSetScrollBar(HWND hWndBar, SHORT sPos, SHORT sMax);
void AvioAdjustFrame(PSWP pSWP);
void AvioQueryTrackInfo(PTRACKINFO pTI);
