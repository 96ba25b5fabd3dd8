// Frame sizing on the real window layer (offscreen): page sizes, the frame clamped to the whole space,
// scroll bars coming and going, maximizing, the sizing grid, and the reset at Open Port.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include "os/vio/viospace.h"
#include "ring/circleq.h"
#include "screen/avio.h"
#include "screen/aviostate.h"
#include "tests/support/lineinfo.h"

namespace {

HWND hWndFrame;   // the test's standard window, made once for the binary
HWND hWndClient;

// The client routes what the screen handles, as the shell's client window does.
MRESULT TestClientWndProc(HWND hWnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_SIZE: return AvioSize(hWnd, msg, mp1, mp2);
    case WM_PAINT: AvioPaint(hWnd); return MRESULT(nullptr);
    // Breaks instead of returning, so the default procedure still sees the message after
    // AvioMinMax has had its chance to change the SWP.
    case WM_MINMAXFRAME: AvioMinMax(static_cast<PSWP>(PVOIDFROMMP(mp1))); break;
    default: break;
  }
  return WinDefWindowProc(hWnd, msg, mp1, mp2);
}

// Keeps the event loop turning for at least 50 ms, because sizing and painting may be queued;
// assertions made sooner could read the old layout.
void Settle() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 50) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

SWP PosOf(HWND hwnd) {
  SWP swp{};
  WinQueryWindowPos(hwnd, &swp);
  return swp;
}

// A bar counts as shown while the frame is its parent. Its visible style is not consulted, so a
// bar detached by reparenting reads as hidden.
bool Shown(HWND hWndBar) { return WinQueryWindow(hWndBar, QW_PARENT, FALSE) == hWndFrame; }

// The one real frame outlives each test and keeps its last size, so a test that depends on the
// size must set it first.
class AvioFrame : public ::testing::Test {
 protected:
  void SetUp() override { GetMeasurements(); }
  void SizeFrame(LONG cx, LONG cy) {
    // With SWP_SIZE alone the two zeros for the position are ignored and the frame stays where it
    // is.
    WinSetWindowPos(hWndFrame, NULLHANDLE, 0, 0, cx, cy, SWP_SIZE);
    Settle();
  }
};

TEST_F(AvioFrame, MeasuresACellAndDrawsABlockCursorOfItsHeight) {
  ASSERT_GT(lChWidth, 0);
  ASSERT_GT(lChHeight, 0);
  const os::vio::Space* space = os::vio::spaceOf(hVPS);
  ASSERT_NE(space, nullptr);
  // Scan lines count from 0, so a cursor reaching the bottom of the cell ends at the height less
  // one.
  EXPECT_EQ(space->cursor.cEnd, lChHeight - 1);
  EXPECT_EQ(space->cursor.attr, 0);
  WantCursor(FALSE);
  EXPECT_EQ(space->cursor.attr, 0xFFFF);
  WantCursor(TRUE);
  EXPECT_EQ(space->cursor.attr, 0);
}

TEST_F(AvioFrame, AFrameDraggedPastTheWholeSpaceStopsThereWithoutBars) {
  SizeFrame(iMaxFrameWidth + 5 * lChWidth, iMaxFrameHeight + 3 * lChHeight);
  const SWP frame = PosOf(hWndFrame);
  EXPECT_EQ(frame.cx, iMaxFrameWidth);
  EXPECT_EQ(frame.cy, iMaxFrameHeight);
  EXPECT_FALSE(Shown(hWndHScroll));
  EXPECT_FALSE(Shown(hWndVScroll));
  const SWP client = PosOf(hWndClient);
  EXPECT_EQ(client.cx, 80 * lChWidth);
  EXPECT_EQ(client.cy, 25 * lChHeight);
  EXPECT_EQ(cchPgWidth, 80);
  EXPECT_EQ(cchPgHeight, 25);
}

TEST_F(AvioFrame, ASmallerFrameBringsBothBarsBackWithTheirRanges) {
  // Starting at the whole space takes the bars away first; otherwise they might simply be left
  // over from the previous test.
  SizeFrame(iMaxFrameWidth, iMaxFrameHeight);
  SizeFrame(iMaxFrameWidth - 10 * lChWidth, iMaxFrameHeight - 5 * lChHeight);
  EXPECT_TRUE(Shown(hWndHScroll));
  EXPECT_TRUE(Shown(hWndVScroll));
  const SWP client = PosOf(hWndClient);
  EXPECT_EQ(cchPgWidth, client.cx / lChWidth);
  EXPECT_EQ(cchPgHeight, client.cy / lChHeight);
  EXPECT_EQ(cchMaxVert, 25 - cchPgHeight);
  const MRESULT range = WinSendMsg(hWndVScroll, SBM_QUERYRANGE, MPVOID, MPVOID);
  EXPECT_EQ(SHORT1FROMMR(range), 0);
  EXPECT_EQ(SHORT2FROMMR(range), cchMaxVert);
  // The slider must stand at the top row in view, since iTopLine is what the vertical bar scrolls.
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(hWndVScroll, SBM_QUERYPOS, MPVOID, MPVOID)), iTopLine);
}

TEST_F(AvioFrame, TheSubclassedFrameGivesACellGridAndLimits) {
  TRACKINFO ti{};
  ti.cxBorder = 3;
  ti.cyBorder = 2;
  // Sent to the frame, so the answer passes through NewFrameWndProc. Only the borders are filled
  // in beforehand; grid and limits must come from the reply.
  WinSendMsg(hWndFrame, WM_QUERYTRACKINFO, MPFROMSHORT(TF_RIGHT), MPFROMP(&ti));
  EXPECT_TRUE(ti.fs & TF_GRID);
  EXPECT_EQ(ti.cxGrid, lChWidth);
  EXPECT_EQ(ti.cyGrid, lChHeight);
  // The tracking border lies on both sides and counts twice: 2 * 3 = 6 across, 2 * 2 = 4 up. The
  // maximum also leaves room for both scroll bars.
  EXPECT_EQ(ti.ptlMinTrackSize.x, 6 + lMiscWidth);
  EXPECT_EQ(ti.ptlMinTrackSize.y, 4 + lMiscHeight);
  EXPECT_EQ(ti.ptlMaxTrackSize.x, 6 + iMaxFrameWidth + lVSBWidth);
  EXPECT_EQ(ti.ptlMaxTrackSize.y, 4 + iMaxFrameHeight + lHSBHeight);
}

TEST_F(AvioFrame, OpenPortStartsOnABlankSpaceAnEmptyRingAndTheClientsPage) {
  SizeFrame(iMaxFrameWidth - 20 * lChWidth, iMaxFrameHeight - 8 * lChHeight);
  QueInit();
  const _LINEINFO li = support::LineOf("left over", true);
  QueInsertLine(&li);
  USHORT fPaging = FALSE;
  // Draws the leftover line into the space, so that the blank cells checked below prove a clearing
  // and not merely an unused space.
  AvioUpdateLines(FALSE, &fPaging);
  cchPgWidth = cchPgHeight = 0;  // as if no WM_SIZE had come yet

  AvioStartup(hWndClient);
  for (SHORT k = 0; k < 25; ++k) EXPECT_EQ(QueQuery(k)->cch, 0) << "view line " << k;
  const os::vio::Space* space = os::vio::spaceOf(hVPS);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      ASSERT_EQ(space->cells[r][c].ch, 0x20);
      ASSERT_EQ(space->cells[r][c].attr, 0x07);
    }
  const SWP client = PosOf(hWndClient);
  EXPECT_EQ(cchPgWidth, client.cx / lChWidth);
  EXPECT_EQ(cchPgHeight, client.cy / lChHeight);
}

// The logic on fixed measurements: a cell of 8 x 16, bars 15 wide, borders 4 wide and 30 high, so the
// whole space needs a frame of 644 x 430. The bars are taken away so that only the sums are tested.
class AvioFixedCell : public ::testing::Test {
 protected:
  // The frame size follows from the cell: 80 * 8 + 4 = 644 and 25 * 16 + 30 = 430. These globals
  // are shared with the real screen, hence the saved handles.
  void SetUp() override {
    hWndSaved[0] = hWndHScroll;
    hWndSaved[1] = hWndVScroll;
    hWndSaved[2] = hWndSBParent;
    hWndHScroll = hWndVScroll = hWndSBParent = NULLHANDLE;
    lChWidth = 8;
    lChHeight = 16;
    lVSBWidth = lHSBHeight = 15;
    lMiscWidth = 4;
    lMiscHeight = 30;
    iMaxFrameWidth = 644;
    iMaxFrameHeight = 430;
    iTopLine = iCurCol = 0;
  }
  void TearDown() override {
    hWndHScroll = hWndSaved[0];
    hWndVScroll = hWndSaved[1];
    hWndSBParent = hWndSaved[2];
    // Replaces the fixed sizes with real measurements, which later tests on the real frame rely
    // on.
    GetMeasurements();
  }
  HWND hWndSaved[3];
};

struct AdjustCase {
  const char* name;
  ULONG fs;
  LONG cx, cy;            // proposed
  LONG cxOut, cyOut;      // after
  USHORT fHorz, fVert;    // the bars needed
  SHORT cchWidth, cchHeight;
};

void PrintTo(const AdjustCase& k, std::ostream* os) { *os << k.name; }

// One bar can force the other. At 644 x 429 the height is one pel short, so a vertical bar takes
// 15 of the width: (644 - 4 - 15) / 8 gives 78 columns, below 80, so a horizontal bar follows and
// (429 - 30 - 15) / 16 gives 24 rows. At 700 wide there is room for the vertical bar, and the
// width stops at 644 + 15 = 659.
const AdjustCase kAdjustCases[] = {
    {"ExactlyTheWholeSpace", 0, 644, 430, 644, 430, FALSE, FALSE, 80, 25},
    {"LargerStopsAtTheWholeSpace", 0, 900, 700, 644, 430, FALSE, FALSE, 80, 25},
    {"OnePelLowNeedsBothBars", 0, 644, 429, 644, 429, TRUE, TRUE, 78, 24},
    {"OnePelLowAndWideKeepsTheVerticalBarOnly", 0, 700, 429, 659, 429, FALSE, TRUE, 80, 24},
    {"NarrowAndTallNeedsTheHorizontalBarOnly", 0, 300, 900, 300, 445, TRUE, FALSE, 37, 25},
    {"SmallerThanItsBordersGivesNoCells", 0, 10, 10, 10, 10, TRUE, TRUE, 0, 0},
    {"RestoreIsClampedToo", SWP_RESTORE, 1000, 1000, 644, 430, FALSE, FALSE, 80, 25},
};

class AvioAdjust : public AvioFixedCell, public ::testing::WithParamInterface<AdjustCase> {};

TEST_P(AvioAdjust, ClampsTheFrameAndSizesThePage) {
  const AdjustCase& k = GetParam();
  // Both needs start TRUE, so a case expecting FALSE shows that the call cleared them.
  fNeedHorz = fNeedVert = TRUE;
  // SWP lists height before width and y before x: 40 is y and 30 is x.
  SWP swp{k.fs, k.cy, k.cx, 40, 30, NULLHANDLE, NULLHANDLE};
  AvioAdjustFrame(&swp);
  EXPECT_EQ(swp.cx, k.cxOut);
  EXPECT_EQ(swp.cy, k.cyOut);
  EXPECT_EQ(swp.x, 30) << "the proposed lower left corner stays";
  EXPECT_EQ(swp.y, 40);
  EXPECT_EQ(fNeedHorz, k.fHorz);
  EXPECT_EQ(fNeedVert, k.fVert);
  EXPECT_EQ(cchPgWidth, k.cchWidth);
  EXPECT_EQ(cchPgHeight, k.cchHeight);
}

INSTANTIATE_TEST_SUITE_P(Cases, AvioAdjust, ::testing::ValuesIn(kAdjustCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AvioFixedCell, MinimizingClearsTheNeedsAndChangesNothingElse) {
  fNeedHorz = fNeedVert = TRUE;
  // A page size that no sum here yields, so any recalculation while minimizing would show.
  cchPgWidth = 33;
  cchPgHeight = 11;
  SWP swp{SWP_MINIMIZE, 0, 0, 40, 30, NULLHANDLE, NULLHANDLE};
  EXPECT_FALSE(AvioMinMax(&swp)) << "minimizing is left to the frame";
  AvioAdjustFrame(&swp);
  EXPECT_FALSE(fNeedHorz);
  EXPECT_FALSE(fNeedVert);
  EXPECT_EQ(cchPgWidth, 33);
  EXPECT_EQ(cchPgHeight, 11);
  EXPECT_EQ(swp.cx, 0);
  EXPECT_EQ(swp.x, 30);
}

TEST_F(AvioFixedCell, MaximizingGivesTheWholeSpaceAtTheTopRight) {
  SWP swp{SWP_MAXIMIZE, 1000, 1600, 20, 10, NULLHANDLE, NULLHANDLE};
  EXPECT_TRUE(AvioMinMax(&swp));
  EXPECT_EQ(swp.cx, 644);
  EXPECT_EQ(swp.cy, 430);
  // The origin is the lower left, so keeping the top right corner moves both coordinates: x = 10 +
  // 1600 - 644 = 966, y = 20 + 1000 - 430 = 590.
  EXPECT_EQ(swp.x, 10 + 1600 - 644);
  EXPECT_EQ(swp.y, 20 + 1000 - 430);
  EXPECT_FALSE(fNeedHorz);
  EXPECT_FALSE(fNeedVert);
}

struct SizeCase {
  const char* name;
  SHORT cx, cy;     // the client
  LONG lCellW, lCellH;
  SHORT cchWidth, cchHeight, cchHorz, cchVert, iCol, iTop;  // page, ranges, clamped positions from 70 / 20
};

void PrintTo(const SizeCase& k, std::ostream* os) { *os << k.name; }

// A client of 100 x 100 holds 100 / 8 = 12 columns and 100 / 16 = 6 rows, leaving ranges of 68 and
// 19, to which positions 70 and 20 are pulled back. The page itself is not limited to 80 x 25;
// only the ranges stop at 0. A zero cell size must not divide and yields a page of 5 x 5.
const SizeCase kSizeCases[] = {
    {"WholeSpace", 640, 400, 8, 16, 80, 25, 0, 0, 0, 0},
    {"RemaindersDropped", 647, 415, 8, 16, 80, 25, 0, 0, 0, 0},
    {"SmallClampsThePositions", 100, 100, 8, 16, 12, 6, 68, 19, 68, 19},
    {"LargerThanTheSpace", 1000, 1000, 8, 16, 125, 62, 0, 0, 0, 0},
    {"NegativeClientGivesNoCells", -5, -40, 8, 16, 0, 0, 80, 25, 70, 20},
    {"ZeroCellGivesFive", 100, 100, 0, 0, 5, 5, 75, 20, 70, 20},
};

class AvioPageSize : public AvioFixedCell, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(AvioPageSize, FromTheClientSize) {
  const SizeCase& k = GetParam();
  lChWidth = k.lCellW;
  lChHeight = k.lCellH;
  iCurCol = 70;
  iTopLine = 20;
  // The new client size travels in the second parameter, width first. The bars are null here, so
  // only the page, ranges and positions are observed.
  AvioSize(NULLHANDLE, WM_SIZE, MPVOID, MPFROM2SHORT(k.cx, k.cy));
  EXPECT_EQ(cchPgWidth, k.cchWidth);
  EXPECT_EQ(cchPgHeight, k.cchHeight);
  EXPECT_EQ(cchMaxHorz, k.cchHorz);
  EXPECT_EQ(cchMaxVert, k.cchVert);
  EXPECT_EQ(iCurCol, k.iCol);
  EXPECT_EQ(iTopLine, k.iTop);
  EXPECT_EQ(fNeedHorz, k.cchHorz > 0);
  EXPECT_EQ(fNeedVert, k.cchVert > 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AvioPageSize, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AvioFixedCell, NoSpaceNoPage) {
  // Without a space AvioSize must return before touching the page, so the marker 7 survives. The
  // flag is global and is set back for the tests that follow.
  fCreated = FALSE;
  cchPgWidth = 7;
  EXPECT_EQ(AvioSize(NULLHANDLE, WM_SIZE, MPVOID, MPFROM2SHORT(640, 400)), MRESULT(nullptr));
  EXPECT_EQ(cchPgWidth, 7);
  fCreated = TRUE;
}

// The test's standard window, made once for the whole binary after the window layer is joined.
class FrameEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    WinRegisterClass(NULLHANDLE, "AvioTest", TestClientWndProc, CS_SYNCPAINT, 0);
    ULONG fl = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINMAX | FCF_VERTSCROLL | FCF_HORZSCROLL;
    hWndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fl, "AvioTest", "", 0, 0, 0, &hWndClient);
    // AvioInit needs both handles, so it follows the window's creation. The subclassing keeps the
    // previous procedure in pfnOldFrameWndProc.
    AvioInit(hWndFrame, hWndClient);
    pfnOldFrameWndProc = WinSubclassWindow(hWndFrame, NewFrameWndProc);
    Settle();
  }
  void TearDown() override {
    // The screen is closed while its windows still exist.
    AvioClose();
    WinDestroyWindow(hWndFrame);
  }
};

// Registered during static initialization, before the tests run. GoogleTest owns the object and
// deletes it, so nothing here may.
const auto* const frameEnvironment = ::testing::AddGlobalTestEnvironment(new FrameEnvironment);

}  // namespace
