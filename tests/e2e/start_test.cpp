// The real program started where its window cannot come up: it says what failed in one line on
// stderr and ends with status 1, as with no display at all, and never aborts inside Qt. And where it
// can, as the X server's only client: its look at the server before Qt's start never ends it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/paintlog.h"
#include "tests/e2e/proc.h"
#include "tests/e2e/xserver.h"

namespace {

// Each row starts the real program with an environment in which no window can open, and checks the
// single line it leaves and its status. The body begins with every display variable removed, lays
// the row's variables over that and fills in the placeholders, starting an Xvfb only for a row
// that holds "<x>". The program's stdout and stderr go to one file in the test's directory, which
// is read back once the program has ended. TearDown ends the server before it removes that
// directory.
struct StartCase {
  const char* name;
  std::map<std::string, std::string> env;  // over a setting with no display; "<x>" is a live X display,
                                           // "<dir>" the test's directory
  std::vector<std::string> says;           // what the one line holds
};

// GoogleTest finds this by overload and prints the row's name in place of the struct's raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// The search goes on behind the inserted text, so a replacement that itself holds from is not
// replaced again. from must not be empty, or the loop would never end.
void replaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (auto at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size()))
    text->replace(at, from.size(), to);
}

class StartTest : public ::testing::TestWithParam<StartCase> {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/linkora-start.XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);  // mode 0700, as a runtime directory must be
    dir_ = dir;
  }
  void TearDown() override {
    xvfb_.kill();
    std::error_code ec;
    // With an error code this overload reports a failed removal there and does not throw.
    std::filesystem::remove_all(dir_, ec);
  }

  std::string dir_;
  e2e::Child xvfb_;
};

TEST_P(StartTest, SaysWhatFailedInOneLineAndEndsWithStatusOne) {
  const StartCase& c = GetParam();
  // The empty values remove the variables, so the display of whoever runs the tests cannot leak
  // in. The runtime directory is the test's own, so no compositor's socket is found there.
  std::map<std::string, std::string> env = {
      {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"XDG_SESSION_TYPE", ""},
      {"XDG_RUNTIME_DIR", dir_}};
  // Copied by value, since the placeholders are filled in and the row itself is const.
  for (auto [name, value] : c.env) {
    if (value.find("<x>") != std::string::npos) {
      std::string display, why;
      if (!e2e::startXvfb(&xvfb_, dir_ + "/xvfb.log", &display, &why)) GTEST_SKIP() << "no X server: " << why;
      // If the server is \":7\", \"<x>.5\" becomes \":7.5\": screen 5 of a server that has only
      // screen 0.
      replaceAll(&value, "<x>", display);
    }
    replaceAll(&value, "<dir>", dir_);
    env[name] = value;
  }
  int status = -1;
  ASSERT_TRUE(e2e::run({{LINKORA_TESTBUILD}, dir_, env, dir_ + "/out.log"}, 20000, &status))
      << "the program did not end";
  std::ifstream in(dir_ + "/out.log");
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 1) << out;
  const std::string lead = "linkora: cannot open the display: ";
  // rfind from position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(out.rfind(lead, 0), 0u) << out;
  // Must come before the next check: for an empty text, find gives npos and size() - 1 wraps round
  // to the same value, so that check would pass.
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
  for (const std::string& part : c.says) EXPECT_NE(out.find(part), std::string::npos) << part << " in: " << out;
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, StartTest,
    ::testing::Values(
        StartCase{"NoDisplayAtAll", {}, {"DISPLAY is not set"}},
        StartCase{"WaylandDisplayWithoutCompositor",
                  {{"WAYLAND_DISPLAY", "wayland-linkora-none"}},
                  {"wayland", "DISPLAY is not set"}},
        StartCase{"UnknownPlatformPlugin", {{"QT_QPA_PLATFORM", "nonsense"}}, {"\"nonsense\"", "xcb"}},
        StartCase{"EachListedPlatformSaysWhyNot",
                  {{"QT_QPA_PLATFORM", "nonsense;xcb"}, {"DISPLAY", "<dir>/no-server:0"}},
                  {"\"nonsense\"", "no X server answers"}},
        // what the environment names comes back quoted: raw, it would act on the user's terminal
        StartCase{"ControlCharactersQuoted", {{"QT_QPA_PLATFORM", "x\x1b[2J\a"}}, {"\"x\\e[2J\\x07\""}},
        StartCase{"NoServerAtTheDisplay", {{"DISPLAY", "<dir>/no-server:0"}}, {"no X server answers"}},
        StartCase{"DisplayNamesAMissingScreen", {{"DISPLAY", "<x>.5"}}, {"no such screen"}},
        StartCase{"XPlatformNamedWithAMissingScreen", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", "<x>.3"}},
                  {"no such screen"}}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// An X server that ends when its last client leaves (Xvfb -terminate, some kiosks), with the
// program as its only client: the window comes up and paints, and the server is still there.
TEST_F(StartTest, StartsAsTheOnlyClientOfAServerThatEndsWithItsLastClient) {
  std::string display, why;
  if (!e2e::startXvfb(&xvfb_, dir_ + "/xvfb.log", &display, &why, {"-terminate"}))
    GTEST_SKIP() << "no X server: " << why;
  e2e::PaintLog log(dir_ + "/paint.log");
  e2e::Child program;
  ASSERT_TRUE(program.start({{LINKORA_TESTBUILD}, dir_,
                             {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""},
                              {"XDG_SESSION_TYPE", ""}, {"XDG_RUNTIME_DIR", dir_},
                              {"LINKORA_PAINT_LOG", dir_ + "/paint.log"}},
                             dir_ + "/out.log"}));
  // the paint log is read without connecting: a client of the test's would keep the server up
  const bool fPainted = log.waitFor([](const e2e::Paint&) { return true; }, 20000);
  int status = -1;
  const bool fEnded = program.wait(0, &status);
  std::ifstream in(dir_ + "/out.log");
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(fPainted) << "the window never painted: " << out;
  EXPECT_FALSE(fEnded) << "the program ended with status " << status << ": " << out;
  EXPECT_TRUE(e2e::alive(xvfb_.pid())) << "the X server ended";
  program.kill();
}

// True while nothing listens on 127.0.0.1 at port: a bind there goes through.
bool portFree(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool fFree = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return fFree;
}

// A display that answers one connection only (a relay that takes one, then no more): the look before
// Qt's start gets through, Qt's own connection does not. The one line says what Qt's platform said,
// not the plugin loader's "could not load ... even though it was found".
TEST_F(StartTest, QtsOwnReasonWhenItsConnectionFails) {
  std::string display, why;
  if (!e2e::startXvfb(&xvfb_, dir_ + "/xvfb.log", &display, &why)) GTEST_SKIP() << "no X server: " << why;
  int port = 6100;  // X displays over TCP are ports 6000 + n
  while (port < 6400 && !portFree(port)) ++port;
  ASSERT_LT(port, 6400) << "no free display port";
  e2e::Child relay;
  if (!relay.start({{"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1",
                     "UNIX-CONNECT:/tmp/.X11-unix/X" + display.substr(1)},
                    dir_, {}, dir_ + "/socat.log"}))
    GTEST_SKIP() << "no socat";
  for (int i = 0; i < 500 && portFree(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(portFree(port)) << "the relay does not listen";
  const std::string relayed = "127.0.0.1:" + std::to_string(port - 6000);
  int status = -1;
  ASSERT_TRUE(e2e::run({{LINKORA_TESTBUILD}, dir_,
                        {{"DISPLAY", relayed}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""},
                         {"XDG_SESSION_TYPE", ""}, {"XDG_RUNTIME_DIR", dir_}},
                        dir_ + "/out.log"},
                       20000, &status))
      << "the program did not end";
  relay.kill();
  std::ifstream in(dir_ + "/out.log");
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 1) << out;
  EXPECT_EQ(out, "linkora: cannot open the display: could not connect to display " + relayed + "\n");
}

}  // namespace
