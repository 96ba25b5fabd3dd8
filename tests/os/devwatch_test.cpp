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

// Where a name leads through its links, from a scratch folder with a linked folder in it:
// alias -> real/sub, and in real/sub links whose ".." the kernel takes from real/sub, not from alias.
struct FollowCase {
  const char* pszName;
  const char* pszPath;
  const char* pszExpected;  // below the scratch folder; "=" the path as written
  friend void PrintTo(const FollowCase& c, std::ostream* os) { *os << c.pszName; }
};

class FollowLinksTest : public ::testing::TestWithParam<FollowCase> {
 protected:
  void SetUp() override {
    fs::create_directories("dev");
    fs::create_directories("links");
    fs::create_directories("real/sub");
    touch("dev/ttyUSB1");
    touch("real/t");
    fs::create_symlink("../dev/ttyUSB1", "links/u1");
    fs::create_symlink("u1", "links/chain");
    fs::create_symlink(fs::canonical(dir.path()) / "dev/ttyUSB1", "links/abs");
    fs::create_symlink("../dev/ttyUSB10", "links/u10");
    fs::create_symlink("loop", "links/loop");
    fs::create_symlink("real/sub", "alias");
    fs::create_symlink("../t", "real/sub/up");
    fs::create_symlink("../gone", "real/sub/upgone");
  }
  support::ScratchDir dir;
};

TEST_P(FollowLinksTest, LeadsWhereTheKernelLeads) {
  const FollowCase& c = GetParam();
  const std::string expected = std::string(c.pszExpected) == "=" ? c.pszPath
                                                                  : (fs::canonical(dir.path()) / c.pszExpected).string();
  EXPECT_EQ(os::serial::followLinks(c.pszPath), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, FollowLinksTest,
    ::testing::Values(FollowCase{"NoLinkThere", "dev/ttyUSB1", "dev/ttyUSB1"},
                      FollowCase{"NoLinkNotThere", "dev/ttyUSB2", "="},
                      FollowCase{"RelativeLink", "links/u1", "dev/ttyUSB1"},
                      FollowCase{"LinkToALink", "links/chain", "dev/ttyUSB1"},
                      FollowCase{"AbsoluteLink", "links/abs", "dev/ttyUSB1"},
                      FollowCase{"LinkToANodeNotThere", "links/u10", "dev/ttyUSB10"},
                      FollowCase{"ThroughALinkedFolder", "alias/up", "real/t"},
                      FollowCase{"ThroughALinkedFolderToANodeNotThere", "alias/upgone", "real/gone"},
                      FollowCase{"LoopEndsAsWritten", "links/loop", "="}),
    [](const auto& info) { return std::string(info.param.pszName); });

}  // namespace
