// Inside the window layer: what the dialog files (dialog box, its controls, icons) share.
// Owned by the dialog code (os/win/dlg*); the frame may take its icon from pointerImage.
// Window thread only.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>

#include "os/win/pmres.h"

class QDialog;
class QImage;
class QWidget;

namespace os::dlg {

// Texts of the program are code page 850 bytes.
QString fromPm(PCSZ psz);
QByteArray toPm(const QString& text);

// The font of every dialog, whose average character width and height make its dialog units.
QFont dialogFont();

// A 32 x 32 pointer as an image; inverted pels are drawn black.
QImage pointerImage(const POINTERTEMPLATE& pointer);

// Runs a modal dialog or message box. With no window manager nobody moves the keyboard for us: the
// dialog takes it once shown and hands it back to the window it was opened over when it closes.
int execHoldingKeyboard(QDialog* dialog);

// Makes the widget of one template control as a child of the dialog, and tells its class's procedure.
// Notifications go to the control's owner window once the control is registered.
QWidget* createControl(const DLGTITEM& item, QWidget* dialog, PFNWP* ppfn);

// The text a control shows, as the program sees it ("~" for a mnemonic).
QString controlText(const QWidget* control);
void setControlText(QWidget* control, const QString& text);

}  // namespace os::dlg
