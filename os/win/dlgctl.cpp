// The controls of dialogs (buttons, statics, entry fields): their widgets, their window procedures,
// their notifications to the owner, and the dialog-item calls that read and write them.
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "os/vio/cp850.h"
#include "os/win/dlg.h"
#include "os/win/pmwin.h"
#include "os/win/winregistry.h"

namespace os::dlg {
namespace {

// An entry field takes this many characters until EM_SETTEXTLIMIT says otherwise, as the platform's.
constexpr int kDefaultTextLimit = 32;

// The platform's check and radio indicators sit close to their text; Qt's default gap would take a
// one-letter button's room.
class DialogButtonStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_RadioButtonLabelSpacing || metric == PM_CheckBoxLabelSpacing) return 3;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

QStyle* dialogButtonStyle() {
  static DialogButtonStyle* style = [] {
    auto* s = new DialogButtonStyle;
    s->setParent(qApp);  // goes with the application
    return s;
  }();
  return style;
}

// "~" marks a mnemonic in the program's texts, "&" in Qt's; a literal "&" is doubled for Qt.
QString mnemonicToQt(const QString& text) {
  QString out;
  for (QChar ch : text) {
    if (ch == u'&') out += u"&&";
    else out += ch == u'~' ? QChar(u'&') : ch;
  }
  return out;
}

QString mnemonicFromQt(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u'&') out += text[i];
    else if (i + 1 < text.size() && text[i + 1] == u'&') out += text[++i];
    else out += u'~';
  }
  return out;
}

// Notifications go to the owner, found at the time of the click: the control is registered after it is made.
void notifyOwner(QWidget* control, ULONG msg, MPARAM mp2) {
  const HWND hwnd = win::handleOf(control);
  const HWND hwndOwner = WinQueryWindow(hwnd, QW_OWNER, FALSE);
  const USHORT usNotify = msg == WM_CONTROL ? BN_CLICKED : 0;
  WinSendMsg(hwndOwner, msg, MPFROM2SHORT(win::idOf(hwnd), usNotify), mp2);
}

MRESULT ButtonWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto* button = qobject_cast<QAbstractButton*>(win::widgetOf(hwnd));
  switch (msg) {
    case BM_SETCHECK: {
      // only the button itself: unlike a click, it leaves the rest of a radio group alone
      const bool fWas = button->isChecked();
      button->setChecked(SHORT1FROMMP(mp1) != 0);
      return MRFROMSHORT(fWas);
    }
    case BM_QUERYCHECK:
      return MRFROMSHORT(button->isChecked());
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

MRESULT EntryFieldWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg != EM_SETTEXTLIMIT) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  qobject_cast<QLineEdit*>(win::widgetOf(hwnd))->setMaxLength(SHORT1FROMMP(mp1));
  return MRFROMSHORT(TRUE);
}

QWidget* createButton(const DLGTITEM& item, QWidget* dialog) {
  const QString text = mnemonicToQt(fromPm(item.pszText));
  switch (item.flStyle & 0x000F) {
    case BS_AUTOCHECKBOX: {
      auto* box = new QCheckBox(text, dialog);
      box->setStyle(dialogButtonStyle());
      QObject::connect(box, &QCheckBox::clicked, [box] { notifyOwner(box, WM_CONTROL, MPFROMHWND(win::handleOf(box))); });
      return box;
    }
    case BS_AUTORADIOBUTTON: {
      auto* radio = new QRadioButton(text, dialog);
      radio->setStyle(dialogButtonStyle());
      // the dialog puts the radio into its group's QButtonGroup, which is not exclusive: a click unchecks
      // the others here, so that BM_SETCHECK can still set and clear single buttons as the platform's does
      radio->setAutoExclusive(false);
      QObject::connect(radio, &QRadioButton::clicked, [radio] {
        const QList<QAbstractButton*> group = radio->group() ? radio->group()->buttons() : QList<QAbstractButton*>{radio};
        for (QAbstractButton* button : group) button->setChecked(button == radio);
        notifyOwner(radio, WM_CONTROL, MPFROMHWND(win::handleOf(radio)));
      });
      return radio;
    }
    default: {
      auto* push = new QPushButton(text, dialog);
      push->setDefault((item.flStyle & BS_DEFAULT) != 0);
      const ULONG msg = (item.flStyle & BS_HELP) ? WM_HELP : WM_COMMAND;
      QObject::connect(push, &QPushButton::clicked,
                       [push, msg] { notifyOwner(push, msg, MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE)); });
      return push;
    }
  }
}

QWidget* createStatic(const DLGTITEM& item, QWidget* dialog) {
  auto* label = new QLabel(dialog);
  if ((item.flStyle & 0x000F) == SS_ICON) {
    const auto* pointer = static_cast<const POINTERTEMPLATE*>(findResource(RT_POINTER, USHORT(std::atoi(item.pszText))));
    if (pointer) label->setPixmap(QPixmap::fromImage(pointerImage(*pointer)));
    return label;
  }
  // statics show "~" as it is: the platform makes a mnemonic of it only with DT_MNEMONIC
  label->setTextFormat(Qt::PlainText);
  label->setText(fromPm(item.pszText));
  Qt::Alignment align = Qt::AlignLeft;
  if (item.flStyle & DT_CENTER) align = Qt::AlignHCenter;
  if (item.flStyle & DT_RIGHT) align = Qt::AlignRight;
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

QWidget* createEntryField(const DLGTITEM& item, QWidget* dialog) {
  // ES_AUTOSCROLL is what a line edit does anyway: the text scrolls with the cursor
  auto* edit = new QLineEdit(dialog);
  edit->setMaxLength(kDefaultTextLimit);
  edit->setText(fromPm(item.pszText));
  return edit;
}

}  // namespace

QFont dialogFont() {
  static const QFont font = [] {
    // the templates give a one-letter radio button 20 units: the font, and with it the unit, grows
    // until Qt's indicator, which is wider than the platform's, leaves room there for the widest letter
    QFont f = QApplication::font();
    QRadioButton probe(QStringLiteral("M"));
    probe.setStyle(dialogButtonStyle());
    const int pxApp = QFontInfo(f).pixelSize();
    for (int px = pxApp; px < 2 * pxApp; ++px) {  // bounded: a style's indicator could outgrow any letter
      f.setPixelSize(px);
      probe.setFont(f);
      if (probe.sizeHint().width() <= 20 * QFontMetrics(f).averageCharWidth() / 4) break;
    }
    return f;
  }();
  return font;
}

// Control bytes stay themselves: in a dialog they are no glyphs, unlike on the character-cell screen.
QString fromPm(PCSZ psz) {
  QString text;
  for (; psz && *psz; ++psz) {
    const auto ch = static_cast<unsigned char>(*psz);
    const char32_t cp = ch < 0x20 ? char32_t(ch) : cp850::toUnicode(ch);
    text += QString::fromUcs4(&cp, 1);
  }
  return text;
}

QByteArray toPm(const QString& text) {
  QByteArray bytes;
  for (char32_t cp : text.toUcs4()) {
    const unsigned char ch = cp < 0x20 ? static_cast<unsigned char>(cp) : cp850::fromUnicode(cp);
    bytes += ch != 0 ? char(ch) : '?';  // what code page 850 lacks
  }
  return bytes;
}

QWidget* createControl(const DLGTITEM& item, QWidget* dialog, PFNWP* ppfn) {
  QWidget* control = nullptr;
  switch (item.wndClass) {
    case WC_BUTTON:
      control = createButton(item, dialog);
      *ppfn = ButtonWndProc;
      break;
    case WC_ENTRYFIELD:
      control = createEntryField(item, dialog);
      *ppfn = EntryFieldWndProc;
      break;
    default:
      control = createStatic(item, dialog);
      *ppfn = WinDefWindowProc;
      return control;  // a static never takes the focus
  }
  control->setFocusPolicy((item.flStyle & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
  control->setEnabled((item.flStyle & WS_DISABLED) == 0);
  return control;
}

QString controlText(const QWidget* control) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return mnemonicFromQt(button->text());
  return QString();
}

void setControlText(QWidget* control, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(text);
  else if (auto* label = qobject_cast<QLabel*>(control)) label->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setText(mnemonicToQt(text));
}

}  // namespace os::dlg

using namespace os::dlg;

BOOL WinSetDlgItemText(HWND hwndDlg, ULONG idItem, PCSZ pszText) {
  QWidget* control = os::win::widgetOf(WinWindowFromID(hwndDlg, idItem));
  if (control == nullptr) return FALSE;
  setControlText(control, fromPm(pszText));
  return TRUE;
}

ULONG WinQueryDlgItemText(HWND hwndDlg, ULONG idItem, LONG lMaxText, PSZ pszText) {
  if (lMaxText <= 0 || pszText == nullptr) return 0;
  const QWidget* control = os::win::widgetOf(WinWindowFromID(hwndDlg, idItem));
  const QByteArray bytes = control ? toPm(controlText(control)) : QByteArray();
  // room for the terminator: a buffer of 5 holds at most 4 characters
  const ULONG cch = ULONG(std::min<qsizetype>(bytes.size(), lMaxText - 1));
  std::memcpy(pszText, bytes.constData(), cch);
  pszText[cch] = '\0';
  return cch;
}

BOOL WinSetDlgItemShort(HWND hwndDlg, ULONG idItem, USHORT usValue, BOOL fSigned) {
  const QString text = fSigned ? QString::number(SHORT(usValue)) : QString::number(usValue);
  return WinSetDlgItemText(hwndDlg, idItem, toPm(text).constData());
}

BOOL WinQueryDlgItemShort(HWND hwndDlg, ULONG idItem, PSHORT pResult, BOOL fSigned) {
  const QWidget* control = os::win::widgetOf(WinWindowFromID(hwndDlg, idItem));
  if (control == nullptr) return FALSE;
  const QString text = controlText(control).trimmed();
  bool fOk = false;
  const int value = text.toInt(&fOk, 10);
  const int lowest = fSigned ? -32768 : 0;
  const int highest = fSigned ? 32767 : 65535;
  if (!fOk || value < lowest || value > highest) return FALSE;
  *pResult = SHORT(USHORT(value));  // an unsigned value above 32767 keeps its bits
  return TRUE;
}

MRESULT WinSendDlgItemMsg(HWND hwndDlg, ULONG idItem, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinSendMsg(WinWindowFromID(hwndDlg, idItem), msg, mp1, mp2);
}
