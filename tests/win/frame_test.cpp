// The standard frame on real Qt widgets: menus and their messages, accelerators against the menu's
// state, keys as WM_CHAR words, the system menu, and scroll bars taken out and put back.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QScrollBar>
#include <QWidget>

#include "os/win/pmres.h"
#include "os/win/winregistry.h"
#include "wintest.h"

using wintest::sent;
using wintest::sentOf;

namespace {

// Each id is unique over the whole menu, because setAttr() searches the bar and its pull-downs
// together. The item ids are 256 times their pull-down's id plus a place: 513 is 2 * 256 + 1 under
// Session, 769 is 3 * 256 + 1 under Commands.
constexpr USHORT kSession = 2, kCommands = 3, kErrors = 4, kHelp = 5, kOpen = 513, kClose = 514, kBreak = 769;

// Close Port starts out disabled, and tests lean on that: the attribute query expects the bit set,
// and F4 is the accelerator case of a disabled item. Exit carries SC_CLOSE with MIS_SYSCOMMAND, so
// choosing it must not give a WM_COMMAND.
const MTITEM kSessionItems[] = {
    {"~Open Port\tF3", kOpen, MIS_TEXT, 0, nullptr},
    {"~Close Port\tF4", kClose, MIS_TEXT, MIA_DISABLED, nullptr},
    {nullptr, 0xFFFF, MIS_SEPARATOR, 0, nullptr},
    {"E~xit", SC_CLOSE, MIS_SYSCOMMAND, 0, nullptr},
};
// The count beside each array is written by hand, here and in the templates below; it must change
// together with the array.
const MENUTEMPLATE kSessionMenu = {kSessionItems, 4};
const MTITEM kCommandItems[] = {{"~Break\tF10", kBreak, MIS_TEXT, 0, nullptr}};
const MENUTEMPLATE kCommandMenu = {kCommandItems, 1};
const MTITEM kBarItems[] = {
    {"~Session", kSession, MIS_SUBMENU | MIS_TEXT, 0, &kSessionMenu},
    {"~Commands", kCommands, MIS_SUBMENU | MIS_TEXT, 0, &kCommandMenu},
    {"~Errors!", kErrors, MIS_TEXT, MIA_DISABLED, nullptr},
    {"F1=~Help", kHelp, MIS_TEXT | MIS_BUTTONSEPARATOR, 0, nullptr},
};
const MENUTEMPLATE kBar = {kBarItems, 4};
const ACCEL kAccels[] = {
    {AF_VIRTUALKEY, VK_F3, kOpen}, {AF_VIRTUALKEY, VK_F4, kClose}, {AF_VIRTUALKEY, VK_F10, kBreak}};
const ACCELTABLE kAccelTable = {kAccels, 3};
// Top row, from the left: white (AND 0 XOR 1), inverted (AND 1 XOR 1), transparent (AND 1 XOR 0).
const POINTERTEMPLATE kIcon = [] {
  POINTERTEMPLATE pt{};
  std::fill(std::begin(pt.abAnd), std::end(pt.abAnd), BYTE(0xFF));
  // 0x7F is 0111 1111: the first pel has AND 0, the other seven AND 1. 0xC0 below is 1100 0000:
  // XOR 1 for the first two pels. The third pel is thus AND 1 XOR 0, and so is the rest of the
  // picture.
  pt.abAnd[0] = 0x7F;
  pt.abXor[0] = 0xC0;
  return pt;
}();
// The resources share id 1, the resource id SetUp() hands to WinCreateStdWindow, so one number
// brings the frame its menu, accelerators and icon.
const RESOURCE kResources[] = {{RT_MENU, 1, &kBar}, {RT_ACCELTABLE, 1, &kAccelTable}, {RT_POINTER, 1, &kIcon}};

class FrameTest : public ::testing::Test {
 protected:
  // Resources and class are registered first, because creating the window refers to both. The
  // record is emptied last: messages sent to the client during creation would otherwise be counted
  // by tests that expect an exact number.
  void SetUp() override {
    os::registerResources(kResources, USHORT(std::size(kResources)));
    WinRegisterClass(1, "TestClient", wintest::recordProc, CS_SYNCPAINT, 0);
    ULONG fl = 0xCCFF;
    hwndFrame = WinCreateStdWindow(HWND_DESKTOP, WS_VISIBLE, &fl, "TestClient", "", 0, 0, 1, &hwndClient);
    hwndMenu = WinWindowFromID(hwndFrame, FID_MENU);
    sent.clear();
  }
  void TearDown() override { WinDestroyWindow(hwndFrame); }

  QWidget* client() const { return os::win::widgetOf(hwndClient); }
  // Finds an item by its whole text as Qt holds it, with '&' for the template's '~' and the key
  // name after the tab. The search goes down through child objects, so items of pull-downs are
  // found from the bar. It gives nullptr when no text matches.
  QAction* action(const QString& text) const {
    for (QAction* a : os::win::widgetOf(hwndMenu)->findChildren<QAction*>())
      if (a->text() == text) return a;
    return nullptr;
  }
  // The event goes straight to the client widget and is handled before sendEvent returns, so a
  // test can look at the record at once. Where the focus is plays no part; BarKeyTest::key() is
  // the one that follows it.
  void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(client(), &down);
  }
  // The client was sent exactly this command from this source, or (command 0) no command at all.
  static void expectCommand(ULONG command, USHORT usSource) {
    const auto commands = sentOf(WM_COMMAND);
    if (command == 0) {
      EXPECT_TRUE(commands.empty());
      return;
    }
    // A failed ASSERT leaves only this helper, not the test that called it; here it keeps
    // commands[0] from being read when nothing was recorded.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].mp1, command);
    EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(commands[0].mp2)), usSource);
  }
  // FALSE keeps the lookup to the bar itself, where the pull-downs hang. The result is nullptr if
  // the item's window is not a QMenu, and the callers use it unchecked, so pass the id of an item
  // that has a pull-down.
  QMenu* pullDown(USHORT id) const {
    MENUITEM mi{};
    WinSendMsg(hwndMenu, MM_QUERYITEM, MPFROM2SHORT(id, FALSE), MPFROMP(&mi));
    return qobject_cast<QMenu*>(os::win::widgetOf(mi.hwndSubMenu));
  }
  // The mask picks the bits to change and the value gives their new state: mask MIA_DISABLED with
  // value 0 enables an item, with value MIA_DISABLED it disables it. TRUE extends the search to
  // the pull-downs, so ids such as kClose work here as well as kErrors.
  MRESULT setAttr(USHORT id, USHORT mask, USHORT value) {
    return WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE), MPFROM2SHORT(mask, value));
  }

  HWND hwndFrame = NULLHANDLE;
  HWND hwndClient = NULLHANDLE;
  HWND hwndMenu = NULLHANDLE;
};

TEST_F(FrameTest, ControlsAreWindowsOfTheFrame) {
  for (USHORT id : {FID_SYSMENU, FID_MENU, FID_VERTSCROLL, FID_HORZSCROLL, FID_CLIENT}) {
    const HWND hwnd = WinWindowFromID(hwndFrame, id);
    ASSERT_NE(hwnd, NULLHANDLE) << std::hex << id;
    EXPECT_EQ(WinQueryWindow(hwnd, QW_PARENT, FALSE), hwndFrame);
  }
  EXPECT_EQ(WinWindowFromID(hwndFrame, FID_CLIENT), hwndClient);
  EXPECT_EQ(os::win::widgetOf(hwndFrame)->windowTitle(), QStringLiteral("Linkora"));
}

// A picture cannot invert what lies behind it: such pels are black, as in the About dialog's icon.
TEST_F(FrameTest, IconShowsThePointerWithInvertedPelsBlack) {
  const QImage image = os::win::widgetOf(hwndFrame)->windowIcon().pixmap(32, 32).toImage();
  // The pels below are addressed by position, so a picture of another size would make them
  // meaningless.
  ASSERT_EQ(image.size(), QSize(32, 32));
  EXPECT_EQ(image.pixel(0, 0), qRgba(255, 255, 255, 255));
  EXPECT_EQ(image.pixel(1, 0), qRgba(0, 0, 0, 255));
  // Only the alpha is compared, since the colour under a fully transparent pel is not seen.
  EXPECT_EQ(qAlpha(image.pixel(2, 0)), 0);
}

TEST_F(FrameTest, MenuTextsAndAttributesComeFromTheTemplate) {
  QAction* close = action(QStringLiteral("&Close Port\tF4"));
  ASSERT_NE(close, nullptr);
  EXPECT_FALSE(close->isEnabled());
  ASSERT_NE(action(QStringLiteral("&Open Port\tF3")), nullptr);
  EXPECT_TRUE(action(QStringLiteral("&Open Port\tF3"))->isEnabled());
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(hwndMenu, MM_QUERYITEMATTR, MPFROM2SHORT(kClose, TRUE),
                                    MPFROMSHORT(MIA_DISABLED))),
            MIA_DISABLED);
  // without the search of pull-downs the item is not found on the bar
  EXPECT_EQ(SHORT1FROMMR(setAttr(kClose, MIA_DISABLED, 0)), TRUE);
  EXPECT_FALSE(SHORT1FROMMR(WinSendMsg(hwndMenu, MM_SETITEMATTR, MPFROM2SHORT(kClose, FALSE),
                                       MPFROM2SHORT(MIA_DISABLED, 0))));
  // The enabling came from setAttr(), which searches the pull-downs; the second request, held to
  // the bar, reported failure.
  EXPECT_TRUE(close->isEnabled());
}

TEST_F(FrameTest, CheckMarkFollowsTheAttribute) {
  QAction* brk = action(QStringLiteral("&Break\tF10"));
  ASSERT_NE(brk, nullptr);
  setAttr(kBreak, MIA_CHECKED, MIA_CHECKED);
  EXPECT_TRUE(brk->isChecked());
  EXPECT_TRUE(brk->isEnabled());  // the other bits stay
  setAttr(kBreak, MIA_CHECKED, 0);
  EXPECT_FALSE(brk->isChecked());
}

TEST_F(FrameTest, QueryItemGivesThePullDown) {
  MENUITEM mi{};
  ASSERT_TRUE(SHORT1FROMMR(WinSendMsg(hwndMenu, MM_QUERYITEM, MPFROM2SHORT(kCommands, FALSE), MPFROMP(&mi))));
  EXPECT_EQ(mi.id, kCommands);
  // Positions count from 0, so Commands, the second entry of kBarItems, is at 1.
  EXPECT_EQ(mi.iPosition, 1);
  EXPECT_TRUE(mi.afStyle & MIS_SUBMENU);
  ASSERT_NE(mi.hwndSubMenu, NULLHANDLE);
  EXPECT_NE(qobject_cast<QMenu*>(os::win::widgetOf(mi.hwndSubMenu)), nullptr);
  EXPECT_EQ(SHORT1FROMMR(WinSendMsg(mi.hwndSubMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(0), MPVOID)), kBreak);
  // The bar has four items, so position 9 is past its end. The word comes back unsigned while
  // MIT_ERROR is negative; without the cast to SHORT the two would compare unequal.
  EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(hwndMenu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(9), MPVOID))),
            MIT_ERROR);
}

// The program's own change of the system menu, and what its items then do.
TEST_F(FrameTest, SystemMenuTakesNewItemsAndItsCommandsReachTheClient) {
  const HWND hwndSys = WinWindowFromID(hwndFrame, FID_SYSMENU);
  // The id of the system menu's top item is asked for by position rather than assumed; its
  // pull-down is then reached through hwndSubMenu.
  const USHORT idSys = SHORT1FROMMR(WinSendMsg(hwndSys, MM_ITEMIDFROMPOSITION, MPFROMSHORT(0), MPVOID));
  MENUITEM mi{};
  ASSERT_TRUE(SHORT1FROMMR(WinSendMsg(hwndSys, MM_QUERYITEM, MPFROM2SHORT(idSys, FALSE), MPFROMP(&mi))));
  auto* pull = qobject_cast<QMenu*>(os::win::widgetOf(mi.hwndSubMenu));
  ASSERT_NE(pull, nullptr);
  const int before = static_cast<int>(pull->actions().size());
  // MIT_END as the position appends, so the order of the two inserts is the order on the screen:
  // the separator lands at index `before` and the text item after it. The 10 is the new item's id,
  // which comes back as the command when it is triggered.
  MENUITEM sep{MIT_END, MIS_SEPARATOR, 0, 0, NULLHANDLE, 0};
  MENUITEM about{MIT_END, MIS_TEXT, 0, 10, NULLHANDLE, 0};
  WinSendMsg(mi.hwndSubMenu, MM_INSERTITEM, MPFROMP(&sep), MPVOID);
  WinSendMsg(mi.hwndSubMenu, MM_INSERTITEM, MPFROMP(&about), MPFROMP("~About Linkora..."));
  ASSERT_EQ(pull->actions().size(), before + 2);
  EXPECT_TRUE(pull->actions()[before]->isSeparator());
  QAction* added = pull->actions().back();
  EXPECT_EQ(added->text(), QStringLiteral("&About Linkora..."));
  added->trigger();
  ASSERT_EQ(sentOf(WM_COMMAND).size(), 1u);
  EXPECT_EQ(sentOf(WM_COMMAND)[0].mp1, 10u);
  EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(sentOf(WM_COMMAND)[0].mp2)), CMDSRC_MENU);
  for (QAction* a : pull->actions())
    if (a->text().startsWith(QStringLiteral("&Close"))) a->trigger();
  // Close is a system command: the frame hands the client WM_CLOSE
  EXPECT_EQ(sentOf(WM_CLOSE).size(), 1u);
}

TEST_F(FrameTest, MenuExitIsASystemCommand) {
  // The item is typed MIS_SYSCOMMAND in the template, so its SC_CLOSE takes the same way as the
  // system menu's Close: WM_CLOSE to the client and no WM_COMMAND.
  action(QStringLiteral("E&xit"))->trigger();
  EXPECT_TRUE(sentOf(WM_COMMAND).empty());
  EXPECT_EQ(sentOf(WM_CLOSE).size(), 1u);
}

struct AccelCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers mods;
  bool fCommandsEnabled;  // the Commands pull-down
  ULONG command;          // 0: no command
  bool fChar;             // the key reaches the client as WM_CHAR
};

class AccelTest : public FrameTest, public ::testing::WithParamInterface<AccelCase> {};

TEST_P(AccelTest, KeyBecomesCommandOnlyForAnEnabledItem) {
  const AccelCase& c = GetParam();
  // The attribute is set on the pull-down, not on Break itself. Break's own state stays enabled
  // throughout, so the F10 cases show whether the accelerator also looks at the menu above the
  // item.
  setAttr(kCommands, MIA_DISABLED, c.fCommandsEnabled ? 0 : MIA_DISABLED);
  sent.clear();
  press(c.key, c.mods);
  expectCommand(c.command, CMDSRC_ACCELERATOR);
  EXPECT_EQ(sentOf(WM_CHAR).size(), c.fChar ? 1u : 0u);
}

// A key ends in one of three ways. F3 on the enabled Open Port gives command 513. F4 on the
// disabled Close Port gives neither command nor WM_CHAR: the table still claims the key. Shift+F3
// matches no entry, as the entries name no Shift, so it reaches the client as an ordinary key,
// just like F5.
INSTANTIATE_TEST_SUITE_P(
    Keys, AccelTest,
    ::testing::Values(AccelCase{"EnabledItem", Qt::Key_F3, Qt::NoModifier, true, kOpen, false},
                      AccelCase{"DisabledItemIsConsumed", Qt::Key_F4, Qt::NoModifier, true, 0, false},
                      AccelCase{"ItemInDisabledPullDown", Qt::Key_F10, Qt::NoModifier, false, 0, false},
                      AccelCase{"ItemInEnabledPullDown", Qt::Key_F10, Qt::NoModifier, true, kBreak, false},
                      AccelCase{"ModifierIsAnotherKey", Qt::Key_F3, Qt::ShiftModifier, true, 0, true},
                      AccelCase{"KeyNotInTable", Qt::Key_F5, Qt::NoModifier, true, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Alt with a letter of the menu bar goes to the menu, as the platform's frame takes mnemonics; the rest
// of the keys stay the client's.
struct MnemonicCase {
  const char* name;
  int key;
  Qt::KeyboardModifiers mods;
  // The text Qt would deliver with the key; with Ctrl held, S comes as the control byte 0x13.
  const char* text;
  bool fErrorsEnabled;
  USHORT idOpened;  // the pull-down shown afterwards, 0 for none
  ULONG command;    // 0: no command
  bool fChar;       // the key reaches the client as WM_CHAR
};

void PrintTo(const MnemonicCase& c, std::ostream* os) { *os << c.name; }

class MnemonicTest : public FrameTest, public ::testing::WithParamInterface<MnemonicCase> {};

TEST_P(MnemonicTest, AltLetterOfTheBarIsTheMenus) {
  const MnemonicCase& c = GetParam();
  setAttr(kErrors, MIA_DISABLED, c.fErrorsEnabled ? 0 : MIA_DISABLED);
  sent.clear();
  press(c.key, c.mods, QString::fromLatin1(c.text));
  // Both pull-downs are looked at, so a wrong one opening fails too; an idOpened of 0 equals
  // neither id and demands that both stay shut.
  for (USHORT id : {kSession, kCommands}) EXPECT_EQ(pullDown(id)->isVisible(), id == c.idOpened) << id;
  expectCommand(c.command, CMDSRC_MENU);
  EXPECT_EQ(sentOf(WM_CHAR).size(), c.fChar ? 1u : 0u);
}

// Alt+E with Errors disabled yields no command and no WM_CHAR, because the letter still belongs to
// the bar. Alt+X does reach the client: X is the letter of Exit, which lies inside Session and not
// on the bar. Adding Ctrl to Alt also makes the key the client's, while adding Shift changes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, MnemonicTest,
    ::testing::Values(MnemonicCase{"AltSOpensSession", Qt::Key_S, Qt::AltModifier, "s", false, kSession, 0, false},
                      MnemonicCase{"AltCOpensCommands", Qt::Key_C, Qt::AltModifier, "c", false, kCommands, 0, false},
                      MnemonicCase{"AltEChoosesErrors", Qt::Key_E, Qt::AltModifier, "e", true, 0, kErrors, false},
                      MnemonicCase{"DisabledItemKeepsItsLetter", Qt::Key_E, Qt::AltModifier, "e", false, 0, 0, false},
                      MnemonicCase{"AltShiftIsTheSameLetter", Qt::Key_S, Qt::AltModifier | Qt::ShiftModifier, "S",
                                   false, kSession, 0, false},
                      MnemonicCase{"LetterOfAPullDownIsNotTheBars", Qt::Key_X, Qt::AltModifier, "x", true, 0, 0, true},
                      MnemonicCase{"AltOtherLetter", Qt::Key_Q, Qt::AltModifier, "q", true, 0, 0, true},
                      MnemonicCase{"CtrlLetter", Qt::Key_S, Qt::ControlModifier, "\x13", true, 0, 0, true},
                      MnemonicCase{"CtrlAltLetter", Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, "\x13", true,
                                   0, 0, true},
                      MnemonicCase{"PlainLetter", Qt::Key_S, Qt::NoModifier, "s", true, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Once a pull-down is open, its own letters choose its items.
TEST_F(FrameTest, OpenPullDownTakesItsItemsLetters) {
  press(Qt::Key_S, Qt::AltModifier, QStringLiteral("s"));
  // The next letter has to go to the open pull-down itself; press() would hand it to the client.
  QWidget* popup = QApplication::activePopupWidget();
  ASSERT_NE(popup, nullptr);
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier, QStringLiteral("o"));
  QCoreApplication::sendEvent(popup, &letter);
  expectCommand(kOpen, CMDSRC_MENU);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_TRUE(sentOf(WM_CHAR).empty());
}

// The arrow keys go round the bar and the system menu as the platform's do: never onto the button
// after the button separator, and an item without a pull-down keeps the keyboard while highlighted.
struct BarKeyCase {
  const char* name;
  bool fCommandsEnabled;
  bool fErrorsEnabled;
  std::vector<int> keys;   // after Alt+S opened Session
  USHORT idOpen;           // the pull-down open afterwards: an item of the bar, kSysMenu, or 0
  const char* highlight;   // the bar's highlighted item without a pull-down, "" for none
  ULONG command;           // 0: no command
};
// A mark for the expected result only, never sent to a menu. It must differ from 0, kSession and
// kCommands, or the visibility checks would take one for the other.
constexpr USHORT kSysMenu = 1;

void PrintTo(const BarKeyCase& c, std::ostream* os) { *os << c.name; }

class BarKeyTest : public FrameTest, public ::testing::WithParamInterface<BarKeyCase> {
 protected:
  QMenuBar* sysBar() const { return qobject_cast<QMenuBar*>(os::win::widgetOf(WinWindowFromID(hwndFrame, FID_SYSMENU))); }
  // A key as the keyboard gives it: to the open pull-down, else to what has the focus.
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
    // The receiver is worked out anew for each key, because the key before may have opened or
    // closed a pull-down or moved the focus to the bar. The client is the last resort when no
    // widget holds the focus.
    QWidget* target = QApplication::activePopupWidget();
    if (target == nullptr) target = client()->window()->focusWidget();
    if (target == nullptr) target = client();
    QKeyEvent down(QEvent::KeyPress, k, mods, text);
    QCoreApplication::sendEvent(target, &down);
  }
};

TEST_P(BarKeyTest, ArrowsGoRoundTheItemsThatCanBeChosen) {
  const BarKeyCase& c = GetParam();
  auto* bar = qobject_cast<QMenuBar*>(os::win::widgetOf(hwndMenu));
  // The focus starts on the client, so finding it on the bar later means the arrow keys moved it
  // there.
  client()->setFocus();
  setAttr(kCommands, MIA_DISABLED, c.fCommandsEnabled ? 0 : MIA_DISABLED);
  setAttr(kErrors, MIA_DISABLED, c.fErrorsEnabled ? 0 : MIA_DISABLED);
  sent.clear();
  press(Qt::Key_S, Qt::AltModifier, QStringLiteral("s"));
  for (int k : c.keys) key(k);
  for (USHORT id : {kSession, kCommands}) EXPECT_EQ(pullDown(id)->isVisible(), id == c.idOpen) << id;
  EXPECT_EQ(sysBar()->actions().front()->menu()->isVisible(), c.idOpen == kSysMenu);
  // The bar may also highlight the title of an open pull-down. Such an action has a menu and
  // counts as no highlight here; idOpen already covers it.
  QAction* lit = bar->activeAction();
  EXPECT_EQ(lit && !lit->menu() ? lit->text().toStdString() : std::string(), c.highlight);
  // Holds in both directions: the bar has the focus exactly when an item without a pull-down is
  // expected to be highlighted, and must have given it up after Esc, Enter or a move on to a menu.
  EXPECT_EQ(client()->window()->focusWidget() == bar, *c.highlight != '\0') << "the keyboard is the highlighted item's";
  expectCommand(c.command, CMDSRC_MENU);
  EXPECT_TRUE(sentOf(WM_CHAR).empty());
}

// With Commands and Errors disabled, Right from Session passes both and the Help button and opens
// the system menu. With Errors enabled the first Right stops there, nothing open, and the second
// goes on to the system menu. Enter on Errors sends its command and leaves no highlight behind.
INSTANTIATE_TEST_SUITE_P(
    Keys, BarKeyTest,
    ::testing::Values(
        BarKeyCase{"RightSkipsTheButtonToTheSystemMenu", false, false, {Qt::Key_Right}, kSysMenu, "", 0},
        BarKeyCase{"RightAndBackLeft", false, false, {Qt::Key_Right, Qt::Key_Left}, kSession, "", 0},
        BarKeyCase{"RightOpensCommands", true, false, {Qt::Key_Right}, kCommands, "", 0},
        BarKeyCase{"RightStopsAtErrorsAndKeepsTheKeyboard", false, true, {Qt::Key_Right}, 0, "&Errors!", 0},
        BarKeyCase{"RightPastErrorsWrapsToTheSystemMenu", false, true, {Qt::Key_Right, Qt::Key_Right}, kSysMenu, "",
                   0},
        BarKeyCase{"LeftFromErrorsOpensSessionAgain", false, true, {Qt::Key_Right, Qt::Key_Left}, kSession, "", 0},
        BarKeyCase{"EscLeavesErrors", false, true, {Qt::Key_Right, Qt::Key_Escape}, 0, "", 0},
        BarKeyCase{"EnterChoosesErrors", false, true, {Qt::Key_Right, Qt::Key_Return}, 0, "", kErrors}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, AltSpaceOpensTheSystemMenu) {
  press(Qt::Key_Space, Qt::AltModifier, QStringLiteral(" "));
  auto* sys = qobject_cast<QMenuBar*>(os::win::widgetOf(WinWindowFromID(hwndFrame, FID_SYSMENU)));
  EXPECT_TRUE(sys->actions().front()->menu()->isVisible());
  EXPECT_TRUE(sentOf(WM_CHAR).empty()) << "Alt+Space went to the line";
}

// The button after a button separator is drawn past a line; other items have none before them.
TEST_F(FrameTest, ButtonSeparatorIsDrawn) {
  auto* bar = qobject_cast<QMenuBar*>(os::win::widgetOf(hwndMenu));
  const QImage image = bar->grab().toImage();
  // Looks for a vertical line in the nine leftmost pixel columns of an item. The colour one pixel
  // inside the item's corner serves as background, so the check does not depend on the style's
  // colours.
  const auto lineBefore = [&](const QString& text) {
    const QRect r = bar->actionGeometry(action(text));
    const QColor ground = image.pixelColor(r.left() + 1, r.top() + 1);
    for (int x = r.left(); x < r.left() + 9; ++x) {
      int cDark = 0;
      for (int y = r.top(); y <= r.bottom(); ++y)
        if (image.pixelColor(x, y).lightness() + 40 < ground.lightness()) ++cDark;
      // Half the height is enough for a line: in an item 20 pixels high, 10 dark pixels in one
      // column.
      if (cDark >= r.height() / 2) return true;
    }
    return false;
  };
  EXPECT_TRUE(lineBefore(QStringLiteral("F1=&Help")));
  EXPECT_FALSE(lineBefore(QStringLiteral("&Session")));
}

struct KeyCase {
  const char* name;
  QEvent::Type type;
  int key;
  Qt::KeyboardModifiers mods;
  const char* text;  // UTF-8, as Qt gives it
  // The last three fields are words of the WM_CHAR: fs is the low word of mp1, ch the low word of
  // mp2 and vkey its high word. A key without a character has ch 0, one without a virtual key has
  // vkey 0.
  USHORT fs;
  USHORT ch;
  USHORT vkey;
};

class KeyTest : public FrameTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, KeyEventBecomesCharWords) {
  const KeyCase& c = GetParam();
  QKeyEvent event(c.type, c.key, c.mods, QString::fromUtf8(c.text));
  QCoreApplication::sendEvent(client(), &event);
  const auto chars = sentOf(WM_CHAR);
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].hwnd, hwndClient);
  EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(chars[0].mp1)), c.fs);
  // Only the low byte of this word is the repeat count, so the upper byte is masked off and left
  // unchecked.
  EXPECT_EQ(SHORT2FROMMP(MPFROMLONG(chars[0].mp1)) & 0xFF, 1);  // repeat count
  EXPECT_EQ(SHORT1FROMMP(MPFROMLONG(chars[0].mp2)), c.ch);
  EXPECT_EQ(SHORT2FROMMP(MPFROMLONG(chars[0].mp2)), c.vkey);
}

constexpr auto kDown = QEvent::KeyPress;
// The character is not always Qt's text. Ctrl+A arrives as 0x01 but is sent as 'a' with KC_CTRL.
// The two UTF-8 bytes C3 A9 become the single byte 0x82, the letter's place in the code page. Up
// and Home have no text, so KC_CHAR is absent and only the virtual key identifies them.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    ::testing::Values(
        KeyCase{"Enter", kDown, Qt::Key_Return, Qt::NoModifier, "\r", KC_CHAR | KC_VIRTUALKEY, 0x0D, VK_NEWLINE},
        KeyCase{"CtrlA", kDown, Qt::Key_A, Qt::ControlModifier, "\x01", KC_CHAR | KC_CTRL, 'a', 0},
        KeyCase{"Up", kDown, Qt::Key_Up, Qt::NoModifier, "", KC_VIRTUALKEY, 0, VK_UP},
        KeyCase{"Home", kDown, Qt::Key_Home, Qt::NoModifier, "", KC_VIRTUALKEY, 0, VK_HOME},
        KeyCase{"CtrlHome", kDown, Qt::Key_Home, Qt::ControlModifier, "", KC_VIRTUALKEY | KC_CTRL, 0, VK_HOME},
        KeyCase{"Backspace", kDown, Qt::Key_Backspace, Qt::NoModifier, "\b", KC_CHAR | KC_VIRTUALKEY, 0x08,
                VK_BACKSPACE},
        KeyCase{"ShiftLetter", kDown, Qt::Key_Q, Qt::ShiftModifier, "Q", KC_CHAR | KC_SHIFT, 'Q', 0},
        KeyCase{"LatinLetterInCodePage", kDown, Qt::Key_Eacute, Qt::NoModifier, "\xC3\xA9", KC_CHAR, 0x82, 0},
        // Qt leaves a modifier key out of its own event's modifiers
        KeyCase{"LoneAlt", kDown, Qt::Key_Alt, Qt::AltModifier, "", KC_VIRTUALKEY, 0, VK_ALT},
        KeyCase{"Release", QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a", KC_CHAR | KC_KEYUP, 'a', 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, CharacterOutsideTheCodePageSendsNothing) {
  // The three bytes are one character, and Key_unknown offers no virtual key to send in its place,
  // so nothing remains to put into a message.
  press(Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xE2\x82\xAC"));  // the euro sign
  EXPECT_TRUE(sentOf(WM_CHAR).empty());
}

// Taking a bar out (HWND_OBJECT) and putting it back, as the screen's frame sizing does.
TEST_F(FrameTest, ScrollBarsDetachAndReattach) {
  // The handle is fetched before the bar is taken out: while detached, the frame no longer finds
  // it by id, and this handle is the only way to put it back.
  const HWND hwndBar = WinWindowFromID(hwndFrame, FID_HORZSCROLL);
  QWidget* bar = os::win::widgetOf(hwndBar);
  QWidget* frame = os::win::widgetOf(hwndFrame);
  const int clientHeight = client()->height();
  ASSERT_TRUE(bar->isVisible());

  WinSetParent(hwndBar, HWND_OBJECT, FALSE);
  // WinSetParent changes whose window the bar is; this message has the frame lay itself out again.
  // The sizes are therefore checked after it, and putting the bar back takes the same two steps.
  WinSendMsg(hwndFrame, WM_UPDATEFRAME, MPFROMLONG(FCF_HORZSCROLL), MPVOID);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(WinQueryWindow(hwndBar, QW_PARENT, FALSE), static_cast<HWND>(HWND_OBJECT));
  EXPECT_EQ(WinWindowFromID(hwndFrame, FID_HORZSCROLL), NULLHANDLE);
  // The client takes over the bar's strip: at a height of 400 with a bar of 16 it would become
  // 416.
  EXPECT_EQ(client()->height(), clientHeight + bar->height());
  // QRect::bottom() is the last row inside the rectangle, hence the 1 taken off the frame's
  // height.
  EXPECT_EQ(client()->geometry().bottom(), frame->height() - 1);

  WinSetParent(hwndBar, hwndFrame, FALSE);
  WinSendMsg(hwndFrame, WM_UPDATEFRAME, MPFROMLONG(FCF_HORZSCROLL), MPVOID);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(WinWindowFromID(hwndFrame, FID_HORZSCROLL), hwndBar);
  EXPECT_EQ(client()->height(), clientHeight);
  // the client heard of both changes of its size
  EXPECT_GE(sentOf(WM_SIZE).size(), 2u);
  // The high word of mp2 is the new height. The last WM_SIZE must carry the restored one, or the
  // client would go on with the size it had without the bar.
  EXPECT_EQ(SHORT2FROMMP(MPFROMLONG(sentOf(WM_SIZE).back().mp2)), clientHeight);
}

TEST_F(FrameTest, ScrollBarActionsBecomeScrollMessages) {
  const HWND hwndBar = WinWindowFromID(hwndFrame, FID_VERTSCROLL);
  // Sets position 3 in the range 0 to 10. The count of two messages below runs from SetUp(), so it
  // also demands that setting the position sends no scroll message of its own.
  WinSendMsg(hwndBar, SBM_SETSCROLLBAR, MPFROMSHORT(3), MPFROM2SHORT(0, 10));
  auto* bar = static_cast<QScrollBar*>(os::win::widgetOf(hwndBar));
  EXPECT_EQ(bar->value(), 3);
  EXPECT_EQ(bar->maximum(), 10);
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  const auto scrolls = sentOf(WM_VSCROLL);
  // One step gives a pair: the movement, then SB_ENDSCROLL to say that it is over. The order
  // matters, as the checks read the two by index.
  ASSERT_EQ(scrolls.size(), 2u);
  EXPECT_EQ(SHORT2FROMMP(MPFROMLONG(scrolls[0].mp2)), SB_LINEDOWN);
  EXPECT_EQ(SHORT2FROMMP(MPFROMLONG(scrolls[1].mp2)), SB_ENDSCROLL);
  EXPECT_TRUE(sentOf(WM_HSCROLL).empty());
}

}  // namespace
