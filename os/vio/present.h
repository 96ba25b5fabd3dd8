// Puts the cell view's frames on its window's X window without waiting for the X server: two
// shared-memory images on a connection of our own, each written again only once the server has said
// that it has read it. Qt's backing store makes a round trip to the server before each paint that
// overwrites what it last put (up to a millisecond on a busy machine); this path never waits.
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
  // onFree runs when an image the server was reading is free again and a frame() found none.
  static std::unique_ptr<Presenter> create(QWidget* widget, std::function<void()> onFree);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // The image to compose the next frame in (the widget's size in device pels, at its pixel ratio),
  // or nullptr while the server still reads both. *pStale is what the image lacks of what the window
  // shows, to be composed as well. After a nullptr, onFree runs once an image is free.
  QImage* frame(QRegion* pStale);
  // The image put last, which holds all that the window was last given; nullptr before the first put
  // of images made for the window's size. A frame may copy from it, while the server reads it.
  const QImage* shown() const;
  // Puts region (window pels) of the image that frame() gave on the window, and returns at once.
  void put(const QRegion& region);

 private:
  struct Buffer;
  Presenter() = default;
  bool makeBuffers(const QSize& size);
  // Reads what the server has sent; true when an image became free.
  bool takeEvents();

  QPointer<QWidget> widget_;
  xcb_connection_t* conn_ = nullptr;
  std::uint32_t window_ = 0;
  std::uint32_t gc_ = 0;
  std::uint8_t depth_ = 0;
  std::uint8_t completionEvent_ = 0;
  std::unique_ptr<Buffer[]> buffers_;  // two
  int current_ = -1;                   // the buffer frame() gave, until put()
  int lastPut_ = -1;                   // the buffer put last; -1: none since they were made
  QPointer<QSocketNotifier> notifier_;
  std::function<void()> onFree_;
};

}  // namespace os::vio
