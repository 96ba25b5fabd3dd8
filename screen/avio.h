// The screen: the 25 x 80 presentation space bound to the client window, the ring's page drawn into it,
// scrolling, paging and frame sizing. Owned by avio; called by the shell's start-up code and client
// window procedure. Window thread only; the worker threads reach the screen by posting WM_THDUPDATE.
#pragma once

#include "os/os2def.h"
#include "os/win/pmwin.h"

// The frame's procedure before NewFrameWndProc was subclassed in; the shell's start-up code assigns it.
extern PFNWP pfnOldFrameWndProc;

// Character-cell screen and cursor.
void AvioInit(HWND hWndFrame, HWND hWndClient);
void AvioClose();
void AvioPaint(HWND hWnd);
void AvioClear();

// Screen update, scrolling and paging.
void AvioScroll(USHORT SB_Command, USHORT usPosition, USHORT fHorizontal);
// Brings the space up to date with the ring; fPage asks for a whole page forward. Returns TRUE.
USHORT AvioUpdateLines(USHORT fPage, USHORT* pfPaging);
void AvioRedraw();
void AvioPageUp();

// Frame sizing and tracking.
void AvioStartup(HWND hWndClient);
MRESULT AvioSize(HWND hWnd, ULONG msg, MPARAM mp1, MPARAM mp2);
USHORT AvioMinMax(PSWP pSWP);
void AvioTrackFrame(HWND hWnd, MPARAM mpTrackFlags);
MRESULT NewFrameWndProc(HWND hWnd, ULONG msg, MPARAM mp1, MPARAM mp2);
