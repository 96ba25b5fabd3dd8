// The real program started where its window cannot come up: it says what failed in one line on
// stderr and ends with status 1, as with no display at all, and never aborts inside Qt.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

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
        StartCase{"NoServerAtTheDisplay", {{"DISPLAY", "<dir>/no-server:0"}}, {"no X server answers"}},
        StartCase{"DisplayNamesAMissingScreen", {{"DISPLAY", "<x>.5"}}, {"no such screen"}},
        StartCase{"XPlatformNamedWithAMissingScreen", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", "<x>.3"}},
                  {"no such screen"}}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

}  // namespace
