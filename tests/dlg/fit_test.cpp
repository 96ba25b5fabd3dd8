// The program's four dialog templates laid out on Qt: every control shows its whole text in the room
// the template gives it, and no control reaches past the dialog's edge.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <cstdlib>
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

// The centre of the text a control shows, in the dialog: a label's and an entry field's text is
// centred in the control, a button's in the room its indicator leaves.
int textCentreY(const QWidget* control) {
  QRect text = control->rect();
  if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
    QStyleOptionButton option;
    option.initFrom(button);
    const bool fRadio = qobject_cast<const QRadioButton*>(button) != nullptr;
    text = button->style()->subElementRect(fRadio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                                            &option, button);
  }
  return control->mapToParent(text.center()).y();
}

// Each label of the Settings dialog stands centred on the control it names (±1 pel), and radio buttons
// of one column, in different groups, share one x.
TEST(DialogLayout, LabelsCentredOnTheirControlsAndColumnsShareOneX) {
  whenModal(
      [](QWidget* dialog) {
        const QList<QWidget*> controls = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        const auto named = [&](const QString& label) -> const QWidget* {
          for (const QWidget* c : controls)
            if (os::dlg::controlText(c) == label) return c;
          return nullptr;
        };
        static const struct {
          const char* label;
          const char* control;
        } aRow[] = {{"Port:", nullptr}, {"Baud:", nullptr}, {"Handshaking:", "HW"},
                    {"Parity:", "N"},   {"Data Bits:", "5"}, {"Stop Bits:", "1"}};
        for (const auto& row : aRow) {
          const QWidget* label = named(QString::fromLatin1(row.label));
          ASSERT_NE(label, nullptr) << row.label;
          // the entry fields have no text of their own here: the nearest control right of the label
          const QWidget* control = row.control ? named(QString::fromLatin1(row.control)) : nullptr;
          for (const QWidget* c : controls)
            if (!row.control && qobject_cast<const QLineEdit*>(c) && std::abs(c->y() - label->y()) < label->height() &&
                (control == nullptr || c->x() < control->x()))
              control = c;
          ASSERT_NE(control, nullptr) << row.label;
          EXPECT_LE(std::abs(textCentreY(label) - textCentreY(control)), 1) << row.label;
        }
        static const char* const aColumn[][2] = {{"5", "1"}, {"8", "2"}, {"E", "1.5"}};
        for (const auto& column : aColumn) {
          const QWidget* upper = named(QString::fromLatin1(column[0]));
          const QWidget* lower = named(QString::fromLatin1(column[1]));
          ASSERT_TRUE(upper && lower) << column[0];
          EXPECT_EQ(upper->x(), lower->x()) << column[0] << " over " << column[1];
        }
        WinDismissDlg(os::win::handleOf(dialog), DID_OK);
      },
      [](QWidget* dialog) { dialog->close(); });
  WinDlgBox(HWND_DESKTOP, ownerWindow(), AboutDlgProc, 0, IDD_SETTINGS, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Templates, FitTest,
                         testing::Values(FitCase{"About", IDD_ABOUT}, FitCase{"Settings", IDD_SETTINGS},
                                         FitCase{"Help", IDD_HELP}, FitCase{"SettingsHelp", IDD_SETHELP}),
                         [](const testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

}  // namespace
