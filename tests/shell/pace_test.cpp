// Paced pastes on the real client, thread set and a pseudo-terminal line, counted as a benchmark would:
// the far end stamps each byte as it arrives, and the gaps between them are held to a generous floor
// (half the delay asked for), most of them, as a loaded machine may hand two bytes over at once; a key
// typed meanwhile goes out at once, ahead of the paste.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

#include <chrono>
#include <string>

#include "os/win/winregistry.h"
#include "resources/resid.h"
#include "farend.h"
#include "shelltest.h"
#include "terminaltest.h"

namespace {

class PaceTest : public shelltest::TerminalTest {
 protected:
  void key(int qtKey, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    QCoreApplication::sendEvent(os::win::widgetOf(hWndClient), &down);
  }
  void paste(const QString& text) {
    QApplication::clipboard()->setText(text);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
    QCoreApplication::sendEvent(os::win::widgetOf(hWndClient), &down);
  }
  // The calls of the paste pump until far has all it waits for (stopped then); -1 if it does not come.
  static int pumpsUntilDone(shelltest::FarEnd& far) {
    auto* pump = QCoreApplication::instance()->findChild<QTimer*>(QStringLiteral("paste pump"));
    if (pump == nullptr) return -1;
    int cPumps = 0;
    const QMetaObject::Connection counting = QObject::connect(pump, &QTimer::timeout, [&] { ++cPumps; });
    const bool fDone = shelltest::runUntil([&] { return far.done(); }, 10000);
    QObject::disconnect(counting);
    return fDone ? cPumps : -1;
  }
  // Gaps of at least msFloor before the bytes iFrom to iTo - 1 that far (stopped) received.
  static int gapsOfAtLeast(const shelltest::FarEnd& far, std::size_t iFrom, std::size_t iTo, int msFloor) {
    int c = 0;
    for (std::size_t i = iFrom; i < iTo; ++i)
      if (far.when()[i] - far.when()[i - 1] >= std::chrono::milliseconds(msFloor)) ++c;
    return c;
  }
};

TEST_F(PaceTest, CharDelaySpacesEveryByteOfAPaste) {
  Start({"--char-delay", "20"});
  Command(IDM_OPEN);
  const std::string text = "abcdefghijklmnop";
  shelltest::FarEnd far(line.master(), text.size());
  paste(QString::fromStdString(text));
  ASSERT_TRUE(shelltest::runUntil([&] { return far.done(); }, 10000)) << "the paste did not arrive whole";
  EXPECT_EQ(far.stop(), text);
  const int cGaps = static_cast<int>(text.size()) - 1;
  EXPECT_GE(gapsOfAtLeast(far, 1, text.size(), 10), cGaps * 3 / 4) << "of " << cGaps;
}

TEST_F(PaceTest, LineDelayFollowsEachLineEnd) {
  Start({"--line-delay", "60"});
  Command(IDM_OPEN);
  // a paste's line end goes as CR; the bytes within a line go as fast as the pace lets them
  const std::string sent = "ab\rcd\ref\rgh\r";
  shelltest::FarEnd far(line.master(), sent.size());
  paste("ab\ncd\nef\ngh\n");
  ASSERT_TRUE(shelltest::runUntil([&] { return far.done(); }, 10000)) << "the paste did not arrive whole";
  EXPECT_EQ(far.stop(), sent);
  int cAfterLineEnd = 0;
  for (std::size_t i : {3, 6, 9}) cAfterLineEnd += gapsOfAtLeast(far, i, i + 1, 30);
  EXPECT_GE(cAfterLineEnd, 2) << "of 3";
}

// The pump of a paced paste is called at each byte's time, not every millisecond between them.
TEST_F(PaceTest, PumpRunsAtThePaceOfTheBytes) {
  Start({"--char-delay", "50"});
  Command(IDM_OPEN);
  const std::string text = "abcd";
  shelltest::FarEnd far(line.master(), text.size());
  paste(QString::fromStdString(text));
  const int cPumps = pumpsUntilDone(far);
  ASSERT_GE(cPumps, 0) << "the paste did not arrive whole";
  EXPECT_EQ(far.stop(), text);
  // a byte's time, and at most a look or two more where the buffer still held the last byte
  EXPECT_LE(cPumps, 3 * static_cast<int>(text.size())) << "pumped " << cPumps << " times for " << text.size() << " bytes";
}

// --line-delay alone paces only the line ends: the bytes of a line go as an unpaced paste's do, in a
// few pumps, not one pump (and a millisecond at least) for each byte.
TEST_F(PaceTest, LineDelayAloneSendsEachLineAtOnce) {
  Start({"--line-delay", "20"});
  Command(IDM_OPEN);
  const std::string line1(400, 'a'), line2(400, 'b');
  const std::string sent = line1 + "\r" + line2 + "\r";
  shelltest::FarEnd far(line.master(), sent.size());
  paste(QString::fromStdString(line1 + "\n" + line2 + "\n"));
  const int cPumps = pumpsUntilDone(far);
  ASSERT_GE(cPumps, 0) << "the paste did not arrive whole";
  EXPECT_EQ(far.stop(), sent);
  EXPECT_LT(cPumps, static_cast<int>(sent.size()) / 4) << "pumped " << cPumps << " times for " << sent.size() << " bytes";
}

// Close Port drops a paced paste and its pace: the next connection's paste begins at once and goes on,
// not at the time the dropped paste's next byte would have gone (a minute on here).
struct DropCase {
  const char* name;
  const char* option;
  QString first;        // pasted on the first connection
  std::string firstOut;  // what of it goes before Close Port
  std::string next;      // pasted on the next connection, all of which goes at once
};
void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

const DropCase aDrop[] = {
    {"CharDelay", "--char-delay", QStringLiteral("ab"), "a", "x"},
    {"LineDelay", "--line-delay", QStringLiteral("a\n"), "a\r", std::string(3000, 'x')},
};

class PaceDropTest : public PaceTest, public testing::WithParamInterface<DropCase> {};

TEST_P(PaceDropTest, ClosePortDropsThePaceWithThePaste) {
  const DropCase& c = GetParam();
  Start({c.option, "60000"});
  Command(IDM_OPEN);
  shelltest::FarEnd first(line.master(), c.firstOut.size());
  paste(c.first);
  ASSERT_TRUE(shelltest::runUntil([&] { return first.done(); }, 10000)) << "the first paste did not begin";
  EXPECT_EQ(first.stop(), c.firstOut);
  shelltest::runUntil([] { return false; }, 50);  // its pace begins
  Command(IDM_CLOSE);
  Command(IDM_OPEN);
  shelltest::FarEnd next(line.master(), c.next.size());
  paste(QString::fromStdString(c.next));
  EXPECT_TRUE(shelltest::runUntil([&] { return next.done(); }, 10000)) << "the new paste waited for the old pace";
  EXPECT_EQ(next.stop(), c.next);
  Command(IDM_CLOSE);
}

INSTANTIATE_TEST_SUITE_P(Paces, PaceDropTest, testing::ValuesIn(aDrop),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PaceTest, TypedKeyIsNotDelayed) {
  Start({"--char-delay", "100"});
  Command(IDM_OPEN);
  const std::string text(20, 'x');
  shelltest::FarEnd far(line.master(), text.size() + 1);
  paste(QString::fromStdString(text));
  shelltest::runUntil([] { return false; }, 150);
  key(Qt::Key_Z, QStringLiteral("Z"));
  // the key goes with the next byte the port writer takes, long before the paste's 2 s are out
  shelltest::runUntil([] { return false; }, 300);
  const std::string got = far.stop();
  const std::size_t z = got.find('Z');
  ASSERT_NE(z, std::string::npos) << got;
  EXPECT_LT(z, 10u) << got;
}

}  // namespace
