// A network port on the real window with the real thread set, against a listener in the test: Open
// Port connects off the window thread ("connecting", then "open"), Close Port closes the connection,
// a refused connection says why, --reconnect retries a refused or dropped one until it is back, and
// Close Port closes what a try connected.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QFile>
#include <QStringList>
#include <string>

#include "extras/title.h"
#include "os/win/winregistry.h"
#include "os/serial/serialdev.h"
#include "resources/resid.h"
#include "shelltest.h"
#include "terminaltest.h"

namespace {

// A TCP listener on 127.0.0.1 and the one connection it took.
class Listener {
 public:
  Listener() {
    port_ = bindTo(0);
    ::close(fd_);
    fd_ = -1;
  }
  ~Listener() {
    dropPeer();
    if (fd_ >= 0) ::close(fd_);
  }
  int port() const { return port_; }
  bool listen() {
    bindTo(port_);
    return fd_ >= 0 && ::listen(fd_, 4) == 0;
  }
  // Listens with no room for a connection and fills it: a connect then gets no answer.
  bool listenFull() {
    bindTo(port_);
    if (fd_ < 0 || ::listen(fd_, 0) != 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port_));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    peer_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return ::connect(peer_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
  }
  // Takes the next connection; the event loop runs meanwhile (the window's own work goes on).
  bool accept() {
    if (!shelltest::runUntil([&] {
          pollfd pfd{fd_, POLLIN, 0};
          return ::poll(&pfd, 1, 0) == 1;
        }, 5000))
      return false;
    dropPeer();
    peer_ = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    return peer_ >= 0;
  }
  // A connection waits to be taken; the event loop does not run meanwhile (what the window was
  // asked to do waits).
  bool pending() const {
    pollfd pfd{fd_, POLLIN, 0};
    return ::poll(&pfd, 1, 5000) == 1;
  }
  bool send(const std::string& bytes) const { return ::send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }
  // The client closed its end (all it sent before is read and dropped).
  bool peerClosed() const {
    return shelltest::runUntil([&] {
      char ab[256];
      return ::recv(peer_, ab, sizeof ab, MSG_DONTWAIT) == 0;
    }, 5000);
  }
  void dropPeer() {
    if (peer_ >= 0) ::close(peer_);
    peer_ = -1;
  }

 private:
  int bindTo(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t cb = sizeof sa;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &cb);
    return ntohs(sa.sin_port);
  }
  int fd_ = -1;
  int peer_ = -1;
  int port_ = 0;
};

class NetPortTest : public shelltest::TerminalTest {
 protected:
  bool TitleBecomes(const QString& text) {
    return shelltest::runUntil([&] { return Title() == text; }, 5000);
  }
  // Open Port on path with --reconnect while nothing listens there; true once the box that says so
  // has been answered.
  bool OpenRefused(const std::string& path, shelltest::ModalScript* pScript) {
    Start({"--reconnect", path.c_str()});
    pScript->box();
    Command(IDM_OPEN);
    return shelltest::runUntil([&] { return pScript->done(); }, 5000);
  }
  Listener server;
};

TEST_F(NetPortTest, OpenConnectsOffTheWindowThreadAndCloseEndsTheConnection) {
  ASSERT_TRUE(server.listen());
  const std::string path = "tcp://127.0.0.1:" + std::to_string(server.port());
  Start({path.c_str()});
  const QString kTitle = QString::fromStdString("Linkora \u2014 127.0.0.1:" + std::to_string(server.port()) +
                                                " raw TCP, line settings do not reach the device \u2014 ");
  Command(IDM_OPEN);
  // the command has returned, and the connect goes on elsewhere
  EXPECT_EQ(kTitle + "connecting", Title());
  ASSERT_TRUE(TitleBecomes(kTitle + "open"));
  ASSERT_TRUE(server.accept());
  Command(IDM_CLOSE);
  EXPECT_TRUE(server.peerClosed());
  EXPECT_EQ(QStringList({kTitle + "closed", kTitle + "connecting", kTitle + "open", kTitle + "closed"}), titles);
}

TEST_F(NetPortTest, RefusedConnectionSaysWhyAndReconnectTriesUntilItIsBack) {
  const std::string path = "rfc2217://127.0.0.1:" + std::to_string(server.port());
  const QString kTitle = QString::fromStdString("Linkora \u2014 127.0.0.1:" + std::to_string(server.port()) +
                                                " 9600 8N1 \u2014 ");
  shelltest::ModalScript script;
  ASSERT_TRUE(OpenRefused(path, &script));
  EXPECT_EQ(QStringList{"Error opening port\nConnection refused: " + QString::fromStdString(path)}, script.texts);
  ASSERT_TRUE(TitleBecomes(kTitle + "reconnecting"));
  // the server comes up: the next try connects
  ASSERT_TRUE(server.listen());
  ASSERT_TRUE(server.accept());
  ASSERT_TRUE(TitleBecomes(kTitle + "open"));
  // and it drops the connection: tried again until it takes one
  server.dropPeer();
  ASSERT_TRUE(TitleBecomes(kTitle + "reconnecting"));
  ASSERT_TRUE(server.accept());
  ASSERT_TRUE(TitleBecomes(kTitle + "open"));
  EXPECT_EQ(0, script.cUnexpected);
}

// Close Port between a try that connected and the reopen it asked the window for: the connection the
// try made is closed too, not kept for an open that never comes (the server would serve nobody else).
TEST_F(NetPortTest, ClosePortAfterATryConnectedClosesThatConnection) {
  const std::string path = "tcp://127.0.0.1:" + std::to_string(server.port());
  const QString kTitle = QString::fromStdString("Linkora \u2014 127.0.0.1:" + std::to_string(server.port()) +
                                                " raw TCP, line settings do not reach the device \u2014 ");
  shelltest::ModalScript script;
  ASSERT_TRUE(OpenRefused(path, &script));
  ASSERT_TRUE(TitleBecomes(kTitle + "reconnecting"));
  ASSERT_TRUE(server.listen());
  ASSERT_TRUE(server.pending());  // the try has connected; its reopen waits for the window
  Command(IDM_CLOSE);
  ASSERT_TRUE(server.accept());
  EXPECT_TRUE(server.peerClosed());
  EXPECT_EQ(kTitle + "closed", Title());
}

// F4 while a connect waits for an unanswering server ends it at once: Close Port had been disabled
// until the connect gave up 3 s later, and its "Error opening port" then came all the same.
TEST_F(NetPortTest, ClosePortDuringAConnectEndsIt) {
  ASSERT_TRUE(server.listenFull());
  const std::string path = "rfc2217://127.0.0.1:" + std::to_string(server.port());
  const std::string kTitle = "Linkora \u2014 127.0.0.1:" + std::to_string(server.port()) + " 9600 8N1 \u2014 ";
  shelltest::ModalScript script;  // answers a box that should not come, rather than hold the test
  Start({path.c_str()});
  Command(IDM_OPEN);
  ASSERT_EQ(kTitle + "connecting", Title().toStdString());
  QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
  QCoreApplication::sendEvent(os::win::widgetOf(hWndClient), &f4);
  EXPECT_EQ(kTitle + "closed", Title().toStdString());
  // and Open Port connects afresh, which F4 ends again
  Command(IDM_OPEN);
  EXPECT_EQ(kTitle + "connecting", Title().toStdString());
  QCoreApplication::sendEvent(os::win::widgetOf(hWndClient), &f4);
  EXPECT_EQ(kTitle + "closed", Title().toStdString());
}

// The Settings dialog while a connect waits: its Ok leaves the title on "connecting" (it had said
// "closed" until the connect ended and opened the port).
TEST_F(NetPortTest, SettingsDuringAConnectLeaveItConnecting) {
  ASSERT_TRUE(server.listenFull());
  const std::string path = "rfc2217://127.0.0.1:" + std::to_string(server.port());
  const std::string kTitle = "Linkora \u2014 127.0.0.1:" + std::to_string(server.port()) + " 9600 8N1 \u2014 ";
  shelltest::ModalScript script;
  script.then([](QWidget* w) { shelltest::clickButton(w, "Ok"); });
  Start({path.c_str()});
  Command(IDM_OPEN);
  Command(IDM_SETTINGS);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(kTitle + "connecting", Title().toStdString());
}

// rfc2217:// to a port that speaks no telnet (ser2net's raw TCP port, say): the server never answers
// COM-PORT-OPTION, and the title says the settings do not reach its line, where it had shown them
// as for a server that took them.
TEST_F(NetPortTest, ServerSilentOnRfc2217IsToldInTheTitle) {
  ASSERT_TRUE(server.listen());
  const std::string path = "rfc2217://127.0.0.1:" + std::to_string(server.port());
  Start({path.c_str()});
  Command(IDM_OPEN);
  ASSERT_TRUE(server.accept());
  EXPECT_TRUE(TitleBecomes(QString::fromStdString(
      "Linkora \u2014 127.0.0.1:" + std::to_string(server.port()) +
      " \u2014 open, the server does not answer RFC 2217: line settings do not reach the device")))
      << Title().toStdString();
}

// The modem inputs an RFC 2217 server notifies show in the title as a local adapter's do, and follow
// each change it notifies; before the first, none shows.
TEST_F(NetPortTest, NotifiedModemInputsShowInTheTitle) {
  ASSERT_TRUE(server.listen());
  const std::string path = "rfc2217://127.0.0.1:" + std::to_string(server.port());
  Start({path.c_str()});
  Command(IDM_OPEN);
  ASSERT_TRUE(server.accept());
  const std::string kComPort = {'\xff', '\xfd', 44};
  ASSERT_TRUE(server.send(kComPort));
  const auto endsWith = [this](const char* tail) {
    return shelltest::runUntil([&] { return Title().endsWith(QString::fromUtf8(tail)); }, 5000);
  };
  EXPECT_TRUE(endsWith("\u2014 open")) << Title().toStdString();
  const auto notify = [](int bState) { return std::string{'\xff', '\xfa', 44, 107, static_cast<char>(bState), '\xff', '\xf0'}; };
  ASSERT_TRUE(server.send(notify(0xB0)));
  EXPECT_TRUE(endsWith("\u2014 open \u2014 CTS DSR DCD")) << Title().toStdString();
  ASSERT_TRUE(server.send(notify(0xC1)));
  EXPECT_TRUE(endsWith("\u2014 open \u2014 DCD RI")) << Title().toStdString();
  ASSERT_TRUE(server.send(notify(0x0C)));
  EXPECT_TRUE(endsWith("\u2014 open")) << Title().toStdString();
}

// A network path names no file: the device watch leaves it alone, so that a folder "tcp:" here whose
// entry of the path's last part changes does not take the open connection for an unplugged device.
TEST_F(NetPortTest, AFileNamedLikeThePathIsNotWatched) {
  ASSERT_TRUE(server.listen());
  const std::string label = "127.0.0.1:" + std::to_string(server.port());
  ASSERT_TRUE(QDir().mkdir("tcp:"));
  const std::string entry = "tcp:/" + label;
  Start({("tcp://" + label).c_str()});
  const QString kOpen = QString::fromStdString("Linkora \u2014 " + label +
                                               " raw TCP, line settings do not reach the device \u2014 open");
  Command(IDM_OPEN);
  ASSERT_TRUE(TitleBecomes(kOpen));
  ASSERT_TRUE(server.accept());
  // made and removed again and again for a while: the watch, were it set, would have seen one by then
  const bool fLeft = shelltest::runUntil([&] {
    QFile file(QString::fromStdString(entry));
    if (file.exists()) file.remove();
    else file.open(QIODevice::WriteOnly);
    return Title() != kOpen;
  }, 500);
  EXPECT_FALSE(fLeft) << Title().toStdString();
}

TEST(NetTitleText, NamesHostPortAndWhatReachesTheLine) {
  _COM com = comDefault;
  com.szPort[0] = '\0';
  os::serial::setRunDevice("tcp://[::1]:7001");
  EXPECT_EQ("Linkora \u2014 [::1]:7001 raw TCP, line settings do not reach the device \u2014 closed",
            TitleText(com, LinkState::Closed));
  os::serial::setRunDevice("rfc2217://lab-rack.example:2217");
  EXPECT_EQ("Linkora \u2014 lab-rack.example:2217 9600 7E1 \u2014 connecting", TitleText(com, LinkState::Connecting));
  os::serial::setRunDevice("");
}

}  // namespace
