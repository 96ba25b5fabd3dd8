// The run script with a port name: which device a name means, and the one line it says before it
// starts the program (here a stand-in that shows where it was started) or instead of starting it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/e2e/proc.h"
#include "tests/support/ptyline.h"

namespace {

// Runs the script once per table row, in a fresh temporary directory, and compares all it prints
// and its exit status with the row. SetUp makes the directory and a PtyLine at pty0 inside it; the
// test then writes linkora.ini if the row has settings and starts the script there. LINKORA_BIN
// makes pwd the program to start, so a row that gets that far ends with the directory's path, and
// a refused one does not.
struct PortCase {
  const char* name;
  const char* port;      // the argument
  const char* settings;  // linkora.ini's line, or nullptr for none
  // In the rows below: 0 when the program is started, 1 when the device is not present, 2 when the
  // name itself is refused.
  int status;
  std::string output;    // everything the script prints; "<dir>" stands for the directory
};

class RunPorts : public ::testing::TestWithParam<PortCase> {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/linkora-ports.XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    line_.emplace(dir_ + "/pty0");
    ASSERT_TRUE(line_->ok());
  }
  void TearDown() override {
    line_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  std::optional<support::PtyLine> line_;
};

TEST_P(RunPorts, SaysOneLine) {
  const PortCase& c = GetParam();
  for (const char* device : {"/dev/ttyUSB7", "/dev/ttyACM5", "/dev/ttyAMA3"})
    if (std::filesystem::exists(device)) GTEST_SKIP() << device << " is there: the rows assume it is not";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // script reads it.
  if (c.settings) std::ofstream(dir_ + "/linkora.ini") << c.settings << "\r\n";
  // sh takes the script's path as $0 and the port as $@. The 2>&1 is needed because run() collects
  // stdout only and, with an empty outPath, stderr would go to /dev/null.
  const e2e::Spawn spawn{{"sh", "-c", "exec \"$0\" \"$@\" 2>&1", LINKORA_SOURCE_DIR "/scripts/run", c.port},
                         dir_,
                         {{"LINKORA_NO_BUILD", "1"}, {"LINKORA_BIN", "pwd"}},
                         ""};
  int status = -1;
  std::string out;
  ASSERT_TRUE(e2e::run(spawn, 10000, &status, &out));
  std::string expected = c.output;
  // Replaces the first "<dir>" only (5 characters), so a row may hold it once.
  if (auto at = expected.find("<dir>"); at != std::string::npos) expected.replace(at, 5, dir_);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(status, c.status);
}

// The last field of a settings line is the port name, matched without regard to case: PTY0 there
// agrees with the argument pty0, while usb1 brings the hint to change the settings.
INSTANTIATE_TEST_SUITE_P(
    Names, RunPorts,
    ::testing::Values(
        PortCase{"LinkNamedBySettings", "pty0", "115200 0 8 20 1 0 0 PTY0", 0,
                 "Linkora on pty0 (pty0): press F3 to open the port.\n<dir>\n"},
        PortCase{"SettingsNameAnother", "pty0", "9600 2 7 20 1 0 1 usb1", 0,
                 "Linkora: the settings name the port 'usb1', not pty0: choose pty0 in Session > Settings (Save "
                 "keeps it), then press F3.\n<dir>\n"},
        PortCase{"NoSettingsMeansTheDefault", "pty0", nullptr, 0,
                 "Linkora: the settings name the port 'com1', not pty0: choose pty0 in Session > Settings (Save "
                 "keeps it), then press F3.\n<dir>\n"},
        PortCase{"UsbAdapter", "usb7", nullptr, 1,
                 "linkora: usb7 (/dev/ttyUSB7) is not present: plug the adapter in, or name another port\n"},
        PortCase{"AnyCase", "ACM5", nullptr, 1,
                 "linkora: ACM5 (/dev/ttyACM5) is not present: plug the adapter in, or name another port\n"},
        PortCase{"BoardUart", "ama3", nullptr, 1,
                 "linkora: ama3 (/dev/ttyAMA3) is not present: plug the adapter in, or name another port\n"},
        PortCase{"ComZeroIsAPath", "com0", nullptr, 1,
                 "linkora: com0 (com0) is not present: plug the adapter in, or name another port\n"},
        // raw, these would act on the user's terminal
        PortCase{"ControlCharacterInName", "a\x1b" "c", nullptr, 2,
                 "linkora: a port name holds no control characters: $'a\\Ec'\n"},
        PortCase{"ControlCharacterInSettings", "pty0", "9600 2 7 20 1 0 1 \x1b[2J", 0,
                 "Linkora: the settings name the port '$'\\E[2J'', not pty0: choose pty0 in Session > Settings "
                 "(Save keeps it), then press F3.\n<dir>\n"},
        PortCase{"LongerThanTheSettingsHold", "pty00", nullptr, 2,
                 "linkora: a port name has at most 4 characters (usb0, com1, acm0, ama0, or a short link here)\n"}),
    [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

}  // namespace
