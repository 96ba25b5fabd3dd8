// The frame of the cell view's tests.
#include "viewtest.h"

#include <QWidget>

#include "os/vio/viospace.h"
#include "os/win/winregistry.h"

namespace viewtest {

HVPS gHvps = 0;

namespace {

MRESULT viewPaintProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg != WM_PAINT) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  RECTL rcl;
  const HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
  VioShowPS(25, 80, 0, gHvps);
  WinEndPaint(hps);
  return MRFROMSHORT(0);
}

}  // namespace

void ViewTest::SetUp() {
  WinRegisterClass(1, "ViewClient", viewPaintProc, CS_SYNCPAINT, 0);
  ULONG fl = 0;  // a bare frame: the client is all of it
  hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fl, "ViewClient", "", 0, 0, 1, &hwndClient);
  const HDC hdc = WinOpenWindowDC(hwndClient);
  DevQueryCaps(hdc, CAPS_CHAR_WIDTH, 1, &cx);
  DevQueryCaps(hdc, CAPS_CHAR_HEIGHT, 1, &cy);
  ASSERT_EQ(VioCreatePS(&gHvps, 25, 80, 0, 1, 0), 0);
  VioAssociate(hdc, gHvps);
  // Needs the cell size queried above: cells of 8 by 16 pels make the client 640 by 400.
  os::win::widgetOf(hwndClient)->resize(80 * cx, 25 * cy);
}

// Undoes SetUp backwards: the space is detached from the window before it is destroyed, and the
// window goes last.
void ViewTest::TearDown() {
  VioAssociate(NULLHANDLE, gHvps);
  VioDestroyPS(gHvps);
  WinDestroyWindow(hwndFrame);
}

// Writes the cell straight into the space, past the Vio calls, so a test shows or rewrites the row
// afterwards to see it.
void ViewTest::put(int row, int col, unsigned char ch, unsigned char attr) {
  os::vio::spaceOf(gHvps)->cells[row][col] = os::vio::Cell{ch, attr};
}

QImage ViewTest::picture() {
  return os::win::widgetOf(hwndClient)->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool ViewTest::onlyColours(const QImage& cell, QRgb a, QRgb b, bool fBothThere) {
  bool fA = false, fB = false;
  for (int y = 0; y < cell.height(); ++y)
    for (int x = 0; x < cell.width(); ++x) {
      const QRgb p = cell.pixel(x, y) | 0xFF000000;
      if (p == a) fA = true;
      else if (p == b) fB = true;
      else if (fBothThere) return false;  // an edge pel blended between the two
    }
  // With fBothThere false, a must occur and b must not, while other colours pass: a cell may hold
  // blended pels, but a single pel of b fails it.
  return fBothThere ? fA && fB : fA && !fB;
}

}  // namespace viewtest
