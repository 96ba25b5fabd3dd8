// The cell view on an X display, where its frames go through the presenter's shared-memory image:
// after each change, the window's pels as the server holds them are the space's rows rendered from
// the atlas, with the cursor inverted over its cell. The steps scroll both ways and part of the rows,
// so that rows of the image are copied to others before those are written, swap two rows, change one
// row or only the cursor between scrolls, and keep the cursor on a row that scrolls away (a row shown
// under the cursor must never be copied as the plain rendering of its cells).
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/vio/glyphs.h"
#include "os/vio/viospace.h"
#include "os/win/pmwin.h"
#include "os/win/winregistry.h"
#include "tests/win/xlayer.h"
#include "viewtest.h"

namespace {

using viewtest::gHvps;

std::string gDisplay;

// A row of its own colours and text, from k; rows of one k are alike.
void fill(int row, int k) {
  char ach[80];
  for (int col = 0; col < 80; ++col) {
    os::vio::spaceOf(gHvps)->cells[row][col] = os::vio::Cell{' ', static_cast<unsigned char>(k % 15 + 1)};
    ach[col] = static_cast<char>('!' + (k * 7 + col) % 90);
  }
  VioWrtCharStr(ach, 80, row, 0, gHvps);
}

class PresentTest : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    conn = xcb_connect(gDisplay.c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(conn), 0);
  }
  void TearDown() override {
    xcb_disconnect(conn);
    ViewTest::TearDown();
  }

  QWidget* client() const { return os::win::widgetOf(hwndClient); }

  // The client's pels as the X server holds them.
  QImage windowPels() {
    const auto window = static_cast<xcb_window_t>(client()->winId());
    const auto w = static_cast<std::uint16_t>(client()->width()), h = static_cast<std::uint16_t>(client()->height());
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, w, h, ~0u), nullptr);
    if (reply == nullptr) return QImage();
    QImage image(w, h, QImage::Format_RGB32);
    if (xcb_get_image_data_length(reply) == w * h * 4) std::memcpy(image.bits(), xcb_get_image_data(reply), w * h * 4);
    std::free(reply);
    for (int y = 0; y < h; ++y) {  // the server's pad byte is not part of the colour
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < w; ++x) line[x] |= 0xFF000000;
    }
    return image;
  }

  // What the window must show: each row's cells from the atlas, the block cursor inverted, as far as
  // the window reaches.
  QImage expected() {
    const os::vio::Space* space = os::vio::spaceOf(gHvps);
    QImage image(80 * cx, 25 * cy, QImage::Format_RGB32);
    for (int row = 0; row < 25; ++row) os::vio::renderGlyphRow(image, 0, row * cy, space->cells[row], 1.0);
    for (int y = 0; y < cy; ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(space->cursorRow * cy + y));
      for (int x = 0; x < cx; ++x) line[space->cursorCol * cx + x] ^= 0x00FFFFFF;
    }
    return image.copy(client()->rect());
  }

  // The view takes the space's changes once the window has handled a message; the frame is then
  // waited for, up to 5 s, until the server shows what the space holds.
  bool shows() {
    WinSendMsg(hwndClient, WM_USER, MPVOID, MPVOID);
    const QImage want = expected();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      if (windowPels() == want) return true;
    }
    return false;
  }

  xcb_connection_t* conn = nullptr;
};

struct Step {
  const char* name;
  void (*act)(QWidget* client, int cx, int cy);
};

const unsigned char kBlank[2] = {' ', 0x07};

constexpr Step kSteps[] = {
    {"scroll up one", [](QWidget*, int, int) { VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 1, kBlank, gHvps); }},
    {"scroll up one again", [](QWidget*, int, int) { VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 1, kBlank, gHvps); }},
    {"one row written", [](QWidget*, int, int) { fill(20, 40); }},
    {"scroll up three", [](QWidget*, int, int) { VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 3, kBlank, gHvps); }},
    {"the cursor moves", [](QWidget*, int, int) { VioSetCurPos(3, 70, gHvps); }},
    {"scroll down two", [](QWidget*, int, int) { VioScrollDn(0, 0, 0xFFFF, 0xFFFF, 2, kBlank, gHvps); }},
    {"the cursor moves back", [](QWidget*, int, int) { VioSetCurPos(12, 5, gHvps); }},
    {"scroll down one", [](QWidget*, int, int) { VioScrollDn(0, 0, 0xFFFF, 0xFFFF, 1, kBlank, gHvps); }},
    {"a part of the rows up one", [](QWidget*, int, int) { VioScrollUp(5, 0, 15, 0xFFFF, 1, kBlank, gHvps); }},
    {"two rows written", [](QWidget*, int, int) {
       fill(3, 50);
       fill(4, 51);
     }},
    {"the two swapped", [](QWidget*, int, int) {
       fill(3, 51);
       fill(4, 50);
     }},
    {"scroll up one more", [](QWidget*, int, int) { VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 1, kBlank, gHvps); }},
    // a new image for the new size, the last row in part
    {"the window a row and a half shorter",
     [](QWidget* client, int cx, int cy) { client->resize(80 * cx, 23 * cy + cy / 2); }},
    {"scroll up one at that size", [](QWidget*, int, int) { VioScrollUp(0, 0, 0xFFFF, 0xFFFF, 1, kBlank, gHvps); }},
    {"scroll down one at that size", [](QWidget*, int, int) { VioScrollDn(0, 0, 0xFFFF, 0xFFFF, 1, kBlank, gHvps); }},
    {"the window whole again", [](QWidget* client, int cx, int cy) { client->resize(80 * cx, 25 * cy); }},
};

TEST_F(PresentTest, EveryFrameShowsTheSpace) {
  const VIOCURSORINFO block{0, static_cast<USHORT>(cy - 1), 0, 0};
  VioSetCurType(&block, gHvps);
  VioSetCurPos(12, 5, gHvps);
  // rows 10-12 are alike, so that a row may come from any row that shows the same
  for (int row = 0; row < 25; ++row) fill(row, row >= 10 && row <= 12 ? 10 : row);
  ASSERT_TRUE(shows()) << "the first frame";
  ASSERT_TRUE(client()->testAttribute(Qt::WA_PaintOnScreen)) << "the frames are not the presenter's";
  for (const Step& step : kSteps) {
    step.act(client(), cx, cy);
    EXPECT_TRUE(shows()) << step.name;
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return xlayer::runOnOwnXServer(&gDisplay);
}
