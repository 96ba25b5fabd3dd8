// A window's pixels through xcb's GetImage (windowimage.h).
#include "tests/e2e/windowimage.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace e2e {
namespace {

// The bits a pixel takes in a ZPixmap of this depth, or 0 if the server names none.
int bitsPerPixel(const xcb_setup_t* setup, std::uint8_t depth) {
  for (xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
    if (it.data->depth == depth) return it.data->bits_per_pixel;
  return 0;
}

// Fills *pImage only once the whole image has arrived; on each failure it is left as it was and
// *pWhy is set.
bool grab(xcb_connection_t* conn, xcb_window_t window, WindowImage* pImage, std::string* pWhy) {
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr);
  if (geometry == nullptr) {
    *pWhy = "no such window";
    return false;
  }
  const int width = geometry->width;
  const int height = geometry->height;
  const std::uint8_t depth = geometry->depth;
  std::free(geometry);
  const xcb_setup_t* setup = xcb_get_setup(conn);
  // The copy below takes each pixel as one 32-bit word, so another depth, pixel size or byte order
  // is refused here instead of giving wrong colours.
  if (depth != 24 || bitsPerPixel(setup, depth) != 32 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
    *pWhy = "not a 24-bit window in 32-bit little-endian pixels";
    return false;
  }
  // The plane mask ~0u asks for all bits of each pixel.
  xcb_get_image_reply_t* image = xcb_get_image_reply(
      conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, width, height, ~0u), nullptr);
  if (image == nullptr) {
    *pWhy = "GetImage refused (is the window mapped?)";
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(width) * height;
  // Checked before the copy, which would otherwise read past the reply: 1024 x 768 pixels need
  // 3145728 bytes.
  const bool fWhole = static_cast<std::size_t>(xcb_get_image_data_length(image)) >= count * 4;
  if (fWhole) {
    pImage->width = width;
    pImage->height = height;
    pImage->pixels.resize(count);
    std::memcpy(pImage->pixels.data(), xcb_get_image_data(image), count * 4);
    // At depth 24 the top byte of each word carries no colour and may hold anything; cleared,
    // pixels compare equal to plain 0xRRGGBB values.
    for (std::uint32_t& pixel : pImage->pixels) pixel &= 0xFFFFFFu;
  } else {
    *pWhy = "GetImage gave fewer pixels than the window has";
  }
  std::free(image);
  return fWhole;
}

}  // namespace

bool grabWindow(const std::string& display, unsigned long window, WindowImage* pImage, std::string* pWhy) {
  // xcb_connect never returns null: a failed connection is an object in an error state, which
  // still has to be disconnected to free it.
  xcb_connection_t* conn = xcb_connect(display.c_str(), nullptr);
  bool fDone = false;
  if (xcb_connection_has_error(conn)) *pWhy = "cannot connect to " + display;
  else fDone = grab(conn, xcb_window_t(window), pImage, pWhy);
  xcb_disconnect(conn);
  return fDone;
}

}  // namespace e2e
