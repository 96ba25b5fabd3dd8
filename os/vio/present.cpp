// The cell view's X presenter: a shared-memory image, put with a completion event each time.
#include "os/vio/present.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace os::vio {

struct Presenter::Buffer {
  std::uint32_t seg = 0;         // the server's name of the segment; 0: none
  void* pv = nullptr;            // our mapping of it
  QImage image;                  // over pv
  bool fBusy = false;            // put, and the server has not yet said it has read it
  bool fNew = true;              // made, and not yet given to a frame
};

namespace {

QSize deviceSize(const QWidget* widget) {
  const double dpr = widget->devicePixelRatioF();
  return QSize(static_cast<int>(std::ceil(widget->width() * dpr)), static_cast<int>(std::ceil(widget->height() * dpr)));
}

// The depth of the window, if its pels are 32 bits each, as the images are; else 0.
std::uint8_t windowDepth(xcb_connection_t* conn, std::uint32_t window) {
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr);
  if (geometry == nullptr) return 0;
  const std::uint8_t depth = geometry->depth;
  std::free(geometry);
  const xcb_setup_t* setup = xcb_get_setup(conn);
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
    if (it.data->depth == depth) return it.data->bits_per_pixel == 32 && (depth == 24 || depth == 32) ? depth : 0;
  return 0;
}

}  // namespace

std::unique_ptr<Presenter> Presenter::create(QWidget* widget, std::function<void()> onFree) {
  if (widget == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  std::unique_ptr<Presenter> p(new Presenter);
  p->conn_ = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(p->conn_)) return nullptr;
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(p->conn_, &xcb_shm_id);
  if (shm == nullptr || !shm->present || xcb_get_setup(p->conn_)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
    return nullptr;
  p->completionEvent_ = static_cast<std::uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
  widget->setAttribute(Qt::WA_NativeWindow);
  widget->setAttribute(Qt::WA_PaintOnScreen);
  p->window_ = static_cast<std::uint32_t>(widget->winId());
  p->depth_ = windowDepth(p->conn_, p->window_);
  if (p->depth_ == 0) {
    widget->setAttribute(Qt::WA_PaintOnScreen, false);
    return nullptr;
  }
  p->widget_ = widget;
  p->gc_ = xcb_generate_id(p->conn_);
  const std::uint32_t noExposures = 0;
  xcb_create_gc(p->conn_, p->gc_, p->window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  p->buffer_ = std::make_unique<Buffer>();
  if (!p->makeBuffer(deviceSize(widget))) {
    widget->setAttribute(Qt::WA_PaintOnScreen, false);
    return nullptr;
  }
  p->onFree_ = std::move(onFree);
  // listened to only while a frame waits for the image: a completion that nobody waits for is read at
  // the next frame, and costs the window thread no wake-up of its own
  p->notifier_ = new QSocketNotifier(xcb_get_file_descriptor(p->conn_), QSocketNotifier::Read, widget);
  p->notifier_->setEnabled(false);
  Presenter* raw = p.get();
  QObject::connect(p->notifier_.data(), &QSocketNotifier::activated, [raw] {
    if (!raw->takeEvents()) return;
    raw->notifier_->setEnabled(false);
    if (raw->onFree_) raw->onFree_();
  });
  return p;
}

Presenter::~Presenter() {
  delete notifier_.data();
  if (conn_ == nullptr) return;
  if (buffer_ && buffer_->seg != 0) xcb_shm_detach(conn_, buffer_->seg);
  if (buffer_ && buffer_->pv != nullptr) ::shmdt(buffer_->pv);
  xcb_disconnect(conn_);
}

bool Presenter::makeBuffer(const QSize& size) {
  Buffer& b = *buffer_;
  // the server reads a segment put before its detach, which it takes in order
  if (b.seg != 0) xcb_shm_detach(conn_, b.seg);
  if (b.pv != nullptr) ::shmdt(b.pv);
  b = Buffer{};
  if (size.isEmpty()) return true;
  const std::size_t cb = static_cast<std::size_t>(size.width()) * size.height() * 4;
  const int id = ::shmget(IPC_PRIVATE, cb, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* pv = ::shmat(id, nullptr, 0);
  const std::uint32_t seg = xcb_generate_id(conn_);
  xcb_generic_error_t* error = pv == reinterpret_cast<void*>(-1)
                                   ? nullptr
                                   : xcb_request_check(conn_, xcb_shm_attach_checked(conn_, seg, id, 0));
  ::shmctl(id, IPC_RMID, nullptr);  // gone once both sides have let go
  if (pv == reinterpret_cast<void*>(-1)) return false;
  if (error != nullptr) {
    std::free(error);
    ::shmdt(pv);
    return false;
  }
  b.seg = seg;
  b.pv = pv;
  b.image = QImage(static_cast<uchar*>(pv), size.width(), size.height(), size.width() * 4, QImage::Format_RGB32);
  b.image.setDevicePixelRatio(widget_ ? widget_->devicePixelRatioF() : 1.0);
  return true;
}

bool Presenter::takeEvents() {
  bool fFreed = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
    if ((event->response_type & 0x7F) == completionEvent_) {
      const auto* done = reinterpret_cast<const xcb_shm_completion_event_t*>(event);
      if (buffer_->seg == done->shmseg && buffer_->fBusy) {
        buffer_->fBusy = false;
        fFreed = true;
      }
    }
    std::free(event);  // errors (a window already gone) need nothing more
  }
  return fFreed;
}

QImage* Presenter::frame(bool* pNew) {
  if (widget_ == nullptr || xcb_connection_has_error(conn_)) return nullptr;
  takeEvents();
  const QSize size = deviceSize(widget_);
  Buffer& b = *buffer_;
  if (b.image.size() != size && !makeBuffer(size)) return nullptr;
  if (size.isEmpty()) return nullptr;
  if (b.fBusy) {
    if (notifier_) notifier_->setEnabled(true);
    return nullptr;
  }
  *pNew = b.fNew;
  b.fNew = false;
  return &b.image;
}

void Presenter::put(const QRegion& region) {
  Buffer& b = *buffer_;
  if (b.seg == 0 || b.fBusy) return;
  const double dpr = b.image.devicePixelRatio();
  const QRect bounds = b.image.rect();
  std::vector<QRect> aDevice;
  for (const QRect& r : region) {
    const QPoint topLeft(static_cast<int>(std::floor(r.left() * dpr)), static_cast<int>(std::floor(r.top() * dpr)));
    const QPoint bottomRight(static_cast<int>(std::ceil((r.right() + 1) * dpr)) - 1,
                             static_cast<int>(std::ceil((r.bottom() + 1) * dpr)) - 1);
    const QRect device = QRect(topLeft, bottomRight) & bounds;
    if (!device.isEmpty()) aDevice.push_back(device);
  }
  for (std::size_t i = 0; i < aDevice.size(); ++i) {
    const QRect& d = aDevice[i];
    // one completion, after the last rectangle: the server has then read all of them
    const std::uint8_t fSendEvent = i + 1 == aDevice.size() ? 1 : 0;
    xcb_shm_put_image(conn_, window_, gc_, static_cast<std::uint16_t>(bounds.width()),
                      static_cast<std::uint16_t>(bounds.height()), static_cast<std::uint16_t>(d.x()),
                      static_cast<std::uint16_t>(d.y()), static_cast<std::uint16_t>(d.width()),
                      static_cast<std::uint16_t>(d.height()), static_cast<std::int16_t>(d.x()),
                      static_cast<std::int16_t>(d.y()), depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, fSendEvent, b.seg, 0);
  }
  b.fBusy = !aDevice.empty();
  xcb_flush(conn_);
}

}  // namespace os::vio
