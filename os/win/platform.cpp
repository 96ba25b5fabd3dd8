// Starting Qt's application object on a platform that can start. Qt ends the process (qFatal, abort)
// inside QGuiApplication's constructor when no platform plugin starts, so each candidate is tried
// here first: its plugin must be installed and, for xcb and wayland, its display must answer.
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QStringList>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/win/winint.h"

namespace os::win {
namespace {

std::string envText(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The folders Qt looks in for platform plugins, in its order.
QStringList pluginFolders() {
  QStringList folders;
  for (const QString& dir : qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts))
    folders << dir;
  for (const QString& dir : qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts))
    folders << dir + QStringLiteral("/platforms");
  folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
  return folders;
}

// The keys of the installed platform plugins, from their metadata: no plugin is loaded to learn them.
QStringList installedPlatforms() {
  QStringList keys;
  for (const QString& folder : pluginFolders()) {
    const QDir dir(folder);
    for (const QString& file : dir.entryList(QDir::Files)) {
      const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData().value(u"MetaData").toObject();
      for (const auto& key : meta.value(u"Keys").toArray())
        if (!keys.contains(key.toString(), Qt::CaseInsensitive)) keys << key.toString();
    }
  }
  return keys;
}

// The probe's connection to the X server, held until Qt's own is up: the server must never see its
// last client leave in between, which ends a server started with -terminate and resets a plain one
// (Qt's connection then fails, or waits for the reset).
xcb_connection_t* gProbe = nullptr;  // window thread only

void endProbe() {
  if (gProbe != nullptr) xcb_disconnect(gProbe);
  gProbe = nullptr;
}

// The X server of the display answers and has the screen the name asks for; a good connection is
// kept in gProbe.
bool xDisplayAnswers(const std::string& display, std::string* pWhy) {
  if (display.empty()) {
    *pWhy = "DISPLAY is not set";
    return false;
  }
  int screen = 0;
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
  int error = xcb_connection_has_error(connection);
  if (error == 0 && screen >= xcb_setup_roots_length(xcb_get_setup(connection))) error = XCB_CONN_CLOSED_INVALID_SCREEN;
  if (error == 0) {
    endProbe();
    gProbe = connection;
    return true;
  }
  xcb_disconnect(connection);
  *pWhy = error == XCB_CONN_CLOSED_INVALID_SCREEN ? "the X display " + display + " has no such screen"
          : error == XCB_CONN_CLOSED_PARSE_ERR    ? "\"" + display + "\" is no X display name"
                                                  : "no X server answers at " + display;
  return false;
}

// A compositor listens on the Wayland display's socket: WAYLAND_DISPLAY is a path, or a name in
// XDG_RUNTIME_DIR ("wayland-0" when it is not set).
bool waylandDisplayAnswers(std::string* pWhy) {
  std::string path = envText("WAYLAND_DISPLAY");
  if (path.empty()) path = "wayland-0";
  if (path.front() != '/') {
    const std::string runtime = envText("XDG_RUNTIME_DIR");
    if (runtime.empty()) {
      *pWhy = "XDG_RUNTIME_DIR is not set, so the Wayland display " + path + " cannot be found";
      return false;
    }
    path = runtime + "/" + path;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const int fd = path.size() < sizeof addr.sun_path ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  bool fOk = false;
  if (fd >= 0) {
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    fOk = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
  }
  if (!fOk) *pWhy = "no Wayland compositor at " + path;
  return fOk;
}

// One candidate, "name" or "name:arguments": whether it can start, and if not why.
bool platformStarts(const QString& candidate, const QStringList& installed, std::string* pWhy) {
  const QString name = candidate.section(u':', 0, 0);
  if (!installed.contains(name, Qt::CaseInsensitive)) {
    *pWhy = "no Qt platform plugin \"" + name.toStdString() + "\" (installed: " +
            installed.join(QStringLiteral(", ")).toStdString() + ")";
    return false;
  }
  if (name == u"xcb") return xDisplayAnswers(envText("DISPLAY"), pWhy);
  if (name.startsWith(u"wayland")) return waylandDisplayAnswers(pWhy);
  return true;  // offscreen, vnc, linuxfb and the rest need no display server to be asked
}

// The platform the application is to start on, or false and why none can.
bool choosePlatform(std::string* pPlatform, std::string* pWhy) {
  // QT_QPA_PLATFORM lists what to try, in order; without it, Wayland where a session names one, then X
  QString list = qEnvironmentVariable("QT_QPA_PLATFORM");
  if (list.isEmpty()) {
    const bool fWayland = !envText("WAYLAND_DISPLAY").empty() || envText("XDG_SESSION_TYPE") == "wayland";
    list = fWayland ? QStringLiteral("wayland;xcb") : QStringLiteral("xcb");
  }
  const QStringList installed = installedPlatforms();
  std::string why;
  for (const QString& candidate : list.split(u';', Qt::SkipEmptyParts)) {
    std::string whyNot;
    if (platformStarts(candidate, installed, &whyNot)) {
      *pPlatform = candidate.toStdString();
      return true;
    }
    why += (why.empty() ? "" : "; ") + whyNot;
  }
  *pWhy = why.empty() ? "QT_QPA_PLATFORM names no platform" : why;
  return false;
}

// What Qt says while its application object is being made: kept back, so that a start that fails
// after all says one line and a start that works says what Qt would have said.
struct StartMessage {
  QtMsgType type;
  QByteArray category;
  QString text;
};
struct StartMessages {
  QtMessageHandler previous = nullptr;
  std::vector<StartMessage> kept;
};
StartMessages* gStart = nullptr;  // window thread only, while the application object is being made

// Qt would abort next: end as any other failed start does, with what its platform code said last
// (the fatal message itself is often only "no Qt platform plugin could be initialized", and the
// plugin loader's "could not load ... even though it was found" hides the platform's own reason,
// such as "could not connect to display").
[[noreturn]] void startFailedInsideQt(const QString& fatal) {
  QString why = fatal.section(u'\n', 0, 0);
  QString whyPlatform;
  for (const StartMessage& m : gStart->kept) {
    if (!m.category.startsWith("qt.qpa")) continue;
    (m.category == "qt.qpa.plugin" ? why : whyPlatform) = m.text.section(u'\n', 0, 0);
  }
  if (!whyPlatform.isEmpty()) why = whyPlatform;
  std::fprintf(stderr, "linkora: cannot open the display: %s\n", why.toLocal8Bit().constData());
  std::fflush(stderr);
  ::_exit(1);
}

void keepStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) startFailedInsideQt(text);
  gStart->kept.push_back({type, QByteArray(context.category ? context.category : ""), text});
}

int gArgc = 3;
char gArg0[] = "linkora";
char gArg1[] = "-platform";
std::string gPlatform;  // the argument after "-platform"; lives as long as the application
char* gArgv[] = {gArg0, gArg1, nullptr, nullptr};

}  // namespace

bool startApplication(std::string* pWhy) {
  std::string why;
  if (!choosePlatform(&gPlatform, &why)) {
    *pWhy = "cannot open the display: " + why;
    return false;
  }
  gArgv[2] = gPlatform.data();
  StartMessages start;
  start.previous = qInstallMessageHandler(keepStartMessage);
  gStart = &start;
  auto* app = new QApplication(gArgc, gArgv);
  endProbe();  // Qt's own connection is up
  qInstallMessageHandler(start.previous);
  gStart = nullptr;
  // a platform that started without a screen (linuxfb without a frame buffer) aborts at the first window
  if (QGuiApplication::primaryScreen() == nullptr) {
    delete app;
    *pWhy = "cannot open the display: the platform " + gPlatform + " has no screen";
    return false;
  }
  for (const StartMessage& m : start.kept) qt_message_output(m.type, QMessageLogContext(), m.text);
  return true;
}

}  // namespace os::win
