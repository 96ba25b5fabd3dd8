// The device-name watch on real folders: each change that may bring a device back or take it away
// ends a wait, also when the name is a link whose node lives in another folder (ln -s
// /dev/ttyUSB10 u10: the link stays while the node comes and goes); changes to other names do not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "os/serial/devwatch.h"
#include "tests/support/scratchdir.h"

namespace fs = std::filesystem;
using os::serial::DevWatch;

namespace {

constexpr int kChangeMs = 5000;  // an event comes at once; this only bounds a fault
constexpr int kQuietMs = 200;    // long enough for an event that should not come to have come

struct WatchCase {
  const char* pszName;
  const char* pszWatched;             // the name watched
  std::function<void()> change;       // what happens to the folders meanwhile
  DevWatch::Event expected;
  friend void PrintTo(const WatchCase& c, std::ostream* os) { *os << c.pszName; }
};

void touch(const char* pszPath) { std::ofstream(pszPath) << ""; }

class DevWatchTest : public ::testing::TestWithParam<WatchCase> {
 protected:
  void SetUp() override {
    fs::create_directory("dev");
    fs::create_directory("links");
    fs::create_symlink("../dev/ttyUSB10", "links/u10");  // to a node not there yet
    touch("dev/ttyUSB1");
  }
  support::ScratchDir dir;
};

TEST_P(DevWatchTest, WaitEndsForItsNameOnly) {
  const WatchCase& c = GetParam();
  DevWatch watch;
  ASSERT_TRUE(watch.watch(c.pszWatched));
  c.change();
  EXPECT_EQ(static_cast<int>(watch.wait(c.expected == DevWatch::Event::Changed ? kChangeMs : kQuietMs)),
            static_cast<int>(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Names, DevWatchTest,
    ::testing::Values(
        WatchCase{"NodeGoes", "dev/ttyUSB1", [] { fs::remove("dev/ttyUSB1"); }, DevWatch::Event::Changed},
        WatchCase{"LinkReplaced", "links/u10", [] { fs::remove("links/u10"); }, DevWatch::Event::Changed},
        WatchCase{"NodeOfTheLinkAppears", "links/u10", [] { touch("dev/ttyUSB10"); }, DevWatch::Event::Changed},
        WatchCase{"OtherNodeBesideTheLinksNode", "links/u10", [] { touch("dev/ttyUSB2"); }, DevWatch::Event::TimedOut},
        WatchCase{"OtherLinkBesideTheLink", "links/u10", [] { touch("links/u2"); }, DevWatch::Event::TimedOut}),
    [](const auto& info) { return std::string(info.param.pszName); });

}  // namespace
