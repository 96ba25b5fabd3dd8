// Xvfb picks a free display itself and writes its number to the descriptor given to -displayfd once
// it takes connections: no guessed display number, no race with another test's server.
#include "tests/e2e/xserver.h"

#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/support/ptyline.h"

namespace e2e {

// Starts an X server for a test and acts on it as a plain xcb client, over connections separate
// from the tested program's. startXvfb hands the pipe's write end to the child as descriptor 3 and
// takes the number read back as the sign that the server is ready. SilentOwner holds a selection
// for as long as its connection lives, and requestClose sends one message and disconnects.
bool startXvfb(Child* pServer, const std::string& logPath, std::string* pDisplay, std::string* pWhy,
               const std::vector<std::string>& extraArgs) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  Spawn spawn{{"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, "", {}, logPath, fds[1]};
  spawn.argv.insert(spawn.argv.end(), extraArgs.begin(), extraArgs.end());
  const bool fStarted = pServer->start(spawn);
  ::close(fds[1]);
  // This process has closed its write end by now, so the pipe can reach end of file if the server
  // dies early.
  const std::string number = fStarted ? support::readFd(fds[0], 16, 10000) : "";
  ::close(fds[0]);
  // The line end proves the number whole: "12\n" gives display ":12", while a bare "1" could be
  // the start of a longer number.
  if (number.empty() || number.back() != '\n') {
    std::ifstream log(logPath);
    *pWhy = fStarted ? "no display within 10 s: " + std::string(std::istreambuf_iterator<char>(log), {})
                     : "Xvfb not found";
    return false;
  }
  *pDisplay = ":" + number.substr(0, number.size() - 1);
  return true;
}

namespace {

// Creates the atom if the server lacks it, and waits for the reply; XCB_ATOM_NONE if none comes.
xcb_atom_t atomOf(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

}  // namespace

// A selection needs a window as its owner; this one is input-only and never mapped, so nothing
// shows on the screen.
SilentOwner::SilentOwner(const std::string& display, const char* pszSelection)
    : conn_(xcb_connect(display.c_str(), nullptr)) {
  if (xcb_connection_has_error(conn_)) return;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  window_ = xcb_generate_id(conn_);
  xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    screen->root_visual, 0, nullptr);
  selection_ = atomOf(conn_, pszSelection);
  xcb_set_selection_owner(conn_, window_, selection_, XCB_CURRENT_TIME);
  xcb_flush(conn_);  // and no event is ever read: the requests for the selection go unanswered
}

// Closing the connection makes the server destroy the window, which also gives up the selection.
SilentOwner::~SilentOwner() { xcb_disconnect(conn_); }

// The server handles a connection's requests in order, so this answer already reflects the
// constructor's claim; false once another client has taken the selection.
bool SilentOwner::owns() const {
  if (xcb_connection_has_error(conn_)) return false;
  xcb_get_selection_owner_reply_t* reply =
      xcb_get_selection_owner_reply(conn_, xcb_get_selection_owner(conn_, selection_), nullptr);
  const bool fOwns = reply != nullptr && reply->owner == window_;
  std::free(reply);
  return fOwns;
}

// True means the server accepted the message, not that the program has acted on it or closed.
bool requestClose(const std::string& display, unsigned long window) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  bool fSent = false;
  if (!xcb_connection_has_error(connection)) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = atomOf(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atomOf(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // no event mask: the message goes to the client that made the window
    const xcb_void_cookie_t cookie = xcb_send_event_checked(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                                                            reinterpret_cast<const char*>(&event));
    // Waits until the server has handled the request; a window that no longer exists comes back as
    // an error here.
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    fSent = error == nullptr;
    std::free(error);
  }
  xcb_disconnect(connection);
  return fSent;
}

}  // namespace e2e
