// Line assembly, one call at a time: what a block of received bytes does to the line under assembly.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "os/win/alarm.h"
#include "os/win/pmwin.h"
#include "tests/threads/harness.h"
#include "threads/threads.h"
#include "tests/support/lineinfo.h"

namespace {

struct ProcessCase {
  std::string sName;
  USHORT fWrap;
  std::string sStart;  // the line under assembly before the call
  std::string sInput;  // the read-ahead line (at most 80 bytes)
  SHORT iStart;        // index of the first byte to take
  std::string sText;   // expected first bytes of the line's text (may run past cch)
  USHORT cch;
  USHORT fComplete;
  SHORT iEnd;          // expected index after the call
  int cAlarms;
};

void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.sName; }

std::atomic<int> cAlarms{0};
std::atomic<ULONG> flLastAlarm{0xFFFF};
void CountAlarm(ULONG rgfType) {
  ++cAlarms;
  flLastAlarm = rgfType;
}

std::string Xs(std::size_t n) { return std::string(n, 'x'); }

std::vector<ProcessCase> Cases() {
  std::vector<ProcessCase> cases = {
      {"CrLfEndsLineOnce", TRUE, "", "AB\r\nC", 0, "AB", 2, TRUE, 4, 0},
      {"LfCrEndsAtLf", TRUE, "", "AB\n\rC", 0, "AB", 2, TRUE, 3, 0},
      {"LfLfGivesEmptyLine", TRUE, "", "\n\n", 0, "", 0, TRUE, 1, 0},
      {"StartsAtGivenIndex", TRUE, "", "AB\nCD", 3, "CD", 2, FALSE, 5, 0},
      {"EmptySourceLeavesLineOpen", TRUE, "Q", "", 0, "Q", 1, FALSE, 0, 0},
      {"WrapOn81stBeginsNextLine", TRUE, Xs(78), "abcdefg", 0, Xs(78) + "ab", 80, TRUE, 2, 0},
      {"WrapOnExactly80ThenCrLf", TRUE, Xs(78), "ab\r\n", 0, Xs(78) + "ab", 80, TRUE, 4, 0},
      {"WrapOnFullLineAtBlockEndStaysOpen", TRUE, Xs(78), "ab", 0, Xs(78) + "ab", 80, FALSE, 2, 0},
      {"WrapOffDropsPast80UpToLf", FALSE, Xs(78), "abcdefg\n", 0, Xs(78) + "ab", 80, TRUE, 8, 0},
      {"WrapOffWithoutLfStaysOpen", FALSE, Xs(78), "abcd", 0, Xs(78) + "ab", 80, FALSE, 4, 0},
      {"TabAt0", TRUE, "", "\t", 0, std::string(8, ' '), 8, FALSE, 1, 0},
      {"TabAt70", TRUE, Xs(70), "\t", 0, Xs(70) + "  ", 72, FALSE, 1, 0},
      {"TabAt3", TRUE, "abc", "\td", 0, "abc     d", 9, FALSE, 2, 0},
      {"BsAt0DoesNothing", TRUE, "", "\bA", 0, "A", 1, FALSE, 2, 0},
      {"BsSpaceBsLeavesSpaceBeyondCch", TRUE, "", "ABX\b \b", 0, "AB ", 2, FALSE, 6, 0},
      {"NulIgnored", TRUE, "", std::string("A\0B", 3), 0, "AB", 2, FALSE, 3, 0},
      {"CrIgnored", TRUE, "A", "\rB", 0, "AB", 2, FALSE, 2, 0},
      {"EveryBelSoundsNote", TRUE, "", "A\a\aB", 0, "AB", 2, FALSE, 4, 2},
      {"HighBytesAndEscAreCharacters", TRUE, "", "\x80\xff\x1b\x01", 0, "\x80\xff\x1b\x01", 4, FALSE, 4, 0},
  };
  // a tab at 72 to 79 would reach column 80: ignored
  for (USHORT cch = 72; cch < 80; ++cch) {
    cases.push_back({"TabAt" + std::to_string(cch) + "Ignored", TRUE, Xs(cch), "\t", 0, Xs(cch), cch, FALSE, 1, 0});
  }
  return cases;
}

class ProcessTest : public testing::TestWithParam<ProcessCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new support::ScratchDir;
    line_ = new support::PtyLine(harness::kPort);
    os::setAlarmHook(CountAlarm);
  }
  static void TearDownTestSuite() {
    os::setAlarmHook(nullptr);
    delete line_;
    line_ = nullptr;
    delete dir_;
    dir_ = nullptr;
  }
  // The wrap mode of line assembly is the connection's: take it from an Open Port.
  static void UseWrap(USHORT fWrap) {
    ThdInitialize(NULLHANDLE, line_->settings(fWrap));
    ThdTerminate();
  }
  static support::ScratchDir* dir_;
  static support::PtyLine* line_;
};
support::ScratchDir* ProcessTest::dir_ = nullptr;
support::PtyLine* ProcessTest::line_ = nullptr;

TEST_P(ProcessTest, AssemblesOneCall) {
  const ProcessCase& c = GetParam();
  UseWrap(c.fWrap);
  ASSERT_LE(c.sInput.size(), std::size_t{LINE_WIDTH});
  _LINEINFO liSource = support::LineOf(c.sInput);
  _LINEINFO liLine = support::LineOf(c.sStart);
  liLine.fComplete = !c.fComplete;  // every call must set both flags itself
  liLine.fDrawn = TRUE;
  SHORT i = c.iStart;
  cAlarms = 0;
  flLastAlarm = 0xFFFF;

  Process(&liSource, &liLine, &i);

  EXPECT_EQ(std::string(liLine.szText, c.sText.size()), c.sText);
  EXPECT_EQ(liLine.cch, c.cch);
  EXPECT_EQ(liLine.fComplete, c.fComplete);
  EXPECT_EQ(liLine.fDrawn, FALSE);
  EXPECT_EQ(i, c.iEnd);
  EXPECT_EQ(cAlarms.load(), c.cAlarms);
  if (c.cAlarms > 0) {
    EXPECT_EQ(flLastAlarm.load(), static_cast<ULONG>(WA_NOTE));
  }
}

INSTANTIATE_TEST_SUITE_P(Bytes, ProcessTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<ProcessCase>& info) { return info.param.sName; });

}  // namespace
