// The selection reader: ConvertSelection on a connection and an unmapped window of its own, the
// answer taken whole or through INCR (ICCCM 2.7.2), every wait for the owner bounded by poll and ended
// by the application's end. The server's own replies are waited for as xcb waits; the end of the
// application waits for a read held by them (a server that hangs, or that another client holds
// grabbed) a bounded time only.
#include "os/win/selread.h"

#include <QCoreApplication>
#include <QString>

#include <xcb/xcb.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "os/win/wincall.h"

namespace os::win {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kPieceWords = 1 << 18;  // a property is read a megabyte at a time
// How long the application's end waits for a read that its end did not stop: one held in a call the
// server does not answer.
constexpr auto kEndWait = std::chrono::milliseconds(500);

struct Reader {
  std::thread thread;             // window thread only: the last read's, joined before the next
  std::atomic<bool> fBusy{false};  // a read is under way: set by the window thread, cleared there too
  std::atomic<bool> fEnding{false};  // the application ends: a read gives up and hands nothing over
  int fdEnd = -1;                  // eventfd, readable once the application ends
  // guarded by lockRun, notified when it goes false: the read's thread has not yet returned
  std::mutex lockRun;
  std::condition_variable cvRun;
  bool fRunning = false;
};

// Made once and kept to the process's end: a read's thread may still look at it while it ends.
Reader& reader() {
  static Reader* const pReader = new Reader;
  return *pReader;
}

// At the application's end: the read under way gives up its waits and is joined, unless the server
// holds it past kEndWait; then it is left to the process's end (the reader it uses is never freed).
void endReads() {
  Reader& r = reader();
  r.fEnding = true;
  const std::uint64_t one = 1;
  if (r.fdEnd >= 0) {
    [[maybe_unused]] ssize_t cb = ::write(r.fdEnd, &one, sizeof one);
  }
  if (!r.thread.joinable()) return;
  bool fReturned = false;
  {
    std::unique_lock<std::mutex> lock(r.lockRun);
    fReturned = r.cvRun.wait_for(lock, kEndWait, [&r] { return !r.fRunning; });
  }
  if (fReturned) r.thread.join();
  else r.thread.detach();
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XReply = std::unique_ptr<T, FreeDeleter>;

class Session {
 public:
  Session(const std::string& display, int fdEnd) : conn_(xcb_connect(display.c_str(), nullptr)), fdEnd_(fdEnd) {}
  ~Session() { xcb_disconnect(conn_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool ok() const { return xcb_connection_has_error(conn_) == 0; }

  // The outcome of asking the owner of the selection for text, into *pText.
  SelectionRead read(bool fClipboard, int msAnswer, std::u32string* pText) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    if (screen == nullptr) return SelectionRead::NoAnswer;
    window_ = xcb_generate_id(conn_);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;  // the pieces of an INCR answer
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t selection = fClipboard ? atom("CLIPBOARD") : static_cast<xcb_atom_t>(XCB_ATOM_PRIMARY);
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    incr_ = atom("INCR");
    property_ = atom("LINKORA_SELECTION");
    XReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(conn_, xcb_get_selection_owner(conn_, selection), nullptr));
    if (!owner) return SelectionRead::NoAnswer;
    if (owner->owner == XCB_NONE) return SelectionRead::None;
    // UTF-8 first; an owner that has none may still give Latin-1
    for (const xcb_atom_t target : {utf8, static_cast<xcb_atom_t>(XCB_ATOM_STRING)}) {
      xcb_convert_selection(conn_, window_, selection, target, property_, XCB_CURRENT_TIME);
      xcb_flush(conn_);
      XReply<xcb_generic_event_t> ev = nextEvent(msAnswer, [this](const xcb_generic_event_t* e) {
        return (e->response_type & 0x7F) == XCB_SELECTION_NOTIFY &&
               reinterpret_cast<const xcb_selection_notify_event_t*>(e)->requestor == window_;
      });
      if (!ev) return SelectionRead::NoAnswer;
      if (reinterpret_cast<const xcb_selection_notify_event_t*>(ev.get())->property == XCB_NONE) continue;
      std::string bytes;
      if (!take(msAnswer, &bytes)) return SelectionRead::NoAnswer;
      const QString text = target == utf8 ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                                          : QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
      *pText = text.toStdU32String();
      return SelectionRead::Text;
    }
    return SelectionRead::None;
  }

 private:
  xcb_atom_t atom(const char* pszName) {
    XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(pszName)), pszName), nullptr));
    return reply ? reply->atom : XCB_NONE;
  }

  // The next event pred takes, waiting at most ms; null when none came, the application ends or the
  // connection broke. Events pred does not take are dropped.
  template <typename Pred>
  XReply<xcb_generic_event_t> nextEvent(int ms, Pred pred) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      while (xcb_generic_event_t* e = xcb_poll_for_event(conn_)) {
        XReply<xcb_generic_event_t> ev(e);
        if (pred(e)) return ev;
      }
      if (!ok()) return nullptr;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return nullptr;
      pollfd afd[2] = {{xcb_get_file_descriptor(conn_), POLLIN, 0}, {fdEnd_, POLLIN, 0}};
      if (::poll(afd, 2, static_cast<int>(left)) > 0 && (afd[1].revents & POLLIN)) return nullptr;
    }
  }

  // Reads the property the owner wrote and deletes it: its type, and its bytes appended to *pBytes.
  bool takeOnce(xcb_atom_t* pType, std::string* pBytes) {
    for (std::uint32_t offset = 0;;) {
      // deleted by the read that leaves nothing after it, which tells an INCR owner to go on
      XReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
          conn_, xcb_get_property(conn_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, offset, kPieceWords),
          nullptr));
      if (!reply) return false;
      *pType = reply->type;
      const int cb = xcb_get_property_value_length(reply.get());
      pBytes->append(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<std::size_t>(cb));
      if (reply->bytes_after == 0) return true;
      offset += static_cast<std::uint32_t>(cb) / 4;
    }
  }

  // The answer: the property whole, or for INCR each piece the owner writes until an empty one.
  bool take(int msPiece, std::string* pBytes) {
    xcb_atom_t type = XCB_NONE;
    if (!takeOnce(&type, pBytes)) return false;
    if (type != incr_) return true;
    pBytes->clear();
    for (;;) {
      XReply<xcb_generic_event_t> ev = nextEvent(msPiece, [this](const xcb_generic_event_t* e) {
        const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
        return (e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY && p->window == window_ && p->atom == property_ &&
               p->state == XCB_PROPERTY_NEW_VALUE;
      });
      if (!ev) return false;
      const std::size_t cbBefore = pBytes->size();
      if (!takeOnce(&type, pBytes)) return false;
      if (pBytes->size() == cbBefore) return true;  // the empty piece ends it
    }
  }

  xcb_connection_t* conn_;
  int fdEnd_;
  xcb_window_t window_ = XCB_NONE;
  xcb_atom_t incr_ = XCB_NONE;
  xcb_atom_t property_ = XCB_NONE;
};

void readAndHandOver(const std::string& display, bool fClipboard, int msAnswer, SelectionDone done) {
  Reader& r = reader();
  std::u32string text;
  SelectionRead outcome = SelectionRead::NoAnswer;
  {
    Session session(display, r.fdEnd);
    if (session.ok()) outcome = session.read(fClipboard, msAnswer, &text);
  }
  if (r.fEnding) return;
  const bool fQueued = callOnWindowThread([outcome, text = std::move(text), done = std::move(done)] {
    reader().fBusy = false;
    done(outcome, text);
  });
  if (!fQueued) r.fBusy = false;
}

// The read's thread.
void run(std::string display, bool fClipboard, int msAnswer, SelectionDone done) {
  readAndHandOver(display, fClipboard, msAnswer, std::move(done));
  Reader& r = reader();
  std::lock_guard<std::mutex> lock(r.lockRun);
  r.fRunning = false;
  r.cvRun.notify_all();
}

}  // namespace

bool readSelection(const std::string& display, bool fClipboard, int msAnswer, SelectionDone done) {
  Reader& r = reader();
  if (r.fBusy || r.fEnding) return false;
  if (r.thread.joinable()) r.thread.join();  // it has handed its outcome over, and ends
  if (r.fdEnd < 0) {
    r.fdEnd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (r.fdEnd < 0) return false;
    qAddPostRoutine(endReads);
  }
  r.fBusy = true;
  {
    std::lock_guard<std::mutex> lock(r.lockRun);
    r.fRunning = true;
  }
  try {
    r.thread = std::thread(run, display, fClipboard, msAnswer, std::move(done));
  } catch (const std::system_error&) {
    r.fBusy = false;
    std::lock_guard<std::mutex> lock(r.lockRun);
    r.fRunning = false;
    return false;
  }
  return true;
}

}  // namespace os::win
