// Message boxes: a modal QMessageBox whose nested loop goes on draining the posted messages.
// Boxes are kept and shown again: a box made and destroyed for each message leaves memory behind
// in Qt (about 2 KB a box), and a line that keeps a box coming would grow the program without end.
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <vector>

#include "os/win/dlg.h"
#include "os/win/msgbox.h"
#include "os/win/pmwin.h"
#include "os/win/winint.h"
#include "os/win/winregistry.h"

namespace os::win {
namespace {

class Box : public QMessageBox {
 public:
  explicit Box(QWidget* parent) : QMessageBox(parent) {
    setStandardButtons(QMessageBox::Ok);
    setEscapeButton(QMessageBox::Ok);  // Esc answers the box as its one button does
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // the keys come to the button, which has the focus, before the box sees them
    button(QMessageBox::Ok)->installEventFilter(this);
  }

  HWND hwndFrame = NULLHANDLE;  // whose keys the box hands on: its accelerators, and typing to the client
  USHORT cmd = 0;               // the command of the key that answered it, 0 for none
  bool fShown = false;          // between show and its answer: not to be taken for another box

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && frameKey(static_cast<QKeyEvent*>(event))) return true;
    return QMessageBox::eventFilter(watched, event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (!frameKey(event)) QMessageBox::keyPressEvent(event);
  }

 private:
  // Over a frame, the box answers Enter and Esc (and a click) and hands every other key on. A frame's
  // key (F4, Close Port) answers the box as OK does, and its command follows: a box that a flood of
  // reports keeps bringing back must not lock the user out of the frame's commands. A key that types
  // (Ctrl+C above all) goes to the client as it would without the box, and the box stays: the user can
  // still stop the far end that floods the line. True when the key was taken.
  bool frameKey(QKeyEvent* event) {
    KeyWords kw;
    if (!hwndFrame || !keyWords(*event, false, &kw)) return false;
    USHORT cmdKey = 0;
    if (frameAcceleratorCommand(hwndFrame, kw, &cmdKey)) {
      if (!cmdKey) return false;  // its menu item is disabled: the key does nothing, as without the box
      cmd = cmdKey;
      button(QMessageBox::Ok)->click();
      return true;
    }
    // Alt with a key is the box's own (its button's mnemonic), as it is the menu bar's without the box
    if (kw.vkey == VK_NEWLINE || kw.vkey == VK_ENTER || kw.vkey == VK_ESC || (kw.fs & KC_ALT)) return false;
    const HWND hwndClient = WinWindowFromID(hwndFrame, FID_CLIENT);
    if (!clientClipboardKey(widgetOf(hwndClient), kw))
      WinSendMsg(hwndClient, WM_CHAR, MPFROM2SHORT(kw.fs, kw.repeatScan), MPFROM2SHORT(kw.ch, kw.vkey));
    return true;
  }
};

// window thread only: every box made so far whose window is still there
std::vector<QPointer<Box>> gBoxes;

// A box over parent that is not shown now; one is made when all of them are (boxes over boxes).
Box* freeBox(QWidget* parent) {
  std::erase_if(gBoxes, [](const QPointer<Box>& box) { return box.isNull(); });
  for (const QPointer<Box>& box : gBoxes)
    if (!box->fShown && box->parentWidget() == parent) return box;
  gBoxes.emplace_back(new Box(parent));
  return gBoxes.back();
}

// The frame of the window that owns the box: the window itself, or the frame its top level is.
HWND frameOf(QWidget* owner) {
  if (owner == nullptr) return NULLHANDLE;
  const HWND hwndTop = handleOf(owner->window());
  return WinWindowFromID(hwndTop, FID_CLIENT) ? hwndTop : NULLHANDLE;
}

}  // namespace

void answerBoxes(const char* pszFirstLine) {
  const QString first = os::dlg::fromPm(pszFirstLine);
  for (const QPointer<Box>& box : gBoxes) {
    if (box.isNull() || !box->fShown) continue;
    const QString text = box->text();
    if (text == first || text.startsWith(first + QLatin1Char('\n'))) box->button(QMessageBox::Ok)->click();
  }
}

}  // namespace os::win

using namespace os::win;

USHORT WinMessageBox(HWND, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, USHORT, ULONG flStyle) {
  // owned by the owner's window, which it blocks while it is shown; without one it blocks the application
  QWidget* owner = widgetOf(hwndOwner);
  QPointer<Box> box = freeBox(owner ? owner->window() : nullptr);
  box->setIcon((flStyle & MB_ICONEXCLAMATION) ? QMessageBox::Warning : QMessageBox::NoIcon);
  box->setWindowTitle(os::dlg::fromPm(pszCaption));
  box->setText(os::dlg::fromPm(pszText));
  box->hwndFrame = frameOf(owner);
  box->cmd = 0;
  box->fShown = true;
  os::dlg::execHoldingKeyboard(box);
  if (box.isNull()) return MBID_OK;  // its owner went while it was shown, and took it along
  box->fShown = false;
  // posted, so that the caller finishes with its answer before the command runs
  if (box->cmd)
    WinPostMsg(WinWindowFromID(box->hwndFrame, FID_CLIENT), WM_COMMAND, MPFROMSHORT(box->cmd),
               MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
  return MBID_OK;  // OK is the only button, and Esc means it too
}
