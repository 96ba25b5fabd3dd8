// What the dialog and message-box tests share: an owner window that records what reaches it, and
// running a modal dialog or box with an action that the test performs while it is open.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "os/win/pmwin.h"

struct Msg {
  HWND hwnd;
  ULONG msg;
  MPARAM mp1;
  MPARAM mp2;
};

// The messages that reached the owner window's procedure, oldest first.
extern std::vector<Msg> gOwnerLog;
// Called by the owner's procedure for each message after it is logged (nullptr: nothing more).
extern std::function<void(const Msg&)> gOwnerHook;

// A shown top-level widget registered as a window bound to the test thread's queue.
HWND ownerWindow();

// Runs action(the active modal widget) from the loop of the next modal dialog or box; if it is still
// the active one after a few seconds, rescue closes it, so that a fault fails the test instead of hanging it.
void whenModal(std::function<void(QWidget*)> action, std::function<void(QWidget*)> rescue);

// Shows the program's one form of message box, owned by hwndOwner; action runs while it is open.
USHORT showBox(HWND hwndOwner, PCSZ pszText, std::function<void(QWidget*)> action);
