// The screen: the 25 x 80 presentation space bound to the client window, the ring's page drawn into it,
// scrolling, paging and frame sizing. Owned by avio; called by the shell's start-up code and client
// window procedure. Window thread only; the worker threads reach the screen by posting WM_THDUPDATE.
#pragma once

#include "os/os2def.h"
#include "os/win/pmwin.h"

// Every call runs on the window thread and returns nothing that can fail unless it says so; the ring's
// lock is taken only inside the Que calls named, for their short bodies.

// The frame's procedure before NewFrameWndProc was subclassed in; the shell's start-up code assigns it.
extern PFNWP pfnOldFrameWndProc;

// Character-cell screen and cursor.
// Start-up (main), once, before the frame is subclassed: makes the space, binds it to the client's
// device context, takes the frame's scroll bars, measures the cells and shows the block cursor.
void AvioInit(HWND hWndFrame, HWND hWndClient);
// Exit (main), after the message loop: unbinds and destroys the space.
void AvioClose();
// WM_PAINT: shows the whole space, whatever part of the window was invalid.
void AvioPaint(HWND hWnd);
// Fills the whole space with the blank cell.
void AvioClear();

// Screen update, scrolling and paging.
// WM_HSCROLL, WM_VSCROLL: moves the window's view of the page (rows) or of the columns by the bar's
// command, sets the bar (except while its slider is dragged) and brings the window's rows up to date.
void AvioScroll(USHORT SB_Command, USHORT usPosition, USHORT fHorizontal);
// WM_THDUPDATE, Page Down and the answer to an overflow report: moves the ring's head (QueUpdateHead;
// fPage asks for a whole page forward, *pfPaging holds the page), scrolls the space by as many lines and
// draws them, then draws the window's rows not drawn yet (QueCopyLinesForDraw). A whole page moved sets
// *pfPaging. Returns TRUE, which the caller stores in fNoUpdate so that the next update may be posted.
USHORT AvioUpdateLines(USHORT fPage, USHORT* pfPaging);
// The page's lines under terminal emulation (--vt), moved and drawn in place of the ring's: an addition
// sets it before the message loop starts. None (nullptr): the ring. Called on the window thread.
struct _PAGESOURCE {
  SHORT (*pfnUpdateHead)(SHORT nRows, USHORT bPage, USHORT bPaging);  // as QueUpdateHead
  SHORT (*pfnPageUp)(SHORT nRows);                                     // as QuePageUp
  // View lines usLineNum on into the space's rows usStartLine on, usHowMany of them (within the
  // space): each not drawn since it changed, or every one when fForced.
  void (*pfnDraw)(USHORT usLineNum, USHORT usHowMany, USHORT usStartLine, USHORT fForced, HVPS hvps);
};
extern const _PAGESOURCE* pAvioPageSource;

// Ctrl+L and a view that moved a page or more: clears the space and draws the window's rows again.
void AvioRedraw();
// Page Up: moves the ring's head back a page as far as older lines are kept (QuePageUp), scrolls the
// space down by as many lines and draws those that came in at the top.
void AvioPageUp();

// Frame sizing and tracking.
// Open Port, before ThdInitialize: empties the ring (QueInit), blanks the space and takes the client's
// size as a WM_SIZE would.
void AvioStartup(HWND hWndClient);
// WM_SIZE: the whole cells that fit, the scroll ranges and bars, the view kept within them and brought
// up to date; returns the default procedure's result, or 0 (doing nothing) before AvioInit.
MRESULT AvioSize(HWND hWnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// WM_MINMAXFRAME: a maximized frame shows exactly the whole space; TRUE when it handled a maximize or
// restore, FALSE (pSWP untouched) for anything else.
USHORT AvioMinMax(PSWP pSWP);
// WM_TRACKFRAME: tracks the frame's outline on the cell grid, within the sizes NewFrameWndProc reports.
void AvioTrackFrame(HWND hWnd, MPARAM mpTrackFlags);
// The frame's procedure (subclassed in by main): keeps a new frame size within the whole space and shows
// or hides the scroll bars (WM_ADJUSTWINDOWPOS), and gives the tracking grid and limits (WM_QUERYTRACKINFO);
// everything else goes to pfnOldFrameWndProc.
MRESULT NewFrameWndProc(HWND hWnd, ULONG msg, MPARAM mp1, MPARAM mp2);
