// Modal dialogs built from templates: layout in dialog units, radio groups, keys, the dialog's run
// and its end (WinDlgBox, WinDismissDlg), and the default dialog processing.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>

#include <cstdlib>
#include <utility>
#include <vector>

#include "os/win/dlg.h"
#include "os/win/pmwin.h"
#include "os/win/winregistry.h"

namespace os::dlg {
namespace {

// The platform's dialogs turn Esc and closing into the command DID_CANCEL.
void sendCancel(HWND hwndDlg) {
  WinSendMsg(hwndDlg, WM_COMMAND, MPFROM2SHORT(DID_CANCEL, 0), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
}

class DlgBox : public QDialog {
 public:
  explicit DlgBox(QWidget* owner) : QDialog(owner) {}

  void build(const DLGTEMPLATE& dt, HWND hwndDlg);
  void focusFirstTabStop() const;
  // The first dismissal decides the result; later ones change nothing.
  void dismiss(ULONG usResult);
  bool dismissed() const { return fDismissed_; }
  ULONG dismissResult() const { return usResult_; }

 protected:
  // Esc and the window manager's close ask the procedure, as the platform's dialogs do.
  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QRect itemRect(const DLGTITEM& item, QSize sizeOwn) const;
  void centreLabels();

  HWND hwnd_ = NULLHANDLE;
  int cxChar_ = 1;
  int cyChar_ = 1;
  int cyDialog_ = 0;  // pixels, for turning the template's lower-left origin into Qt's upper-left one
  QWidget* pFirstTabStop_ = nullptr;
  bool fDismissed_ = false;
  ULONG usResult_ = 0;
};

// One horizontal dialog unit is a quarter of the average character width, one vertical unit an eighth
// of the character height. Edges are converted rather than sizes, so neighbouring controls meet exactly.
QRect DlgBox::itemRect(const DLGTITEM& item, QSize sizeOwn) const {
  const int left = item.x * cxChar_ / 4;
  const int bottom = cyDialog_ - item.y * cyChar_ / 8;
  // a size of 0 by 0 asks for the control's own size (an icon's)
  if (item.cx == 0 && item.cy == 0) return QRect(QPoint(left, bottom - sizeOwn.height()), sizeOwn);
  const int right = (item.x + item.cx) * cxChar_ / 4;
  const int top = cyDialog_ - (item.y + item.cy) * cyChar_ / 8;
  return QRect(left, top, right - left, bottom - top);
}

void DlgBox::build(const DLGTEMPLATE& dt, HWND hwndDlg) {
  hwnd_ = hwndDlg;
  setFont(dialogFont());  // the controls take it from the dialog
  const QFontMetrics metrics(font());
  cxChar_ = metrics.averageCharWidth();
  cyChar_ = metrics.height();
  const DLGTITEM& frame = dt.aItems[0];
  cyDialog_ = frame.cy * cyChar_ / 8;
  setFixedSize(frame.cx * cxChar_ / 4, cyDialog_);
  // a dialog border without frame controls has no title bar; the window manager's stays, empty
  setWindowTitle(fromPm(frame.pszText));

  QButtonGroup* group = nullptr;  // the radio group being filled; WS_GROUP on any control ends it
  std::vector<std::pair<SHORT, QRadioButton*>> columns;  // the radio buttons so far, by template x
  for (USHORT i = 1; i < dt.cItems; ++i) {
    const DLGTITEM& item = dt.aItems[i];
    PFNWP pfn = nullptr;
    QWidget* control = createControl(item, this, &pfn);
    control->setGeometry(itemRect(item, control->sizeHint()));
    control->setVisible((item.flStyle & WS_VISIBLE) != 0);
    // registered in template order, so that a shared id finds the first control that has it
    win::registerWindow(control, pfn, hwndDlg, hwndDlg, item.id);
    if (item.flStyle & WS_GROUP) group = nullptr;
    if (auto* radio = qobject_cast<QRadioButton*>(control)) {
      if (group == nullptr) {
        group = new QButtonGroup(this);
        group->setExclusive(false);
      }
      group->addButton(radio);
      radio->installEventFilter(this);
      // a button one unit off one of another group's is meant for its column: one x for both
      for (const auto& [x, other] : columns)
        if (other->group() != group && std::abs(x - item.x) <= 1) {
          QRect r = radio->geometry();
          r.setLeft(other->x());
          radio->setGeometry(r);
          break;
        }
      columns.emplace_back(item.x, radio);
    }
    if (pFirstTabStop_ == nullptr && (item.flStyle & WS_TABSTOP)) pFirstTabStop_ = control;
  }
  centreLabels();
}

// A label is centred vertically on the control it names, the nearest that starts to its right on its
// row: the templates set a label's box on its control's bottom edge, and a box shorter than the
// control put the label's text below the control's.
void DlgBox::centreLabels() {
  const QList<QWidget*> controls = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* widget : controls) {
    auto* label = qobject_cast<QLabel*>(widget);
    if (label == nullptr || !label->pixmap().isNull()) continue;
    const QRect box = label->geometry();
    const QWidget* named = nullptr;
    for (const QWidget* control : controls) {
      const QRect r = control->geometry();
      if (qobject_cast<const QLabel*>(control) || r.left() <= box.left() || r.top() > box.bottom() || r.bottom() < box.top())
        continue;
      if (named == nullptr || r.left() < named->geometry().left()) named = control;
    }
    if (named) label->move(box.left(), named->geometry().top() + (named->height() - box.height()) / 2);
  }
}

void DlgBox::focusFirstTabStop() const {
  if (pFirstTabStop_) pFirstTabStop_->setFocus(Qt::OtherFocusReason);
}

void DlgBox::dismiss(ULONG usResult) {
  if (!fDismissed_) {
    fDismissed_ = true;
    usResult_ = usResult;
  }
  done(int(usResult_));
}

void DlgBox::reject() { sendCancel(hwnd_); }

// F1 is the platform's help key in every dialog, whichever control has the focus.
void DlgBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_F1 || event->modifiers() != Qt::NoModifier) return QDialog::keyPressEvent(event);
  WinSendMsg(hwnd_, WM_HELP, MPFROMSHORT(0), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
}

// The arrow keys move within a radio group and select the button they reach, as the platform's do.
bool DlgBox::eventFilter(QObject* watched, QEvent* event) {
  auto* radio = qobject_cast<QRadioButton*>(watched);
  if (radio == nullptr || radio->group() == nullptr || event->type() != QEvent::KeyPress)
    return QDialog::eventFilter(watched, event);
  int step = 0;
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: step = -1; break;
    case Qt::Key_Right:
    case Qt::Key_Down: step = 1; break;
    default: return QDialog::eventFilter(watched, event);
  }
  const QList<QAbstractButton*> buttons = radio->group()->buttons();
  const qsizetype n = buttons.size();
  QAbstractButton* next = buttons[(buttons.indexOf(radio) + step + n) % n];
  next->setFocus(Qt::TabFocusReason);
  next->click();
  return true;
}

DlgBox* dlgBoxOf(HWND hwnd) { return dynamic_cast<DlgBox*>(win::widgetOf(hwnd)); }

}  // namespace

int execHoldingKeyboard(QDialog* dialog) {
  QPointer<QWidget> below = dialog->parentWidget() ? dialog->parentWidget() : QApplication::activeWindow();
  // once the loop runs the dialog is shown; a window not yet mapped takes the keyboard when it is
  QTimer::singleShot(0, dialog, [dialog] { dialog->activateWindow(); });
  const int rc = dialog->exec();  // the dialog may be gone now: its owner can take it along
  if (below && below->isVisible()) below->activateWindow();
  return rc;
}

}  // namespace os::dlg

using namespace os::dlg;

ULONG WinDlgBox(HWND hwndParent, HWND hwndOwner, PFNWP pfnDlgProc, HMODULE, ULONG idDlg, PVOID pCreateParams) {
  const auto* pdt = static_cast<const DLGTEMPLATE*>(os::findResource(RT_DIALOG, USHORT(idDlg)));
  if (pdt == nullptr || pdt->cItems == 0) return DID_ERROR;
  // owned by the owner's window, which it blocks while it runs; without one it blocks the application
  QWidget* owner = os::win::widgetOf(hwndOwner);
  QPointer<DlgBox> dialog = new DlgBox(owner ? owner->window() : nullptr);
  dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  const HWND hwndDlg = os::win::registerWindow(dialog, pfnDlgProc, hwndParent, hwndOwner, pdt->aItems[0].id);
  dialog->build(*pdt, hwndDlg);
  // TRUE means the procedure placed the focus itself
  if (!LONGFROMMR(WinSendMsg(hwndDlg, WM_INITDLG, MPFROMHWND(NULLHANDLE), MPFROMP(pCreateParams))))
    dialog->focusFirstTabStop();
  // a procedure may dismiss the dialog before it is ever shown
  if (!dialog->dismissed()) execHoldingKeyboard(dialog);
  if (dialog.isNull()) return DID_ERROR;  // its owner went first, and took it along
  const ULONG usResult = dialog->dismissResult();
  WinDestroyWindow(hwndDlg);  // WM_DESTROY to the procedure; the controls go with the dialog
  return usResult;
}

BOOL WinDismissDlg(HWND hwndDlg, ULONG usResult) {
  DlgBox* dialog = dlgBoxOf(hwndDlg);
  if (dialog == nullptr) return FALSE;
  dialog->dismiss(usResult);
  return TRUE;
}

MRESULT WinDefDlgProc(HWND hwndDlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG:
      return MRFROMSHORT(FALSE);  // the dialog gives the focus to its first tab stop
    case WM_COMMAND:
      WinDismissDlg(hwndDlg, SHORT1FROMMP(mp1));
      return MRFROMSHORT(0);
    case WM_CLOSE:
      // a dialog closes as if cancelled, and never ends the program's loop
      sendCancel(hwndDlg);
      return MRFROMSHORT(0);
    default:
      return WinDefWindowProc(hwndDlg, msg, mp1, mp2);
  }
}
