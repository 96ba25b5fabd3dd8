// Menu windows on Qt menus: the menu bar built from a menu resource, its pull-downs and the system menu,
// with the MM_ messages the program sends and the commands their items send.
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <map>
#include <vector>

#include "os/vio/cp850.h"
#include "os/win/pmres.h"
#include "os/win/winint.h"
#include "os/win/winregistry.h"

namespace os::win {
namespace {

constexpr USHORT kSysMenuItem = 0x8007;  // the system menu's one item, the platform's SC_SYSMENU
constexpr int kButtonSeparatorWidth = 9;  // the line before a button, with room on each side
// Carried as a dynamic property on the QAction, so the style can recognise a button while drawing
// without going through gMenus.
const char kButtonProperty[] = "menuButton";

// One entry of a menu. The attribute word is the state that messages read and write;
// applyAttribute copies it to the QAction, so a change to one has to be followed by that call. For
// a pull-down the action is the QMenu's own menuAction and belongs to that QMenu.
struct Item {
  USHORT id;
  USHORT afStyle;
  USHORT afAttribute;
  HWND hwndSubMenu;
  QAction* action;
};

// The items stand in the same order as the actions inserted into the widget: an index here is the
// position that MM_ messages speak of.
struct Menu {
  HWND hwndFrame;  // whose client gets the commands
  std::vector<Item> items;
};

// window thread only
std::map<HWND, Menu> gMenus;

// The bar's item an option draws or measures, found by its text (its place may not be known yet).
const QAction* barItemOf(const QStyleOption* option, const QWidget* widget) {
  // Null for a widget that is not a menu bar, which isMenuButton takes as "no button". The first
  // action with the text wins, so texts on one bar need to differ for the test to mean anything.
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  const auto* bar = qobject_cast<const QMenuBar*>(widget);
  if (item == nullptr || bar == nullptr) return nullptr;
  for (const QAction* action : bar->actions())
    if (action->text() == item->text) return action;
  return nullptr;
}

// The menu bar must not take the keyboard on a lone Alt: the program reads Alt keys itself. A button
// after a button separator is drawn past a line that sets it apart, as the platform draws it.
class NoAltNavigationStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_MenuBar_AltKeyNavigation) return 0;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    QSize sized = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The extra width here and the strip cut off in drawControl have to be the same constant: an
    // item of 40 pels becomes 49, and drawing gives the text its 40 back.
    if (type == CT_MenuBarItem && isMenuButton(barItemOf(option, widget))) sized.rwidth() += kButtonSeparatorWidth;
    return sized;
  }
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element != CE_MenuBarItem || !isMenuButton(barItemOf(option, widget)))
      return QProxyStyle::drawControl(element, option, painter, widget);
    // The cast cannot yield null at this point, since barItemOf returns an action only after the
    // same cast succeeded. A copy is needed because the option is const.
    QStyleOptionMenuItem item = *qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const QRect all = item.rect;
    QStyleOptionMenuItem gap = item;  // the separator's room, as the bar's empty part
    gap.rect.setWidth(kButtonSeparatorWidth);
    // Without clearing these states the separator's strip could light up together with the button
    // when it is selected or pressed.
    gap.state &= ~(State_Selected | State_Sunken);
    QProxyStyle::drawControl(CE_MenuBarEmptyArea, &gap, painter, widget);
    // setLeft keeps the right edge, so the button's own part shrinks by the strip instead of
    // sliding past its neighbour.
    item.rect.setLeft(all.left() + kButtonSeparatorWidth);
    QProxyStyle::drawControl(element, &item, painter, widget);
    // 9 / 2 is 4, so the line takes the fifth column and leaves four free on either side.
    const int x = all.left() + kButtonSeparatorWidth / 2;
    painter->save();
    painter->setPen(option->palette.color(QPalette::Dark));
    painter->drawLine(x, all.top() + 2, x, all.bottom() - 2);
    painter->restore();
  }
};

// One style object serves both bars. QWidget::setStyle does not take ownership, hence the parent;
// the application object must exist before the first call.
QStyle* noAltStyle() {
  static NoAltNavigationStyle* style = [] {
    auto* s = new NoAltNavigationStyle;
    s->setParent(qApp);  // goes with the application
    return s;
  }();
  return style;
}

// Menu texts are code page 850 with "~" before the mnemonic; Qt wants Unicode with "&".
QString qtText(PCSZ psz) {
  // "~Close\tAlt+F4" becomes "&Close\tAlt+F4", and a literal "A&B" becomes "A&&B" so that Qt does
  // not read a mnemonic into it. A null text gives an empty string, which separators rely on.
  QString text;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(psz); p && *p; ++p) {
    if (*p == '~') text += QLatin1Char('&');
    else if (*p == '&') text += QStringLiteral("&&");
    else if (*p < 0x80) text += QLatin1Char(static_cast<char>(*p));  // "\t" too: Qt's key-text separator
    else text += QString::fromUcs4(std::u32string(1, cp850::toUnicode(*p)).c_str(), 1);
  }
  return text;
}

// Depth first: an item is tested before the contents of its pull-down, and the first match wins.
// The pointer leads into the menu's vector, so an insertion into that menu can invalidate it; use
// it at once and do not keep it.
Item* findItem(HWND hwndMenu, USHORT id, bool fSubmenus) {
  auto it = gMenus.find(hwndMenu);
  if (it == gMenus.end()) return nullptr;
  for (Item& item : it->second.items) {
    if (item.id == id) return &item;
    if (fSubmenus && item.hwndSubMenu)
      if (Item* inner = findItem(item.hwndSubMenu, id, true)) return inner;
  }
  return nullptr;
}

void applyAttribute(Item& item) {
  item.action->setEnabled(!(item.afAttribute & MIA_DISABLED));
  const bool fChecked = item.afAttribute & MIA_CHECKED;
  // An item becomes checkable the first time it is checked and stays so; one that was never
  // checked is left a plain item.
  if (fChecked) item.action->setCheckable(true);
  if (item.action->isCheckable()) item.action->setChecked(fChecked);
}

// Works from the handle and id, not from an Item pointer, because the vector may have moved since
// the action was connected. System commands go to the frame itself, others to its client. Nothing
// of the item is used after the send, as the receiver may change the menu.
void chosen(HWND hwndMenu, USHORT id) {
  auto it = gMenus.find(hwndMenu);
  if (it == gMenus.end()) return;
  const HWND hwndFrame = it->second.hwndFrame;
  const Item* item = findItem(hwndMenu, id, false);
  if (item == nullptr) return;
  if (item->afStyle & MIS_SYSCOMMAND)
    WinSendMsg(hwndFrame, WM_SYSCOMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, FALSE));
  else
    WinSendMsg(WinWindowFromID(hwndFrame, FID_CLIENT), WM_COMMAND, MPFROMSHORT(id),
               MPFROM2SHORT(CMDSRC_MENU, FALSE));
}

SHORT insertItem(HWND hwndMenu, const MENUITEM& mi, PCSZ pszText) {
  auto it = gMenus.find(hwndMenu);
  QWidget* widget = widgetOf(hwndMenu);
  if (it == gMenus.end() || widget == nullptr) return MIT_ERROR;
  std::vector<Item>& items = it->second.items;
  // A negative position or one beyond the end appends. With three items, 1 inserts before the
  // second, while 3 and 5 both append.
  const std::size_t pos = mi.iPosition < 0 || static_cast<std::size_t>(mi.iPosition) > items.size()
                              ? items.size() : static_cast<std::size_t>(mi.iPosition);
  QAction* action = nullptr;
  if ((mi.afStyle & MIS_SUBMENU) && mi.hwndSubMenu) {
    auto* sub = qobject_cast<QMenu*>(widgetOf(mi.hwndSubMenu));
    if (sub == nullptr) return MIT_ERROR;
    // Choosing this action opens the pull-down, so it gets no triggered connection and sends no
    // command.
    action = sub->menuAction();
    action->setText(qtText(pszText));
  } else {
    action = new QAction(qtText(pszText), widget);
    action->setSeparator(mi.afStyle & MIS_SEPARATOR);
    action->setProperty(kButtonProperty, (mi.afStyle & MIS_BUTTONSEPARATOR) != 0);
    // Copied for the lambda, which runs long after the caller's MENUITEM may be gone.
    const USHORT id = mi.id;
    QObject::connect(action, &QAction::triggered, [hwndMenu, id] { chosen(hwndMenu, id); });
  }
  // This must come before the vector insertion: items[pos] is still the item to insert in front
  // of, and afterwards it is the new one. A null "before" makes Qt append.
  widget->insertAction(pos < items.size() ? items[pos].action : nullptr, action);
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(pos),
               Item{mi.id, mi.afStyle, mi.afAttribute, mi.hwndSubMenu, action});
  applyAttribute(items[pos]);
  return static_cast<SHORT>(pos);
}

MRESULT menuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Every menu window gets its table entry here, before items can be inserted. The frame is stored
// with pull-downs at any depth, so commands need no walk up the parents. The entry goes when the
// widget is destroyed.
HWND registerMenu(QWidget* widget, HWND hwndParent, HWND hwndFrame, USHORT id) {
  const HWND hwnd = registerWindow(widget, menuProc, hwndParent, hwndFrame, id);
  gMenus[hwnd] = Menu{hwndFrame, {}};
  QObject::connect(widget, &QObject::destroyed, [hwnd] { gMenus.erase(hwnd); });
  return hwnd;
}

// A pull-down, made a window so that MM_ messages reach it through the hwndSubMenu of its item.
HWND createPullDown(QWidget* parent, HWND hwndParent, HWND hwndFrame, USHORT id) {
  auto* menu = new QMenu(parent);
  return registerMenu(menu, hwndParent, hwndFrame, id);
}

void buildMenu(HWND hwndMenu, const MENUTEMPLATE* pmt, HWND hwndFrame) {
  for (USHORT i = 0; i < pmt->cItems; ++i) {
    const MTITEM& mt = pmt->aItems[i];
    MENUITEM mi{MIT_END, mt.afStyle, mt.afAttribute, mt.id, NULLHANDLE, 0};
    if (mt.pSubMenu) {
      mi.afStyle |= MIS_SUBMENU;
      // The pull-down needs its window handle before the parent's item can refer to it; it is
      // filled by recursion and then inserted. Its Qt parent is the menu that holds it, so it is
      // deleted along with that menu.
      mi.hwndSubMenu = createPullDown(widgetOf(hwndMenu), hwndMenu, hwndFrame, mt.id);
      buildMenu(mi.hwndSubMenu, mt.pSubMenu, hwndFrame);
    }
    insertItem(hwndMenu, mi, mt.pszText);
  }
}

MRESULT menuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case MM_INSERTITEM: {
      const auto* pmi = static_cast<const MENUITEM*>(PVOIDFROMMP(mp1));
      return pmi ? MRFROMSHORT(insertItem(hwnd, *pmi, static_cast<PCSZ>(PVOIDFROMMP(mp2))))
                 : MRFROMSHORT(MIT_ERROR);
    }
    case MM_ITEMIDFROMPOSITION: {
      auto it = gMenus.find(hwnd);
      const SHORT pos = static_cast<SHORT>(SHORT1FROMMP(mp1));
      // The position is read as signed, so a negative one gets the error answer rather than
      // becoming a large index.
      if (it == gMenus.end() || pos < 0 || static_cast<std::size_t>(pos) >= it->second.items.size())
        return MRFROMSHORT(MIT_ERROR);
      return MRFROMSHORT(it->second.items[static_cast<std::size_t>(pos)].id);
    }
    case MM_QUERYITEM: {
      // The low word of mp1 is the id; the high word says whether pull-downs are searched too. The
      // attribute messages below pack it the same way.
      const Item* item = findItem(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
      auto* pmi = static_cast<MENUITEM*>(PVOIDFROMMP(mp2));
      if (item == nullptr || pmi == nullptr) return MRFROMSHORT(FALSE);
      // The lookup cannot create an entry, since findItem has just found this menu. The item is
      // matched by address, so one found inside a pull-down matches nothing here and reports
      // MIT_NONE.
      const std::vector<Item>& items = gMenus[hwnd].items;
      SHORT pos = MIT_NONE;  // the position counts within the menu that holds the item
      for (std::size_t i = 0; i < items.size(); ++i)
        if (&items[i] == item) pos = static_cast<SHORT>(i);
      *pmi = MENUITEM{pos, item->afStyle, item->afAttribute, item->id, item->hwndSubMenu, 0};
      return MRFROMSHORT(TRUE);
    }
    case MM_SETITEMATTR: {
      Item* item = findItem(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
      if (item == nullptr) return MRFROMSHORT(FALSE);
      const USHORT mask = SHORT1FROMMP(mp2);
      // Only bits in the mask change: attributes 5 with mask 4 and value 0 become 1.
      item->afAttribute = static_cast<USHORT>((item->afAttribute & ~mask) | (SHORT2FROMMP(mp2) & mask));
      applyAttribute(*item);
      return MRFROMSHORT(TRUE);
    }
    case MM_QUERYITEMATTR: {
      const Item* item = findItem(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
      // A missing item answers 0, the same as an item with none of the asked bits set.
      return MRFROMSHORT(item ? item->afAttribute & SHORT1FROMMP(mp2) : 0);
    }
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

HWND createMenuBar(QMenuBar* bar, HWND hwndFrame, const MENUTEMPLATE* pmt) {
  bar->setStyle(noAltStyle());
  const HWND hwnd = registerMenu(bar, hwndFrame, hwndFrame, FID_MENU);
  // Without a template the bar is still registered, empty, and can be filled by MM_INSERTITEM.
  if (pmt) buildMenu(hwnd, pmt, hwndFrame);
  return hwnd;
}

HWND createSystemMenu(QMenuBar* bar, HWND hwndFrame) {
  bar->setStyle(noAltStyle());
  const HWND hwnd = registerMenu(bar, hwndFrame, hwndFrame, FID_SYSMENU);
  struct SysItem {
    PCSZ pszText;
    USHORT id;
  };
  // The entry with a null text becomes the separator. The key names after the tab are display
  // text; they bind no key.
  static const SysItem kItems[] = {
      {"~Restore\tAlt+F5", SC_RESTORE}, {"~Move\tAlt+F7", SC_MOVE},       {"~Size\tAlt+F8", SC_SIZE},
      {"Mi~nimize\tAlt+F9", SC_MINIMIZE}, {"Ma~ximize\tAlt+F10", SC_MAXIMIZE}, {nullptr, 0},
      {"~Close\tAlt+F4", SC_CLOSE},
  };
  const HWND hwndPull = createPullDown(bar, hwnd, hwndFrame, kSysMenuItem);
  for (const SysItem& si : kItems) {
    // MIS_SYSCOMMAND is what makes chosen send these as WM_SYSCOMMAND to the frame instead of
    // WM_COMMAND to the client.
    const MENUITEM mi{MIT_END, static_cast<USHORT>(si.pszText ? MIS_TEXT | MIS_SYSCOMMAND : MIS_SEPARATOR), 0,
                      si.id, NULLHANDLE, 0};
    insertItem(hwndPull, mi, si.pszText);
  }
  const MENUITEM mi{MIT_END, MIS_SUBMENU | MIS_TEXT, 0, kSysMenuItem, hwndPull, 0};
  insertItem(hwnd, mi, nullptr);
  // Set after the insertion because insertItem would read the text as code page 850.
  gMenus[hwnd].items.front().action->setText(QString::fromUtf8("\u2261"));  // "≡", no code page 850 glyph
  return hwnd;
}

bool menuMnemonic(HWND hwndMenu, USHORT ch) {
  auto it = gMenus.find(hwndMenu);
  auto* bar = qobject_cast<QMenuBar*>(widgetOf(hwndMenu));
  if (it == gMenus.end() || bar == nullptr || ch == 0 || ch > 0xFF) return false;
  // Qt reports mnemonics in upper case: 'f' becomes 'F', giving Alt+F, which equals the mnemonic
  // of "&File". Only the bar's own items are compared, not those inside pull-downs.
  const QChar letter = QChar(char16_t(cp850::toUnicode(static_cast<unsigned char>(ch)))).toUpper();
  const QKeySequence alt(QKeyCombination(Qt::AltModifier, Qt::Key(letter.unicode())));
  for (Item& item : it->second.items) {
    if (QKeySequence::mnemonic(item.action->text()) != alt) continue;
    // the letter stays the menu's while its item is disabled: it neither acts nor reaches the client
    if (!item.action->isEnabled()) return true;
    auto* pull = qobject_cast<QMenu*>(widgetOf(item.hwndSubMenu));
    if (pull == nullptr) {
      // Runs chosen, and so the client's WM_COMMAND, before returning; the loop must not go on, as
      // the handler may have changed the items.
      item.action->trigger();
      return true;
    }
    bar->setActiveAction(item.action);
    // the pull-down opens on its first item that can be chosen, as the platform's does
    for (QAction* action : pull->actions())
      if (action->isEnabled() && !action->isSeparator()) {
        pull->setActiveAction(action);
        break;
      }
    return true;
  }
  return false;
}

// False for a null action and for pull-downs, which never get the property.
bool isMenuButton(const QAction* action) { return action && action->property(kButtonProperty).toBool(); }

// Reads the stored attributes down the path to the item, so an enabled item in a disabled
// pull-down counts as disabled, although its own bit is clear.
bool menuItemDisabled(HWND hwndMenu, USHORT id) {
  auto it = gMenus.find(hwndMenu);
  if (it == gMenus.end()) return false;
  for (const Item& item : it->second.items) {
    if (item.id == id) return item.afAttribute & MIA_DISABLED;
    // a disabled pull-down disables all it holds
    if (item.hwndSubMenu && findItem(item.hwndSubMenu, id, true))
      return (item.afAttribute & MIA_DISABLED) || menuItemDisabled(item.hwndSubMenu, id);
  }
  return false;
}

}  // namespace os::win
