// Reading another program's X selection beside the window thread, on an X server of its own: the
// owner is a small X client in the test that answers whole, in INCR pieces, in Latin-1 only, stops in
// the middle, or never answers; the window thread goes on meanwhile and gets the outcome.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <poll.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "os/win/selread.h"
#include "os/win/wincall.h"
#include "tests/e2e/proc.h"
#include "tests/e2e/xserver.h"
#include "tests/win/xlayer.h"

namespace {

std::string gDisplay;

constexpr int kAnswerMs = 300;  // the reader's wait for the owners here, who answer at once or never

enum class Answer { Whole, Pieces, LatinOnly, StopsMidway };

xcb_atom_t atomOf(xcb_connection_t* conn, const char* pszName) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(std::strlen(pszName)), pszName), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
  std::free(reply);
  return atom;
}

// Another program owning CLIPBOARD with bytes, answering as told, on a thread of its own.
class Owner {
 public:
  Owner(Answer answer, std::string bytes) : answer_(answer), bytes_(std::move(bytes)), thread_([this] { run(); }) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!fOwning_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Owner() {
    fStop_ = true;
    thread_.join();
  }
  bool owning() const { return fOwning_; }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;

  void notify(const xcb_selection_request_event_t& req, xcb_atom_t property) {
    char event[32] = {};  // every event sent is 32 bytes
    auto* ev = reinterpret_cast<xcb_selection_notify_event_t*>(event);
    ev->response_type = XCB_SELECTION_NOTIFY;
    ev->time = req.time;
    ev->requestor = req.requestor;
    ev->selection = req.selection;
    ev->target = req.target;
    ev->property = property;
    xcb_send_event(conn_, 0, req.requestor, XCB_EVENT_MASK_NO_EVENT, event);
  }

  void request(const xcb_selection_request_event_t& req) {
    if (answer_ == Answer::LatinOnly && req.target != XCB_ATOM_STRING) return notify(req, XCB_NONE);
    if (answer_ == Answer::Whole || answer_ == Answer::LatinOnly) {
      xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, req.requestor, req.property, req.target, 8,
                          static_cast<uint32_t>(bytes_.size()), bytes_.data());
      return notify(req, req.property);
    }
    // INCR (ICCCM 2.7.2): the size first; each deletion by the requestor asks for the next piece
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(conn_, req.requestor, XCB_CW_EVENT_MASK, &mask);
    const uint32_t size = static_cast<uint32_t>(bytes_.size());
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, req.requestor, req.property, atomOf(conn_, "INCR"), 32, 1, &size);
    incr_ = req;
    sent_ = 0;
    fIncr_ = true;
    notify(req, req.property);
  }

  void deleted(const xcb_property_notify_event_t& ev) {
    if (!fIncr_ || ev.window != incr_.requestor || ev.atom != incr_.property || ev.state != XCB_PROPERTY_DELETE) return;
    if (answer_ == Answer::StopsMidway && sent_ > 0) return;  // hangs after the first piece
    const std::string piece = bytes_.substr(sent_, kPiece);
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, incr_.requestor, incr_.property, incr_.target, 8,
                        static_cast<uint32_t>(piece.size()), piece.data());
    sent_ += piece.size();
    if (piece.empty()) fIncr_ = false;
  }

  void run() {
    conn_ = xcb_connect(gDisplay.c_str(), nullptr);
    if (xcb_connection_has_error(conn_)) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    const xcb_window_t window = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, 0, nullptr);
    xcb_set_selection_owner(conn_, window, atomOf(conn_, "CLIPBOARD"), XCB_CURRENT_TIME);
    xcb_flush(conn_);
    fOwning_ = true;
    while (!fStop_) {
      pollfd pfd{xcb_get_file_descriptor(conn_), POLLIN, 0};
      ::poll(&pfd, 1, 20);
      while (xcb_generic_event_t* ev = xcb_poll_for_event(conn_)) {
        const int type = ev->response_type & 0x7F;
        if (type == XCB_SELECTION_REQUEST) request(*reinterpret_cast<xcb_selection_request_event_t*>(ev));
        if (type == XCB_PROPERTY_NOTIFY) deleted(*reinterpret_cast<xcb_property_notify_event_t*>(ev));
        std::free(ev);
      }
      xcb_flush(conn_);
    }
    xcb_disconnect(conn_);
  }

  const Answer answer_;
  const std::string bytes_;
  xcb_connection_t* conn_ = nullptr;
  xcb_selection_request_event_t incr_{};  // the request an INCR answer serves
  std::size_t sent_ = 0;
  bool fIncr_ = false;
  std::atomic<bool> fOwning_{false};
  std::atomic<bool> fStop_{false};
  std::thread thread_;
};

struct Outcome {
  bool fDone = false;
  os::win::SelectionRead read = os::win::SelectionRead::None;
  std::u32string text;
};

// Reads CLIPBOARD and runs the window thread's loop until the outcome came (at most 10 s).
Outcome readClipboard() {
  Outcome out;
  EXPECT_TRUE(os::win::readSelection(gDisplay, true, kAnswerMs, [&out](os::win::SelectionRead read, const std::u32string& text) {
    out = Outcome{true, read, text};
  }));
  QElapsedTimer since;
  since.start();
  while (!out.fDone && since.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(out.fDone) << "no outcome";
  return out;
}

std::string pieces(std::size_t cb) {
  std::string s;
  for (int n = 0; s.size() < cb; ++n) s += "piece " + std::to_string(n) + "\n";
  return s;
}

struct ReadCase {
  const char* pszName;
  Answer answer;
  std::string bytes;
  os::win::SelectionRead read;
  std::u32string text;
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.pszName; }
};

class SelectionReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SelectionReadTest, GivesTheOwnersAnswer) {
  const ReadCase& c = GetParam();
  Owner owner(c.answer, c.bytes);
  ASSERT_TRUE(owner.owning());
  const Outcome out = readClipboard();
  EXPECT_EQ(static_cast<int>(out.read), static_cast<int>(c.read));
  EXPECT_EQ(out.text.size(), c.text.size());
  EXPECT_TRUE(out.text == c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, SelectionReadTest,
    ::testing::Values(ReadCase{"WholeUtf8", Answer::Whole, "ls \xC3\xA9t\xC3\xA9\n", os::win::SelectionRead::Text, U"ls \u00E9t\u00E9\n"},
                      ReadCase{"InPieces", Answer::Pieces, pieces(300000), os::win::SelectionRead::Text,
                               [] { const std::string s = pieces(300000); return std::u32string(s.begin(), s.end()); }()},
                      ReadCase{"LatinOnly", Answer::LatinOnly, "caf\xE9", os::win::SelectionRead::Text, U"caf\u00E9"},
                      ReadCase{"StopsInTheMiddle", Answer::StopsMidway, pieces(300000), os::win::SelectionRead::NoAnswer, U""}),
    [](const auto& info) { return std::string(info.param.pszName); });

// No owner: nothing to paste, at once.
TEST(SelectionRead, NobodyOwnsIt) {
  const Outcome out = readClipboard();
  EXPECT_EQ(static_cast<int>(out.read), static_cast<int>(os::win::SelectionRead::None));
}

// An owner that never answers: the window thread's loop runs meanwhile (what is queued for it after
// the read began runs before the outcome), a second read is refused while the first waits, and the
// outcome is that no answer came.
TEST(SelectionRead, OwnerThatNeverAnswersHoldsNothing) {
  e2e::SilentOwner owner(gDisplay, "CLIPBOARD");
  ASSERT_TRUE(owner.owns());
  Outcome out;
  ASSERT_TRUE(os::win::readSelection(gDisplay, true, kAnswerMs, [&out](os::win::SelectionRead read, const std::u32string& text) {
    out = Outcome{true, read, text};
  }));
  EXPECT_FALSE(os::win::readSelection(gDisplay, true, kAnswerMs, [](os::win::SelectionRead, const std::u32string&) {}));
  bool fRanBefore = false;
  os::win::callOnWindowThread([&] { fRanBefore = !out.fDone; });
  QElapsedTimer since;
  since.start();
  while (!out.fDone && since.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(out.fDone);
  EXPECT_TRUE(fRanBefore) << "the window thread was held until the outcome";
  EXPECT_EQ(static_cast<int>(out.read), static_cast<int>(os::win::SelectionRead::NoAnswer));
}

// The program ends with a read under way on a server that answers nothing (another client holds it
// grabbed, so even the read's connection waits): the end does not wait for the server.
TEST(SelectionRead, EndDoesNotWaitForAServerThatAnswersNothing) {
  xcb_connection_t* grabber = xcb_connect(gDisplay.c_str(), nullptr);
  ASSERT_EQ(xcb_connection_has_error(grabber), 0);
  xcb_grab_server(grabber);
  std::free(xcb_get_input_focus_reply(grabber, xcb_get_input_focus(grabber), nullptr));  // the grab holds now
  e2e::Child program;
  int status = -1;
  const bool fStarted = program.start(e2e::Spawn{{SELREAD_END, gDisplay}, "", {}, "", -1});
  const bool fEnded = fStarted && program.wait(10000, &status);
  if (fStarted && !fEnded) program.kill();
  xcb_ungrab_server(grabber);
  xcb_disconnect(grabber);
  ASSERT_TRUE(fStarted);
  EXPECT_TRUE(fEnded) << "the end waited for the server";
  EXPECT_EQ(status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return xlayer::runOnOwnXServer(&gDisplay);
}
