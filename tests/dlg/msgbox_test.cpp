// Message boxes: their one form, and their nested loop that keeps dispatching posted messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <thread>

#include "os/win/winregistry.h"
#include "tests/dlg/dlgtest.h"

namespace {

const ULONG WM_TESTREPORT = WM_USER + 7;
const ULONG WM_TESTSECOND = WM_USER + 8;
const ULONG WM_TESTMARK = WM_USER + 9;

void pressOk(QWidget* box) {
  if (auto* mb = qobject_cast<QMessageBox*>(box)) mb->button(QMessageBox::Ok)->click();
}

// As a worker thread reports: a post from a thread of its own.
void postFromThread(ULONG msg, USHORT usValue) {
  std::thread worker([msg, usValue] { WinPostMsg(ownerWindow(), msg, MPFROMSHORT(usValue), MPVOID); });
  worker.join();
}

class MsgBoxTest : public testing::Test {
 protected:
  void SetUp() override {
    ownerWindow();  // registered before the first post
    gOwnerLog.clear();
  }
  void TearDown() override { gOwnerHook = nullptr; }
};

TEST_F(MsgBoxTest, ShowsTextWithWarningAndOneOkOwnedByTheOwner) {
  const USHORT usResult = showBox(ownerWindow(), "Caf\x82 port", [](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString::fromUtf8("Caf\u00e9 port"));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_TRUE(box->windowTitle().isEmpty());
    EXPECT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->parentWidget(), os::win::widgetOf(ownerWindow()));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    pressOk(box);
  });
  EXPECT_EQ(usResult, MBID_OK);
}

TEST_F(MsgBoxTest, WithoutOwnerBlocksTheApplication) {
  const USHORT usResult = showBox(HWND_DESKTOP, "alone", [](QWidget* box) {
    EXPECT_EQ(box->parentWidget(), nullptr);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    pressOk(box);
  });
  EXPECT_EQ(usResult, MBID_OK);
}

TEST_F(MsgBoxTest, PostedMessageReachesItsWindowWhileTheBoxIsOpen) {
  QPointer<QWidget> openBox;
  bool fBoxOpenOnArrival = false;
  gOwnerHook = [&](const Msg& m) {
    if (m.msg != WM_TESTREPORT) return;
    fBoxOpenOnArrival = openBox && openBox->isVisible();
    pressOk(openBox);
  };
  // no delivery within the guard's time: the guard closes the box and the test fails below
  const USHORT usResult = showBox(ownerWindow(), "report", [&](QWidget* box) {
    openBox = box;
    postFromThread(WM_TESTREPORT, 42);
  });
  EXPECT_EQ(usResult, MBID_OK);
  ASSERT_EQ(gOwnerLog.size(), 1u);
  EXPECT_EQ(gOwnerLog[0].msg, WM_TESTREPORT);
  EXPECT_EQ(SHORT1FROMMP(gOwnerLog[0].mp1), 42);
  EXPECT_TRUE(fBoxOpenOnArrival);
}

// A report handled beneath a box brings up a box of its own; either may be answered first.
class SecondBox : public MsgBoxTest, public testing::WithParamInterface<bool> {};

TEST_P(SecondBox, BothCloseAndEachCallReturns) {
  const bool fOuterFirst = GetParam();
  QPointer<QWidget> outer;
  std::vector<std::string> returns;
  gOwnerHook = [&](const Msg& m) {
    if (m.msg != WM_TESTSECOND) return;
    showBox(ownerWindow(), "second", [&](QWidget* inner) {
      EXPECT_NE(inner, outer.data());
      if (fOuterFirst) {
        pressOk(outer);
        EXPECT_FALSE(outer->isVisible());
        pressOk(inner);
      } else {
        pressOk(inner);
        QTimer::singleShot(0, [&] { pressOk(outer); });
      }
    });
    returns.push_back("inner");
  };
  const USHORT usResult = showBox(ownerWindow(), "first", [&](QWidget* box) {
    outer = box;
    postFromThread(WM_TESTSECOND, 0);
  });
  EXPECT_EQ(usResult, MBID_OK);
  returns.push_back("outer");
  // the nested loops unwind inner first, whichever box was answered first
  EXPECT_EQ(returns, (std::vector<std::string>{"inner", "outer"}));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A quit posted beneath a box (the window's close request) ends the box and then the program's loop;
// nothing posted after the quit is dispatched, so no further box can come up.
TEST_F(MsgBoxTest, QuitBeneathABoxEndsItAndTheLoop) {
  bool fReturned = false;
  bool fRescued = false;
  gOwnerHook = [&](const Msg& m) {
    if (m.msg != WM_TESTREPORT) return;
    whenModal(
        [](QWidget*) {
          WinPostMsg(ownerWindow(), WM_QUIT, MPVOID, MPVOID);
          WinPostMsg(ownerWindow(), WM_TESTSECOND, MPVOID, MPVOID);
        },
        [&](QWidget* box) {
          fRescued = true;
          pressOk(box);
        });
    WinMessageBox(HWND_DESKTOP, ownerWindow(), "report", nullptr, 0, MB_OK | MB_ICONEXCLAMATION);
    fReturned = true;
  };
  ASSERT_TRUE(WinPostMsg(ownerWindow(), WM_TESTREPORT, MPVOID, MPVOID));
  QMSG qmsg;
  int cDispatched = 0;
  while (WinGetMsg(1, &qmsg, NULLHANDLE, 0, 0) && cDispatched < 10) {
    WinDispatchMsg(1, &qmsg);
    ++cDispatched;
  }
  EXPECT_TRUE(fReturned);
  EXPECT_FALSE(fRescued) << "the quit left the box up";
  EXPECT_EQ(cDispatched, 1) << "the loop went on after the quit";
  for (const Msg& m : gOwnerLog) EXPECT_NE(m.msg, WM_TESTSECOND) << "dispatched after the quit";
  // what the quit left in the queue goes now, before the next test
  gOwnerHook = nullptr;
  WinPostMsg(ownerWindow(), WM_TESTMARK, MPVOID, MPVOID);
  while (WinGetMsg(1, &qmsg, NULLHANDLE, 0, 0) && (WinDispatchMsg(1, &qmsg), qmsg.msg != WM_TESTMARK)) {}
}

INSTANTIATE_TEST_SUITE_P(Order, SecondBox, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "OuterAnsweredFirst" : "InnerAnsweredFirst");
});

}  // namespace
