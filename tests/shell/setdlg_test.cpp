// The Settings dialog on the real window layer: what it shows, what it refuses and what it stores.
#include <gtest/gtest.h>

#include <QWidget>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <tuple>

#include "os/win/pmwin.h"
#include "resources/resid.h"
#include "shell/linkora.h"
#include "shelltest.h"

namespace {

using shelltest::clickButton;
using shelltest::clickItem;
using shelltest::handleOf;

// Text longer than 63 characters would come back cut, since the buffer holds the terminator too.
std::string ItemText(QWidget* w, ULONG id) {
  CHAR sz[64];
  WinQueryDlgItemText(handleOf(w), id, sizeof(sz), sz);
  return sz;
}

// Asks the control itself by message instead of reading the settings record, so a button that
// disagrees with the record is caught. The state is in the low 16 bits of the reply.
bool Checked(QWidget* w, ULONG id) {
  return SHORT1FROMMR(WinSendDlgItemMsg(handleOf(w), id, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
}

void SetText(QWidget* w, ULONG id, const char* psz) { WinSetDlgItemText(handleOf(w), id, psz); }

// A test queues its steps in the script first and then calls Run, which opens the dialog and lets
// the steps act on it. Expectations on comTerm and on the options file follow once the dialog has
// closed.
class SetDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // comTerm is global, so it is set back before each test; the copy taken next is the baseline
    // for Unchanged and must come after this.
    InitTerm();
    saved = comTerm;
  }
  // Runs the dialog with the script's steps; false if it did not close.
  void Run() {
    // The call blocks until the dialog closes, so a step queued after it would come too late, and
    // the last step has to close the dialog.
    WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, SetDlgProc, 0, IDD_SETTINGS, nullptr);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(0, script.cUnexpected) << script.texts.join('|').toStdString();
  }
  // Compares the whole record byte for byte, so a flag that came back as another non-zero value
  // would count as a change.
  bool Unchanged() const { return std::memcmp(&saved, &comTerm, sizeof(_COM)) == 0; }

  // The options file is looked for in this directory, so each test starts without one and a save
  // cannot touch a real settings file.
  shelltest::ScratchDir dir;
  shelltest::ModalScript script;
  _COM saved;
};

TEST_F(SetDlgTest, ShowsTheDefaults) {
  script.then([](QWidget* w) {
    EXPECT_EQ("com1", ItemText(w, IDC_PORT));
    EXPECT_EQ("9600", ItemText(w, IDC_BAUD));
    // The radio ids are also the stored values: 0 to 4 for parity, 5 to 8 for data bits and 20 to
    // 22 for stop bits. The defaults therefore show as 2, 7 and 20.
    const struct {
      ULONG id;
      bool fChecked;
    } a[] = {{0, false}, {1, false}, {2, true},  {3, false},       {4, false},     {5, false},
             {6, false}, {7, true},  {8, false}, {20, true},       {21, false},    {22, false},
             {IDC_WRAP, true},       {IDC_HW, false},              {IDC_SW, true}};
    for (const auto& c : a) EXPECT_EQ(c.fChecked, Checked(w, c.id)) << "id " << c.id;
    clickButton(w, "Cancel");
  });
  Run();
}

TEST_F(SetDlgTest, RefusesOneAndAHalfWithSevenThenTakesFive) {
  script
      .then([this](QWidget* w) {
        // 21 is one and a half stop bits, which clashes with the default 7 data bits. After the
        // refusal the choice of 21 stands, so picking 5 data bits alone makes the second Ok valid.
        clickItem(w, 21);
        clickButton(w, "Ok");  // the box opens and is answered inside this click
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(Unchanged());
        clickItem(w, 5);
        clickButton(w, "Ok");
      })
      .box();
  Run();
  ASSERT_EQ(1, script.texts.size());
  EXPECT_EQ("Data and Stop Bits Incompatible", script.texts[0].toStdString());
  EXPECT_EQ(5, comTerm.bData);
  EXPECT_EQ(21, comTerm.bStop);
}

TEST_F(SetDlgTest, RefusesTwoWithFive) {
  script
      .then([this](QWidget* w) {
        // Both clicks are needed: two stop bits are refused with 5 data bits, and the default is
        // 7.
        clickItem(w, 5);
        clickItem(w, 22);
        clickButton(w, "Ok");
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(Unchanged());
        clickButton(w, "Cancel");
      })
      .box();
  Run();
  EXPECT_EQ(QStringList{"Data and Stop Bits Incompatible"}, script.texts);
}

struct FieldCase {
  const char* name;
  const char* port;
  const char* baud;
  const char* box;         // the box of a refused entry, or nullptr: stored
  // For a refused entry this and the rate below are placeholders that the test does not compare.
  const char* storedPort;
  ULONG storedBaud;
};
// Has a failure message show the case's name instead of the raw bytes of the struct.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

// The rate limits are those of 32 bits: 4294967295 is the largest value that fits, and 4294967296
// is one too many and would wrap to 0.
const FieldCase aField[] = {
    {"RateAbove32767", "com2", "38400", nullptr, "com2", 38400},
    {"WideRate", "tty0", "115200", nullptr, "tty0", 115200},
    {"LargestRate", "tty0", "4294967295", nullptr, "tty0", 4294967295u},
    {"EmptyPort", "", "1200", "Invalid port name", nullptr, 0},
    {"Letters", "com1", "abc", "Invalid baud rate", nullptr, 0},
    {"Empty", "com1", "", "Invalid baud rate", nullptr, 0},
    {"Overflow", "com1", "4294967296", "Invalid baud rate", nullptr, 0},
    {"Negative", "com1", "-1", "Invalid baud rate", nullptr, 0},
    {"TrailingText", "com1", "9600x", "Invalid baud rate", nullptr, 0},
    // 0 would hang the line up
    {"RateZero", "com1", "0", "Invalid baud rate", nullptr, 0},
    {"RateZeros", "com1", "000", "Invalid baud rate", nullptr, 0},
    // cut to 4, these would name other devices (COM10 is not COM1)
    {"PortOfFive", "COM10", "9600", "Invalid port name", nullptr, 0},
    {"PortOfForty", "abcdefghijklmnopqrstuvwxyzabcdefghijklmn", "9600", "Invalid port name", nullptr, 0},
    // read back from the file, white space would cut the name
    {"PortWithSpace", "co 1", "9600", "Invalid port name", nullptr, 0},
    {"PortWithTab", "c\t1", "9600", "Invalid port name", nullptr, 0},
    {"PortEndingInSpace", "com ", "9600", "Invalid port name", nullptr, 0},
    {"PortWithEscape", "\x1b[2J", "9600", "Invalid port name", nullptr, 0},
    {"PortWithBell", "co\a", "9600", "Invalid port name", nullptr, 0},
};

// Ok and Save alike.
class SetDlgFieldTest : public SetDlgTest, public ::testing::WithParamInterface<std::tuple<FieldCase, const char*>> {};

TEST_P(SetDlgFieldTest, StoresOrRefuses) {
  const FieldCase& c = std::get<0>(GetParam());
  const char* pszButton = std::get<1>(GetParam());
  script.then([this, &c, pszButton](QWidget* w) {
    SetText(w, IDC_PORT, c.port);
    SetText(w, IDC_BAUD, c.baud);
    clickButton(w, pszButton);
    // A refusal leaves the dialog open with nothing stored, so the step must cancel it or Run
    // would not return.
    if (c.box != nullptr) {
      EXPECT_TRUE(w->isVisible());
      EXPECT_TRUE(Unchanged());
      clickButton(w, "Cancel");
    }
  });
  // Queued second because the message box opens while the first step is still inside its button
  // click.
  if (c.box != nullptr) script.box();
  Run();
  const bool fSave = std::string(pszButton) == "Save";
  if (c.box != nullptr) {
    EXPECT_EQ(QStringList{c.box}, script.texts);
    EXPECT_TRUE(Unchanged());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / OPTS_FILE));
  } else {
    EXPECT_STREQ(c.storedPort, comTerm.szPort);
    EXPECT_EQ(c.storedBaud, comTerm.usBaud);
    // Ok changes the settings in memory alone; Save also writes the file.
    EXPECT_EQ(fSave, std::filesystem::exists(dir.path() / OPTS_FILE));
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, SetDlgFieldTest,
                         ::testing::Combine(::testing::ValuesIn(aField), ::testing::Values("Ok", "Save")),
                         [](const auto& info) {
                           // Joins the case and the button, as in "RateZeroSave", to keep the
                           // names of the combined tests unique.
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param);
                         });

struct RadioCase {
  const char* name;
  BYTE bParity, bData, bStop;
  std::set<ULONG> checked;  // the radio buttons that show checked
};
void PrintTo(const RadioCase& c, std::ostream* os) { *os << c.name; }

// A value outside its group checks nothing, and never a button of another group.
const RadioCase aRadio[] = {
    {"ParityOutOfRange", 7, 8, 20, {8, 20}},
    {"DataAndStopLeftZero", 2, 0, 0, {2}},
    {"AllZero", 0, 0, 0, {0}},
    {"StopNamesADataButton", 0, 7, 5, {0, 7}},
    {"DataNamesAStopButton", 1, 21, 22, {1, 22}},
    {"EveryValueOutOfRange", 255, 9, 23, {}},
    {"HighestOfEachGroup", 4, 8, 22, {4, 8, 22}},
};

class SetDlgRadioTest : public SetDlgTest, public ::testing::WithParamInterface<RadioCase> {};

// The record is filled before Run because the dialog takes its values on opening. With bStop 5,
// for example, button 5 must stay clear: 0 and 7 are checked and the stop group shows nothing.
TEST_P(SetDlgRadioTest, EachGroupShowsWhatTheRecordHolds) {
  const RadioCase& c = GetParam();
  comTerm.bParity = c.bParity;
  comTerm.bData = c.bData;
  comTerm.bStop = c.bStop;
  script.then([&c](QWidget* w) {
    for (ULONG id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 22}) EXPECT_EQ(c.checked.count(id) == 1, Checked(w, id)) << "id " << id;
    clickButton(w, "Cancel");
  });
  Run();
}

INSTANTIATE_TEST_SUITE_P(Records, SetDlgRadioTest, ::testing::ValuesIn(aRadio),
                         [](const auto& info) { return std::string(info.param.name); });

// Wrap starts at 1, so two clicks must bring back exactly 1.
TEST_F(SetDlgTest, WrapClickedTwiceIsUnchanged) {
  script.then([](QWidget* w) {
    clickItem(w, IDC_WRAP);
    clickItem(w, IDC_WRAP);
    clickButton(w, "Ok");
  });
  Run();
  EXPECT_TRUE(Unchanged());
}

TEST_F(SetDlgTest, CancelStoresNothing) {
  script.then([](QWidget* w) {
    clickItem(w, IDC_WRAP);
    clickItem(w, IDC_HW);
    clickItem(w, 0);
    clickItem(w, 8);
    SetText(w, IDC_PORT, "tty9");
    clickButton(w, "Cancel");
  });
  Run();
  EXPECT_TRUE(Unchanged());
}

TEST_F(SetDlgTest, OddAndEvenDoNotClose) {
  script.then([](QWidget* w) {
    clickItem(w, 1);
    EXPECT_TRUE(w->isVisible());
    // A click goes into the working copy comTemp at once, while comTerm waits for Ok.
    EXPECT_EQ(1, comTemp.bParity);
    clickItem(w, 2);
    EXPECT_TRUE(w->isVisible());
    clickItem(w, 1);
    // Hardware starts off and software on, so one click each turns them round to 1 and 0.
    clickItem(w, IDC_HW);
    clickItem(w, IDC_SW);
    clickButton(w, "Ok");
  });
  Run();
  EXPECT_EQ(1, comTerm.bParity);
  EXPECT_EQ(1, comTerm.fHardware);
  EXPECT_EQ(0, comTerm.fSoftware);
}

TEST_F(SetDlgTest, SaveWritesWhatItStored) {
  script.then([](QWidget* w) {
    SetText(w, IDC_BAUD, "38400");
    clickItem(w, IDC_HW);
    clickButton(w, "Save");
  });
  Run();
  // A rate from 32768 to 65535 is written as a signed 16-bit number: 38400 - 65536 = -27136. The 1
  // 1 1 before the port are wrap, hardware and software.
  EXPECT_EQ("-27136 2 7 20 1 1 1 com1\r\n", dir.read(OPTS_FILE));
}

TEST_F(SetDlgTest, RefusedSaveWritesNothing) {
  script
      .then([](QWidget* w) {
        // Clashes with the default 7 data bits, so Save meets the same check as Ok.
        clickItem(w, 21);
        clickButton(w, "Save");
        clickButton(w, "Cancel");
      })
      .box();
  Run();
  EXPECT_FALSE(std::filesystem::exists(dir.path() / OPTS_FILE));
}

TEST_F(SetDlgTest, FailedSaveSaysSoAndKeepsTheNewSettings) {
  // the name is taken by a non-empty directory: no file can replace it
  std::filesystem::create_directory(dir.path() / OPTS_FILE);
  const std::string old = "1200 0 8 20 0 0 1 com2\r\n";
  dir.write(std::string(OPTS_FILE) + "/keep", old);
  script.then([](QWidget* w) {
    SetText(w, IDC_BAUD, "2400");
    // No Cancel follows, because the dialog closes even when the write fails, and the new rate
    // stays in force in memory.
    clickButton(w, "Save");
  }).box();
  Run();
  EXPECT_EQ(QStringList{"Error writing linkora.ini"}, script.texts);
  EXPECT_EQ(old, dir.read(std::string(OPTS_FILE) + "/keep"));
  EXPECT_EQ(2400u, comTerm.usBaud);
}

TEST_F(SetDlgTest, HelpOpensAndClosesTheSettingsHelp) {
  script
      .then([](QWidget* w) {
        // The help box opens and is answered by the second step inside this click, so Cancel is
        // reached with the help already closed.
        clickButton(w, "F1=Help");
        EXPECT_TRUE(w->isVisible());
        clickButton(w, "Cancel");
      })
      .then([this](QWidget* w) {
        // This step records the text itself, since it answers the box by hand instead of through
        // box().
        script.texts << shelltest::boxText(w);
        clickButton(w, "Ok");
      });
  Run();
  ASSERT_EQ(1, script.texts.size());
  EXPECT_TRUE(script.texts[0].contains("1.5 stop bits require 5 data bits."));
}

}  // namespace
