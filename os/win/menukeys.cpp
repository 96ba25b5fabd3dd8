// The keyboard along a frame's menu bar and system menu, as the platform's: Left and Right go round
// the items that can be chosen, the system menu included, and never onto a button after a button
// separator (the platform does not move the cursor there); an item without a pull-down keeps the
// keyboard while it is highlighted: Enter chooses it, Esc or any other key or a click elsewhere
// leaves the menu. Alt+Space opens the system menu.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <vector>

#include "os/win/winint.h"
#include "os/win/winregistry.h"

namespace os::win {
namespace {

// The pull-down opens on its first item that can be chosen, as the platform's does.
void selectFirstItem(QMenu* pull) {
  for (QAction* action : pull->actions())
    if (action->isEnabled() && !action->isSeparator() && action->isVisible()) {
      pull->setActiveAction(action);
      return;
    }
}

class BarKeys : public QObject {
 public:
  BarKeys(QMenuBar* sysBar, QMenuBar* bar) : QObject(sysBar), sysBar_(sysBar), bar_(bar) {
    sysBar->installEventFilter(this);
    if (bar) bar->installEventFilter(this);
  }

  void highlight(QMenuBar* bar, QAction* action) {
    QMenuBar* other = bar == sysBar_ ? bar_.data() : sysBar_.data();
    if (other && other->activeAction()) clear(other);
    QWidget* focus = bar->window()->focusWidget();  // the frame's, active or not
    if (focus && focus != sysBar_ && focus != bar_) back_ = focus;
    if (action->menu()) {
      if (back_ && (focus == sysBar_ || focus == bar_)) back_->setFocus(Qt::MenuBarFocusReason);
      bar->setActiveAction(action);
      selectFirstItem(action->menu());
    } else {
      bar->setActiveAction(action);
      bar->setFocus(Qt::MenuBarFocusReason);  // the keyboard stays with the highlighted item
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* bar = qobject_cast<QMenuBar*>(watched);
    if (bar == nullptr || fPassing_) return false;
    if (event->type() == QEvent::FocusOut && bar->activeAction() && !bar->activeAction()->menu()) {
      clear(bar);
      return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    QAction* current = bar->activeAction();
    if (current == nullptr) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) && !(key->modifiers() & Qt::AltModifier)) {
      step(bar, current, key->key() == Qt::Key_Right ? 1 : -1);
      return true;
    }
    if (current->menu()) return false;  // the pull-down's own keys
    leave();
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)
      current->trigger();
    return true;
  }

 private:
  struct Stop {
    QMenuBar* bar;
    QAction* action;
  };

  // The items the cursor can stop at, from the system menu on.
  std::vector<Stop> ring() const {
    std::vector<Stop> stops;
    for (QMenuBar* bar : {sysBar_.data(), bar_.data()}) {
      if (bar == nullptr) continue;
      for (QAction* action : bar->actions())
        if (action->isVisible() && action->isEnabled() && !action->isSeparator() && !isMenuButton(action))
          stops.push_back({bar, action});
    }
    return stops;
  }

  void step(QMenuBar* bar, QAction* current, int delta) {
    const std::vector<Stop> stops = ring();
    const auto n = static_cast<int>(stops.size());
    int at = -1;
    for (int i = 0; i < n; ++i)
      if (stops[i].bar == bar && stops[i].action == current) at = i;
    if (n == 0 || (at >= 0 && n == 1)) return;
    const Stop& next = stops[((at < 0 ? 0 : at + delta) % n + n) % n];
    highlight(next.bar, next.action);
  }

  // Takes the highlight away the way the bar's own Esc does, so that the bar opens nothing on hover.
  void clear(QMenuBar* bar) {
    fPassing_ = true;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &esc);
    fPassing_ = false;
  }

  void leave() {
    for (QMenuBar* bar : {sysBar_.data(), bar_.data()})
      if (bar && bar->activeAction()) clear(bar);
    if (back_) back_->setFocus(Qt::MenuBarFocusReason);
  }

  QPointer<QMenuBar> sysBar_;
  QPointer<QMenuBar> bar_;
  QPointer<QWidget> back_;  // where the keyboard goes when the menu is left
  bool fPassing_ = false;   // a key of our own on its way to the bar
};

}  // namespace

void installMenuKeys(QMenuBar* sysBar, QMenuBar* bar) { new BarKeys(sysBar, bar); }

bool openSystemMenu(HWND hwndFrame) {
  auto* sysBar = qobject_cast<QMenuBar*>(widgetOf(WinWindowFromID(hwndFrame, FID_SYSMENU)));
  BarKeys* keys = nullptr;
  for (QObject* child : sysBar ? sysBar->children() : QObjectList())
    if (auto* k = dynamic_cast<BarKeys*>(child)) keys = k;
  if (keys == nullptr || sysBar->actions().isEmpty()) return false;
  keys->highlight(sysBar, sysBar->actions().front());
  return true;
}

}  // namespace os::win
