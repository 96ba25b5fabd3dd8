// Puts the cell view's frames on its window's X window without waiting for the X server: one
// shared-memory image on a connection of our own, written again only once the server has said that it
// has read it. Qt's backing store makes a round trip to the server before each paint that overwrites
// what it last put (up to a millisecond on a busy machine); this path never waits. A frame comes a
// frame's time after the last, by when the server has read the image, nearly always (two frames in a
// thousand found it still being read under a line of 300 KB/s); such a frame waits for the event that
// says the image is free, and the window thread does other work meanwhile. A second image would spare
// those few frames that wait, at 1 000 KiB of resident memory.
// Owned by os/vio; window thread only. Where the window is not on an X server that offers shared
// memory (the offscreen platform, Wayland), there is no presenter and Qt paints the window.
#pragma once

#include <QImage>
#include <QPointer>
#include <QRegion>

#include <functional>
#include <memory>

class QSocketNotifier;
class QWidget;
struct xcb_connection_t;

namespace os::vio {

class Presenter {
 public:
  // A presenter that draws the widget's own native window, or nullptr. The widget is made a native
  // window that Qt does not paint (WA_PaintOnScreen); its paint events still come, for exposures.
  // onFree runs when the image the server was reading is free again and a frame() found it busy.
  static std::unique_ptr<Presenter> create(QWidget* widget, std::function<void()> onFree);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // The image to compose the next frame in (the widget's size in device pels, at its pixel ratio),
  // or nullptr while the server still reads it. It holds what was put last, unless *pNew: then it was
  // made anew for the window's size and holds nothing yet. After a nullptr, onFree runs once it is free.
  QImage* frame(bool* pNew);
  // Puts region (window pels) of the image on the window, and returns at once.
  void put(const QRegion& region);

 private:
  struct Buffer;
  Presenter() = default;
  bool makeBuffer(const QSize& size);
  // Reads what the server has sent; true when the image became free.
  bool takeEvents();

  QPointer<QWidget> widget_;
  xcb_connection_t* conn_ = nullptr;
  std::uint32_t window_ = 0;
  std::uint32_t gc_ = 0;
  std::uint8_t depth_ = 0;
  std::uint8_t completionEvent_ = 0;
  std::unique_ptr<Buffer> buffer_;
  QPointer<QSocketNotifier> notifier_;
  std::function<void()> onFree_;
};

}  // namespace os::vio
