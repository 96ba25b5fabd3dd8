// Dialogs from templates: layout, notifications, radio groups, keys, dialog items and dismissal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <string>

#include "os/win/dlg.h"
#include "os/win/pmres.h"
#include "os/win/winregistry.h"
#include "tests/dlg/dlgtest.h"

namespace {

// Opens dialogs through WinDlgBox and checks the Qt widgets, the messages and the result they
// yield. WinDlgBox blocks until dismissal, so run() arranges for a test's action to be called
// while the dialog is open; expectations about widgets sit inside that action, those about the
// result after it. TestDlgProc logs each message in gDlgLog before it is answered, and the tests
// read that log raw or through notifications(). The log and the hook are globals, which SetUp
// resets for each fixture test.
#define VIS WS_VISIBLE
// Statics carry this because no test looks them up by id. Zero could not mean "no id": the radio
// button "N" has it.
#define NO_ID 0xFFFF
const USHORT kIdTest = 10;
const USHORT kIdIcon = 11;
// The icon static in adtiIcon names this pointer by its text "7", so the number and that text must
// change together.
const USHORT kIdPointer = 7;

// Radio ids 1 and 2 come before the push buttons with the same ids, as in the Settings dialog.
const DLGTITEM adtiTest[] = {
    {WC_FRAME, 0, nullptr, 5, 9, 100, 80, WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER, 0},
    {WC_STATIC, NO_ID, "Title", 0, 70, 100, 10, VIS | WS_GROUP | SS_TEXT | DT_CENTER, 0},
    {WC_ENTRYFIELD, 30, "", 10, 55, 40, 10, VIS | WS_TABSTOP | ES_AUTOSCROLL, 0},
    {WC_BUTTON, 32, "~Wrap", 60, 55, 40, 10, VIS | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {WC_STATIC, NO_ID, "Parity:", 0, 40, 20, 10, VIS | WS_GROUP | SS_TEXT, 0},
    {WC_BUTTON, 0, "N", 20, 40, 20, 10, VIS | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0},
    {WC_BUTTON, 1, "O", 40, 40, 20, 10, VIS | BS_AUTORADIOBUTTON, 0},
    {WC_BUTTON, 2, "E", 60, 40, 20, 10, VIS | BS_AUTORADIOBUTTON, 0},
    {WC_STATIC, NO_ID, "Stop:", 0, 25, 20, 10, VIS | WS_GROUP | SS_TEXT, 0},
    {WC_BUTTON, 20, "1", 20, 25, 20, 10, VIS | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 0},
    {WC_BUTTON, 21, "2", 40, 25, 20, 10, VIS | BS_AUTORADIOBUTTON, 0},
    {WC_BUTTON, 1, "Ok", 0, 0, 30, 14, VIS | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 0},
    {WC_BUTTON, 2, "Cancel", 35, 0, 30, 14, VIS | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {WC_BUTTON, 41, "Help", 70, 0, 30, 14, VIS | WS_TABSTOP | BS_PUSHBUTTON | BS_HELP, 0},
};
// The count includes the frame, item 0, so the control at index i of controls() is item i + 1
// here. Tests use fixed indexes, such as 5 for the radio "O" and 10 for "Ok"; an item inserted
// before them shifts those.
const DLGTEMPLATE dtTest = {adtiTest, USHORT(std::size(adtiTest))};

// The icon static has size 0 by 0 on purpose: its test expects the extent to come from the pointer
// instead.
const DLGTITEM adtiIcon[] = {
    {WC_FRAME, 0, nullptr, 0, 0, 60, 40, WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER, 0},
    {WC_STATIC, NO_ID, "7", 8, 4, 0, 0, VIS | SS_ICON, 0},
};
const DLGTEMPLATE dtIcon = {adtiIcon, USHORT(std::size(adtiIcon))};

// Top row, from the left: black (AND 0 XOR 0), white (AND 0 XOR 1), inverted (AND 1 XOR 1), transparent.
const POINTERTEMPLATE ptrTest = [] {
  POINTERTEMPLATE ptr{};
  // AND 1 with XOR 0 is transparent, so pels not set below stay see-through.
  std::memset(ptr.abAnd, 0xFF, sizeof ptr.abAnd);
  // The leftmost pel is the highest bit: 0x3F is 0011 1111, which clears pels 0 and 1, and 0x60
  // below is 0110 0000, which sets pels 1 and 2. Read together, pels 0 to 3 give the four AND/XOR
  // pairs in the order listed above.
  ptr.abAnd[0] = 0x3F;  // pels 0 and 1 take AND 0
  ptr.abXor[0] = 0x60;  // pels 1 and 2 take XOR 1
  return ptr;
}();

const RESOURCE aresTest[] = {
    {RT_DIALOG, kIdTest, &dtTest},
    {RT_DIALOG, kIdIcon, &dtIcon},
    {RT_POINTER, kIdPointer, &ptrTest},
};

// Both values differ from every result the tests expect a dialog to end with by itself, such as
// DID_OK, DID_CANCEL or 5, so a comparison of the result also tells who closed it.
const ULONG kLeftOpen = 0x4F4E;  // the test closed a dialog that the action left open
const ULONG kRescued = 0xBAD;    // the guard closed a dialog that should have closed itself

std::vector<Msg> gDlgLog;
std::function<MRESULT(const Msg&)> gDlgHook;  // answers instead of the default processing
// Only its address matters: run() passes it to WinDlgBox, and the first test expects it back in
// mp2 of WM_INITDLG.
int gCreateParams;

// Logging comes before the hook, so a message the hook answers is recorded as well.
MRESULT TestDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  gDlgLog.push_back({hwnd, msg, mp1, mp2});
  if (gDlgHook) return gDlgHook(gDlgLog.back());
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// The notifications logged so far, without WM_INITDLG.
std::vector<Msg> notifications() {
  // Everything else is dropped too, WM_DESTROY included, so that a test can count exactly what a
  // user action brought.
  std::vector<Msg> out;
  for (const Msg& m : gDlgLog)
    if (m.msg == WM_CONTROL || m.msg == WM_COMMAND || m.msg == WM_HELP) out.push_back(m);
  return out;
}

// An id used twice gives the first control in the template: 1 and 2 are the radio buttons "O" and
// "E" here, never "Ok" and "Cancel". Use pushButton() for those.
QWidget* item(HWND hwndDlg, USHORT id) { return os::win::widgetOf(WinWindowFromID(hwndDlg, id)); }

// Searches by caption because the ids of "Ok" and "Cancel" are shared with radio buttons. The text
// must match as Qt holds it, where a mnemonic is marked with & and not with ~.
QPushButton* pushButton(QWidget* dialog, const char* text) {
  for (QPushButton* push : dialog->findChildren<QPushButton*>())
    if (push->text() == QLatin1String(text)) return push;
  return nullptr;
}

// The dialog's controls in template order.
QList<QWidget*> controls(QWidget* dialog) {
  QList<QWidget*> out;
  // Children without a window handle are not template controls; counting them would shift the
  // indexes the tests use.
  for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (os::win::handleOf(child) != NULLHANDLE) out.push_back(child);
  return out;
}

class DlgTest : public testing::Test {
 protected:
  // Tests that call WinDlgBox directly, without run(), also depend on this registration and on the
  // empty log.
  void SetUp() override {
    os::registerResources(aresTest, USHORT(std::size(aresTest)));
    gDlgLog.clear();
    gDlgHook = nullptr;
  }
  void TearDown() override { gDlgHook = nullptr; }

  // Runs the dialog; the action sees it open. A dialog the action leaves open ends with kLeftOpen.
  static ULONG run(USHORT idDlg, std::function<void(HWND, QWidget*)> action) {
    // This must be set up before WinDlgBox, which does not return while the dialog is open. The
    // second function is the guard that closes a dialog left hanging, so that a failure shows as
    // kRescued and not as an endless wait.
    whenModal(
        [action](QWidget* modal) {
          const HWND hwndDlg = os::win::handleOf(modal);
          action(hwndDlg, modal);
          // A dialog the action has already dismissed is hidden by now and keeps the result the
          // action gave it.
          if (modal->isVisible()) WinDismissDlg(hwndDlg, kLeftOpen);
        },
        [](QWidget* modal) { WinDismissDlg(os::win::handleOf(modal), kRescued); });
    return WinDlgBox(HWND_DESKTOP, ownerWindow(), TestDlgProc, 0, idDlg, &gCreateParams);
  }
};

// Owner and parent are different things here: the owner is the test's window, the parent is the
// desktop, yet the Qt parent is the owner's widget. Focus goes to id 30 because the title static
// before it has no WS_TABSTOP.
TEST_F(DlgTest, OpensOwnedAndModalWithInitDlgFirstAndFocusOnFirstTabStop) {
  HWND hwndDlg = NULLHANDLE;
  const ULONG result = run(kIdTest, [&](HWND hwnd, QWidget* dialog) {
    hwndDlg = hwnd;
    EXPECT_EQ(WinQueryWindow(hwnd, QW_OWNER, FALSE), ownerWindow());
    EXPECT_EQ(WinQueryWindow(hwnd, QW_PARENT, FALSE), HWND_DESKTOP);
    EXPECT_EQ(dialog->parentWidget(), os::win::widgetOf(ownerWindow()));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(dialog->windowTitle().isEmpty());
    EXPECT_EQ(dialog->focusWidget(), item(hwnd, 30));
    EXPECT_EQ(WinQueryWindow(WinWindowFromID(hwnd, 30), QW_PARENT, FALSE), hwnd);
  });
  EXPECT_EQ(result, kLeftOpen);
  // An assertion and not an expectation, because the first and last elements are read next.
  ASSERT_FALSE(gDlgLog.empty());
  EXPECT_EQ(gDlgLog[0].msg, ULONG(WM_INITDLG));
  EXPECT_EQ(gDlgLog[0].mp1, MPVOID);
  EXPECT_EQ(gDlgLog[0].mp2, MPFROMP(&gCreateParams));
  EXPECT_EQ(gDlgLog.back().msg, ULONG(WM_DESTROY));
  // the dialog and its controls are windows no more
  EXPECT_EQ(os::win::widgetOf(hwndDlg), nullptr);
  EXPECT_EQ(WinWindowFromID(hwndDlg, 30), NULLHANDLE);
}

TEST_F(DlgTest, LaysOutInDialogUnitsFromTheLowerLeft) {
  run(kIdTest, [](HWND, QWidget* dialog) {
    const QFontMetrics metrics(dialog->font());
    // Horizontal dialog units are quarters of the average character width, vertical ones eighths
    // of the character height. With cw 8 and ch 16 the 100 by 80 frame becomes 200 by 160 pixels.
    const int cw = metrics.averageCharWidth();
    const int ch = metrics.height();
    EXPECT_EQ(dialog->size(), QSize(100 * cw / 4, 80 * ch / 8));
    const QList<QWidget*> all = controls(dialog);
    // A mismatch leaves only this lambda; run() then still dismisses the dialog. The minus 1 is
    // the frame item.
    ASSERT_EQ(all.size(), qsizetype(std::size(adtiTest) - 1));
    for (qsizetype i = 0; i < all.size(); ++i) {
      const DLGTITEM& it = adtiTest[i + 1];
      SCOPED_TRACE(it.pszText);
      const int top = dialog->height() - (it.y + it.cy) * ch / 8;
      // Width and height are differences of scaled edges, not scaled sizes, so rounding opens no
      // gap at an edge. With cw 7, "Help" at x 70, width 30, runs from 122 to 175 and is 53 wide,
      // ending on the dialog's edge; scaling 30 alone would give 52.
      EXPECT_EQ(all[i]->geometry(), QRect(it.x * cw / 4, top, (it.x + it.cx) * cw / 4 - it.x * cw / 4,
                                           (it.y + it.cy) * ch / 8 - it.y * ch / 8));
    }
    // y counts up: the title touches the top, the push buttons at y 0 the bottom, x 100 the right edge
    EXPECT_EQ(all[0]->geometry().top(), 0);
    // QRect's bottom() and right() name the last pixel inside the rectangle, hence the minus 1.
    EXPECT_EQ(all[10]->geometry().bottom(), dialog->height() - 1);
    EXPECT_EQ(all[12]->geometry().right(), dialog->width() - 1);
    EXPECT_LT(all[4]->geometry().top(), all[8]->geometry().top());  // parity (y 40) above stop (y 25)
  });
}

TEST_F(DlgTest, IconStaticShowsThePointerAtItsOwnSize) {
  EXPECT_EQ(run(kIdIcon,
                [](HWND, QWidget* dialog) {
                  const QFontMetrics metrics(dialog->font());
                  // value(0) yields a null pointer for an empty list, so a missing control fails
                  // the assertion below instead of indexing out of range.
                  auto* label = qobject_cast<QLabel*>(controls(dialog).value(0));
                  ASSERT_NE(label, nullptr);
                  // The template's y 4 is the lower edge, so the top lies that distance plus the
                  // pointer's 32 pixels above the dialog's bottom.
                  EXPECT_EQ(label->geometry(), QRect(8 * metrics.averageCharWidth() / 4,
                                                     dialog->height() - 4 * metrics.height() / 8 - 32, 32, 32));
                  EXPECT_EQ(label->pixmap().toImage().pixel(1, 0), qRgba(255, 255, 255, 255));
                }),
            kLeftOpen);
}

TEST(PointerImage, MasksGiveTransparentBlackAndWhitePels) {
  const QImage image = os::dlg::pointerImage(ptrTest);
  ASSERT_EQ(image.size(), QSize(32, 32));
  const struct {
    const char* name;
    int x;
    QRgb rgba;
  } aCases[] = {
      {"AND 0 XOR 0 black", 0, qRgba(0, 0, 0, 255)},
      {"AND 0 XOR 1 white", 1, qRgba(255, 255, 255, 255)},
      {"AND 1 XOR 1 inverted, drawn black", 2, qRgba(0, 0, 0, 255)},
      {"AND 1 XOR 0 transparent", 3, qRgba(0, 0, 0, 0)},
  };
  for (const auto& c : aCases) EXPECT_EQ(image.pixel(c.x, 0), c.rgba) << c.name;
  EXPECT_EQ(qAlpha(image.pixel(31, 31)), 0) << "the rest is transparent";
}

// ---- notifications: one action, the one message it must bring to the dialog procedure ----

void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
void key(QWidget* widget, Qt::Key k) { QTest::keyClick(widget, k); }

struct NotifyCase {
  const char* name;
  std::function<void(HWND, QWidget*)> act;
  ULONG msg;
  USHORT id;
  USHORT usSource;  // WM_COMMAND's source; WM_CONTROL carries the control's window instead
  ULONG result;     // what WinDlgBox returns
};

// GoogleTest finds this by overload and prints the case's name in failure messages instead of the
// bytes of the struct.
void PrintTo(const NotifyCase& c, std::ostream* os) { *os << c.name; }

class Notify : public DlgTest, public testing::WithParamInterface<NotifyCase> {};

TEST_P(Notify, BringsOneMessage) {
  const NotifyCase& c = GetParam();
  HWND hwndControl = NULLHANDLE;
  const ULONG result = run(kIdTest, [&](HWND hwnd, QWidget* dialog) {
    // Taken before the action, which may close the dialog and end its handles. For an id shared
    // with a push button this is the radio button, which does no harm: the handle is compared for
    // WM_CONTROL alone.
    hwndControl = WinWindowFromID(hwnd, c.id);  // the first control with the id
    c.act(hwnd, dialog);
  });
  EXPECT_EQ(result, c.result);
  const std::vector<Msg> got = notifications();
  // Exactly one: a doubled notification fails as surely as a missing one, and the reads of got[0]
  // need the element.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].msg, c.msg);
  EXPECT_EQ(SHORT1FROMMP(got[0].mp1), c.id);
  if (c.msg == WM_CONTROL) {
    EXPECT_EQ(SHORT2FROMMP(got[0].mp1), BN_CLICKED);
    EXPECT_EQ(HWNDFROMMP(got[0].mp2), hwndControl);
  } else {
    EXPECT_EQ(SHORT1FROMMP(got[0].mp2), c.usSource);
  }
}

// Ok and Cancel close the dialog through the default procedure with the command's id as result;
// check boxes, radio buttons and help leave it open, so those cases expect kLeftOpen. Enter counts
// as a press of the default button, while Esc reports CMDSRC_OTHER.
INSTANTIATE_TEST_SUITE_P(
    Dialog, Notify,
    testing::Values(
        NotifyCase{"CheckBoxClick", [](HWND h, QWidget*) { click(item(h, 32)); }, WM_CONTROL, 32, 0, kLeftOpen},
        NotifyCase{"RadioClick", [](HWND h, QWidget*) { click(item(h, 0)); }, WM_CONTROL, 0, 0, kLeftOpen},
        NotifyCase{"RadioSharingIdWithOk", [](HWND h, QWidget*) { click(item(h, 1)); }, WM_CONTROL, 1, 0,
                   kLeftOpen},
        NotifyCase{"CheckedRadioClickedAgain",
                   [](HWND h, QWidget*) {
                     // BM_SETCHECK sends no notification, so the single message expected must come
                     // from the click on the button that is already checked.
                     WinSendDlgItemMsg(h, 2, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
                     click(item(h, 2));
                   },
                   WM_CONTROL, 2, 0, kLeftOpen},
        NotifyCase{"PushButtonSharingIdWithRadio", [](HWND, QWidget* d) { click(pushButton(d, "Ok")); },
                   WM_COMMAND, DID_OK, CMDSRC_PUSHBUTTON, DID_OK},
        NotifyCase{"CancelButton", [](HWND, QWidget* d) { click(pushButton(d, "Cancel")); }, WM_COMMAND,
                   DID_CANCEL, CMDSRC_PUSHBUTTON, DID_CANCEL},
        NotifyCase{"EscCancels", [](HWND h, QWidget*) { key(item(h, 30), Qt::Key_Escape); }, WM_COMMAND,
                   DID_CANCEL, CMDSRC_OTHER, DID_CANCEL},
        NotifyCase{"EnterPressesDefault", [](HWND h, QWidget*) { key(item(h, 30), Qt::Key_Return); },
                   WM_COMMAND, DID_OK, CMDSRC_PUSHBUTTON, DID_OK},
        NotifyCase{"HelpButtonSendsHelp", [](HWND h, QWidget*) { click(item(h, 41)); }, WM_HELP, 41,
                   CMDSRC_PUSHBUTTON, kLeftOpen},
        NotifyCase{"F1KeyAsksForHelp", [](HWND h, QWidget*) { key(item(h, 30), Qt::Key_F1); }, WM_HELP, 0,
                   CMDSRC_ACCELERATOR, kLeftOpen},
        NotifyCase{"ArrowMovesWithinGroup",
                   [](HWND h, QWidget*) {
                     item(h, 0)->setFocus();
                     key(item(h, 0), Qt::Key_Right);
                   },
                   WM_CONTROL, 1, 0, kLeftOpen},
        NotifyCase{"ArrowWrapsWithinGroup",
                   [](HWND h, QWidget*) {
                     // Left from "N", the first of its group, must land on "E" (id 2), the last,
                     // and not on the "Wrap" check box that precedes the group.
                     item(h, 0)->setFocus();
                     key(item(h, 0), Qt::Key_Left);
                   },
                   WM_CONTROL, 2, 0, kLeftOpen}),
    [](const testing::TestParamInfo<NotifyCase>& info) { return std::string(info.param.name); });

bool checked(HWND hwndDlg, USHORT id) {
  return SHORT1FROMMR(WinSendDlgItemMsg(hwndDlg, id, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
}

TEST_F(DlgTest, RadioGroupsEndAtGroupControlsAndSetCheckTouchesOneButton) {
  run(kIdTest, [](HWND h, QWidget* dialog) {
    ASSERT_EQ(item(h, 1), controls(dialog)[5]) << "id 1 names the radio \"O\", the first control with it";
    // Checked first so that the clicks in the parity group below could disturb it if the two
    // groups were taken for one.
    WinSendDlgItemMsg(h, 20, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
    click(item(h, 0));
    click(item(h, 2));
    EXPECT_FALSE(checked(h, 0));
    EXPECT_TRUE(checked(h, 2));
    EXPECT_TRUE(checked(h, 20)) << "the stop group lies past the \"Stop:\" static";
    // setting "O" leaves "E" as it was
    EXPECT_EQ(SHORT1FROMMR(WinSendDlgItemMsg(h, 1, BM_SETCHECK, MPFROMSHORT(1), MPVOID)), FALSE);
    // Asks Qt directly, so the state is confirmed without relying on BM_QUERYCHECK, which
    // checked() uses.
    EXPECT_TRUE(qobject_cast<QRadioButton*>(controls(dialog)[5])->isChecked());
    EXPECT_TRUE(checked(h, 2));
    WinSendDlgItemMsg(h, 1, BM_SETCHECK, MPFROMSHORT(0), MPVOID);
    EXPECT_FALSE(checked(h, 1));
    click(item(h, 32));
    EXPECT_TRUE(checked(h, 32));
    click(item(h, 32));
    EXPECT_FALSE(checked(h, 32));
    // "Ok" shares id 1 with the radio button that the messages above addressed; they must not have
    // reached it.
    EXPECT_FALSE(pushButton(dialog, "Ok")->isChecked());
  });
  // BM_SETCHECK notifies nobody: only the four clicks did
  EXPECT_EQ(notifications().size(), 4u);
}

TEST_F(DlgTest, TabAndShiftTabVisitTabStopsInTemplateOrder) {
  run(kIdTest, [](HWND h, QWidget* dialog) {
    // Each radio group appears once, by its first button, since only that one has WS_TABSTOP.
    const QList<QWidget*> stops = {item(h, 30), item(h, 32), item(h, 0), item(h, 20),
                                   pushButton(dialog, "Ok"), pushButton(dialog, "Cancel"), item(h, 41)};
    // Focus starts on stops[0], so the first Tab must reach stops[1]. At i = 7 the remainder is 0,
    // which checks the wrap from "Help" back to the entry field.
    for (qsizetype i = 1; i <= stops.size(); ++i) {
      QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(dialog->focusWidget(), stops[i % stops.size()]) << "tab " << i;
    }
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(dialog->focusWidget(), stops.back());
  });
}

// ---- dialog items ----

TEST_F(DlgTest, QueryDlgItemTextCopiesWhatFitsWithTerminator) {
  run(kIdTest, [](HWND h, QWidget*) {
    const struct {
      const char* name;
      const char* set;
      LONG cb;
      const char* expected;
    } aCases[] = {
        {"longer than the buffer", "COM10", 5, "COM1"},
        {"fits", "ab", 5, "ab"},
        {"room for the terminator only", "xy", 1, ""},
        {"code page 850 byte", "Caf\x82", 5, "Caf\x82"},
    };
    for (const auto& c : aCases) {
      ASSERT_TRUE(WinSetDlgItemText(h, 30, c.set)) << c.name;
      char sz[8];
      // The filler makes a missing terminator visible: without one, the string comparison would
      // run on into '#' characters.
      std::memset(sz, '#', sizeof sz);
      EXPECT_EQ(WinQueryDlgItemText(h, 30, c.cb, sz), std::strlen(c.expected)) << c.name;
      EXPECT_STREQ(sz, c.expected) << c.name;
    }
    // Reads what the last case of the table left in the field, so that case must stay last. Byte
    // 0x82 is é in code page 850; Qt holds it as Unicode and the query above converts it back.
    EXPECT_EQ(qobject_cast<QLineEdit*>(item(h, 30))->text(), QString::fromUtf8("Café"));
    char sz[8];
    EXPECT_EQ(WinQueryDlgItemText(h, 32, sizeof sz, sz), 5u);
    EXPECT_STREQ(sz, "~Wrap") << "a button's mnemonic reads back as the program wrote it";
    EXPECT_EQ(qobject_cast<QCheckBox*>(item(h, 32))->text(), QString("&Wrap"));
  });
}

TEST_F(DlgTest, QueryDlgItemShortAcceptsOnlyNumbersInRange) {
  run(kIdTest, [](HWND h, QWidget*) {
    const struct {
      const char* name;
      const char* text;
      BOOL fSigned;
      BOOL fOk;
      SHORT expected;  // 99 where the value must be left alone
    } aCases[] = {
        {"unsigned above 32767", "38400", FALSE, TRUE, SHORT(38400)},
        {"signed above 32767", "38400", TRUE, FALSE, 99},
        {"signed negative", "-5", TRUE, TRUE, -5},
        {"signed lowest", "-32768", TRUE, TRUE, -32768},
        {"unsigned negative", "-5", FALSE, FALSE, 99},
        {"unsigned too big", "65536", FALSE, FALSE, 99},
        {"blanks around", " 42 ", FALSE, TRUE, 42},
        {"trailing letters", "12x", FALSE, FALSE, 99},
        {"empty", "", TRUE, FALSE, 99},
    };
    for (const auto& c : aCases) {
      WinSetDlgItemText(h, 30, c.text);
      // No case expects 99 as a converted number, so finding it afterwards proves that a refused
      // query wrote nothing. For 38400 the SHORT holds the same 16 bits, which read as -27136.
      SHORT value = 99;
      EXPECT_EQ(WinQueryDlgItemShort(h, 30, &value, c.fSigned), c.fOk) << c.name;
      EXPECT_EQ(value, c.expected) << c.name;
    }
    const struct {
      USHORT us;
      BOOL fSigned;
      const char* text;
    } aShown[] = {{38400, FALSE, "38400"}, {0xFFFF, TRUE, "-1"}, {9600, TRUE, "9600"}};
    for (const auto& s : aShown) {
      WinSetDlgItemShort(h, 30, s.us, s.fSigned);
      EXPECT_EQ(qobject_cast<QLineEdit*>(item(h, 30))->text(), QString(s.text));
    }
  });
}

TEST_F(DlgTest, EntryFieldTakes32CharactersUntilTextLimitChangesIt) {
  run(kIdTest, [](HWND h, QWidget*) {
    char sz[64];
    // The default limit applies to text set by the program as well as to typed text: 40 characters
    // go in, 32 stay.
    WinSetDlgItemText(h, 30, std::string(40, 'x').c_str());
    EXPECT_EQ(WinQueryDlgItemText(h, 30, sizeof sz, sz), 32u);
    WinSendDlgItemMsg(h, 30, EM_SETTEXTLIMIT, MPFROMSHORT(4), MPVOID);
    // Emptied first, since the field still holds 32 characters. Of the typed "COM10" the limit of
    // 4 then refuses the last key.
    WinSetDlgItemText(h, 30, "");
    QTest::keyClicks(item(h, 30), "COM10");
    EXPECT_EQ(WinQueryDlgItemText(h, 30, sizeof sz, sz), 4u);
    EXPECT_STREQ(sz, "COM1");
  });
}

// ---- the end of a dialog ----

TEST_F(DlgTest, FirstDismissalDecidesTheResult) {
  EXPECT_EQ(run(kIdTest,
                [](HWND h, QWidget* dialog) {
                  EXPECT_TRUE(WinDismissDlg(h, 5));
                  EXPECT_FALSE(dialog->isVisible());
                  // A second dismissal still reports success, but its 6 is ignored and WinDlgBox
                  // returns the 5.
                  EXPECT_TRUE(WinDismissDlg(h, 6));
                }),
            5u);
}

TEST_F(DlgTest, DismissedDuringInitDlgIsNeverShown) {
  gDlgHook = [](const Msg& m) -> MRESULT {
    if (m.msg == WM_INITDLG) WinDismissDlg(m.hwnd, 9);
    return WinDefDlgProc(m.hwnd, m.msg, m.mp1, m.mp2);
  };
  // a guard of this test's own: no modal loop may be waiting for a timer that outlives it
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) WinDismissDlg(os::win::handleOf(modal), kRescued);
  });
  // If the dialog were shown after all, the guard would end it after five seconds with kRescued,
  // and the comparison with 9 would fail instead of the test hanging.
  guard.start(5000);
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, ownerWindow(), TestDlgProc, 0, kIdTest, nullptr), 9u);
}

TEST_F(DlgTest, DismissedFromInsideANestedMessageBox) {
  const ULONG result = run(kIdTest, [](HWND h, QWidget* dialog) {
    const USHORT usBox = showBox(h, "nested", [h, dialog](QWidget* box) {
      EXPECT_EQ(box->parentWidget(), dialog) << "the box belongs to the dialog that owns it";
      // Dismissing hides the dialog at once, but its WinDlgBox call cannot return while the box's
      // own modal loop runs inside it. The box must therefore be closed as well, by the click
      // below.
      EXPECT_TRUE(WinDismissDlg(h, 7));
      EXPECT_FALSE(dialog->isVisible());
      qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(usBox, MBID_OK);
  });
  EXPECT_EQ(result, 7u);
}

TEST_F(DlgTest, MissingTemplateIsAnError) {
  // No entry of aresTest has id 999. The call returns without entering a modal loop, so it needs
  // no guard, and the dialog procedure sees no message.
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, ownerWindow(), TestDlgProc, 0, 999, nullptr), ULONG(DID_ERROR));
  EXPECT_TRUE(gDlgLog.empty());
}

// ---- the keyboard: no window manager moves it, so a dialog or box takes it and gives it back ----

struct KeyboardCase {
  const char* name;
  std::function<void(HWND)> open;  // opens a dialog or box owned by the window and closes it with Esc
};

void PrintTo(const KeyboardCase& c, std::ostream* os) { *os << c.name; }

class KeyboardTest : public DlgTest, public testing::WithParamInterface<KeyboardCase> {};

TEST_P(KeyboardTest, TakenWhenShownAndGivenBackWhenClosed) {
  QWidget* owner = os::win::widgetOf(ownerWindow());
  owner->activateWindow();
  // The owner must have the keyboard beforehand; otherwise the last check could not show that it
  // was given back.
  ASSERT_TRUE(QTest::qWaitForWindowActive(owner));
  bool fActive = false;
  whenModal(
      [&fActive](QWidget* modal) {
        fActive = QTest::qWaitForWindowActive(modal, 2000);
        // The key goes to the focused widget, as a user's would, or to the dialog or box itself
        // when nothing has focus. Esc closes both kinds, which lets open() return.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : modal, Qt::Key_Escape);
      },
      [](QWidget* modal) { modal->close(); });
  GetParam().open(ownerWindow());
  EXPECT_TRUE(fActive) << "the dialog never had the keyboard";
  EXPECT_TRUE(QTest::qWaitForWindowActive(owner, 2000)) << "the owner did not get the keyboard back";
}

INSTANTIATE_TEST_SUITE_P(
    Modal, KeyboardTest,
    testing::Values(KeyboardCase{"Dialog",
                                 [](HWND hwnd) { WinDlgBox(HWND_DESKTOP, hwnd, TestDlgProc, 0, kIdTest, nullptr); }},
                    KeyboardCase{"MessageBox",
                                 [](HWND hwnd) {
                                   WinMessageBox(HWND_DESKTOP, hwnd, "text", nullptr, 0, MB_OK | MB_ICONEXCLAMATION);
                                 }}),
    [](const testing::TestParamInfo<KeyboardCase>& info) { return std::string(info.param.name); });

}  // namespace
