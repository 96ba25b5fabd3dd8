// Helpers of the shell's tests: a script of answers to the modal boxes and dialogs that the code under
// test opens (run from the nested loops they start), the program's window, the scratch directory.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "os/os2def.h"
#include "tests/support/scratchdir.h"

namespace shelltest {

// A fresh current directory for the life of the object (shared with the other tests).
using ScratchDir = support::ScratchDir;

// Each modal widget that opens is handed, in turn, to the next step, from the event loop.
// A modal widget with no step left is closed and counted as unexpected.
class ModalScript {
 public:
  using Step = std::function<void(QWidget*)>;
  ModalScript();
  ~ModalScript();
  ModalScript& then(Step step);
  // Answers a message box with OK, keeping its text.
  ModalScript& box();
  QStringList texts;      // the message boxes' texts, in order
  int cUnexpected = 0;    // modal widgets opened with no step left
  bool done() const { return next_ == steps_.size(); }

 private:
  void poll();
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::vector<QPointer<QWidget>> seen_;  // shown and not hidden since: answered already
  class QTimer* timer_;
  QObject* hideWatch_;
};

// The text a message box shows (all its labels, joined by new lines).
QString boxText(QWidget* w);
// Clicks the push button of w whose text is text (mnemonic marks ignored).
void clickButton(QWidget* w, const QString& text);
// Clicks the control with id idItem of the dialog w.
void clickItem(QWidget* w, ULONG idItem);
// The window handle of a dialog widget.
HWND handleOf(QWidget* w);

// Runs the event loop until pred holds (it is called until then, and not again) or ms ran out.
bool runUntil(const std::function<bool()>& pred, int ms = 3000);

// The program's frame and client as main makes them (the class registered once), bound to the screen;
// the frame, or NULLHANDLE when it could not be made. The options file is read at its creation.
HWND CreateTerminal(HWND* phwndClient);

}  // namespace shelltest
