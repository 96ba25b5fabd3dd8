// The program's four dialog templates laid out on Qt: every control shows its whole text in the room
// the template gives it, and no control reaches past the dialog's edge.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <string>

#include "os/win/dlg.h"
#include "os/win/winregistry.h"
#include "resources/resid.h"
#include "tests/dlg/dlgtest.h"

namespace {

struct FitCase {
  const char* name;
  USHORT idDlg;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

// What a control needs to show its text, by Qt's own measure; an empty size for one without text.
QSize needed(const QWidget* control) {
  const QFontMetrics fm(control->font());
  if (const auto* push = qobject_cast<const QPushButton*>(control)) {
    // Qt's push buttons ask for 80 pels whatever their text: measure the text and the button's margins
    QStyleOptionButton option;
    option.initFrom(push);
    const int margin = push->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, push);
    return fm.size(Qt::TextShowMnemonic, push->text()) + QSize(margin, 0);
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return button->sizeHint();
  if (const auto* label = qobject_cast<const QLabel*>(control))
    return label->pixmap().isNull() ? QSize(fm.horizontalAdvance(label->text()), fm.height()) : label->pixmap().size();
  return QSize();
}

class FitTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitTest, EveryTextFitsItsControl) {
  whenModal(
      [](QWidget* dialog) {
        int cChecked = 0;
        for (QWidget* control : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
          if (os::win::handleOf(control) == NULLHANDLE) continue;
          const QSize need = needed(control);
          const QRect room = control->geometry();
          SCOPED_TRACE(os::dlg::controlText(control).toStdString());
          EXPECT_LE(need.width(), room.width());
          EXPECT_LE(need.height(), room.height());
          EXPECT_TRUE(dialog->rect().contains(room));
          ++cChecked;
        }
        EXPECT_GT(cChecked, 1);
        WinDismissDlg(os::win::handleOf(dialog), DID_OK);
      },
      [](QWidget* dialog) { dialog->close(); });
  EXPECT_EQ(WinDlgBox(HWND_DESKTOP, ownerWindow(), AboutDlgProc, 0, GetParam().idDlg, nullptr), ULONG(DID_OK));
}

INSTANTIATE_TEST_SUITE_P(Templates, FitTest,
                         testing::Values(FitCase{"About", IDD_ABOUT}, FitCase{"Settings", IDD_SETTINGS},
                                         FitCase{"Help", IDD_HELP}, FitCase{"SettingsHelp", IDD_SETHELP}),
                         [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

}  // namespace
