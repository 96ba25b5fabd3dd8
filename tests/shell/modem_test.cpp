// The modem lines on the real window through the device with knobs over a pseudo-terminal (which has
// no modem lines of its own): --dtr and --rts over what the settings ask for, the inputs that are on
// in the title as they change, and a device without modem lines asked once and never again.
#include <gtest/gtest.h>

#include <QString>

#include "os/serial/serialdev.h"
#include "resources/resid.h"
#include "shell/linkora.h"
#include "shelltest.h"
#include "terminaltest.h"
#include "tests/port/fake_device.h"

namespace {

using os::serial::MODEM_CTS;
using os::serial::MODEM_DCD;
using os::serial::MODEM_DSR;
using os::serial::MODEM_RI;

class ModemTest : public shelltest::TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    fake_ = &useFakeDevice();
  }
  void TearDown() override {
    TerminalTest::TearDown();
    os::serial::setDevice(nullptr);
  }
  os::serial::Control control() {
    std::lock_guard<std::mutex> lock(fake_->lock);
    return fake_->control;
  }
  bool titleBecomes(const QString& tail) {
    return shelltest::runUntil([&] { return Title().endsWith(tail); }, 3000);
  }
  FakeDevice* fake_ = nullptr;
};

struct LevelCase {
  const char* name;
  std::vector<const char*> args;
  USHORT fHardware;  // the settings' flow control: DTR and RTS on with it, off without
  bool fDtr, fRts;   // what the device is told at Open Port
  friend void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }
};

class LevelTest : public ModemTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelTest, LinesAtOpenPort) {
  comTerm.fHardware = GetParam().fHardware;
  Start(GetParam().args);
  Command(IDM_OPEN);
  ASSERT_TRUE(titleBecomes(QStringLiteral("\u2014 open"))) << Title().toStdString();
  EXPECT_EQ(control().fDtr, GetParam().fDtr);
  EXPECT_EQ(control().fRts, GetParam().fRts);
}

INSTANTIATE_TEST_SUITE_P(
    Modem, LevelTest,
    ::testing::Values(LevelCase{"SettingsWithoutFlowControl", {}, FALSE, false, false},
                      LevelCase{"SettingsWithHardwareFlow", {}, TRUE, true, true},
                      LevelCase{"DtrOn", {"--dtr", "on"}, FALSE, true, false},
                      LevelCase{"RtsOn", {"--rts=on"}, FALSE, false, true},
                      LevelCase{"DtrOffOverHardwareFlow", {"--dtr", "off"}, TRUE, false, true},
                      LevelCase{"BothOffOverHardwareFlow", {"--dtr", "off", "--rts", "off"}, TRUE, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModemTest, TitleShowsTheInputsThatAreOnAsTheyChange) {
  fake_->iModemLines = MODEM_CTS | MODEM_DCD;
  Start({});
  Command(IDM_OPEN);
  EXPECT_TRUE(titleBecomes(QStringLiteral("\u2014 open \u2014 CTS DCD"))) << Title().toStdString();
  fake_->iModemLines = MODEM_DSR;
  EXPECT_TRUE(titleBecomes(QStringLiteral("\u2014 open \u2014 DSR"))) << Title().toStdString();
  fake_->iModemLines = 0;
  EXPECT_TRUE(titleBecomes(QStringLiteral("\u2014 open"))) << Title().toStdString();
  fake_->iModemLines = MODEM_CTS | MODEM_DSR | MODEM_DCD;
  EXPECT_TRUE(titleBecomes(QStringLiteral("\u2014 open \u2014 CTS DSR DCD"))) << Title().toStdString();
  fake_->iModemLines = MODEM_DCD | MODEM_RI;
  EXPECT_TRUE(titleBecomes(QStringLiteral("\u2014 open \u2014 DCD RI"))) << Title().toStdString();
  Command(IDM_CLOSE);
  EXPECT_TRUE(Title().endsWith(QStringLiteral("\u2014 closed"))) << Title().toStdString();
  const int cCalls = fake_->cModemCalls;
  shelltest::runUntil([] { return false; }, 250);
  EXPECT_EQ(fake_->cModemCalls, cCalls) << "the lines are looked at only while the port is open";
}

TEST_F(ModemTest, DeviceWithoutModemLinesIsAskedOnceAndNeverAgain) {
  Start({});  // the pseudo-terminal underneath answers ENOTTY
  Command(IDM_OPEN);
  ASSERT_TRUE(titleBecomes(QStringLiteral("\u2014 open"))) << Title().toStdString();
  shelltest::runUntil([] { return false; }, 350);
  EXPECT_EQ(fake_->cModemCalls, 1);
  EXPECT_TRUE(Title().endsWith(QStringLiteral("\u2014 open"))) << Title().toStdString();
}

}  // namespace
