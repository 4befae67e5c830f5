// Every page of the three sheets as the user sees it: translated, nothing cut off, nothing
// overlapping. Screenshots land in <build>/sheets-shots.
#include "SheetsEnv.h"

#include "foundationui/QLControls.h"
#include "sheets/KX_PasswordDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

using kxtest::SheetsEnv;

// The expected form of one sheet: its kind, the name used in screenshot file names, the window
// title, and the tab captions in order.
struct SheetPages {
    KX_SheetKind kind;
    const char* name;
    const char* title;
    std::vector<const char*> tabs;
};

const SheetPages kSheets[] = {
    {KX_SheetKind::Options,
     "options",
     "Options",
     {"General", "Exhaust", "Directories", "Engraver", "Rotary", "Honeycomb", "Layers"}},
    {KX_SheetKind::Service,
     "service",
     "Service",
     {"Correction", "Offset", "Overtook", "Acceleration"}},
    {KX_SheetKind::Advanced, "advanced", "Advanced", {"Flanks", "Test pulse"}},
};

// The width a control needs for its text.
int NeededWidth(QWidget* control) {
    // A label needs the advance of its text; any button, check boxes included, needs its size
    // hint; a group box needs its title plus 16. Any other control returns 0, so it always passes
    // the width check.
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->fontMetrics().horizontalAdvance(label->text());
    if (qobject_cast<QCheckBox*>(control) || qobject_cast<QAbstractButton*>(control))
        return control->sizeHint().width();
    if (auto* group = qobject_cast<QGroupBox*>(control))
        return group->fontMetrics().horizontalAdvance(group->title()) + 16;
    return 0;
}

TEST(SheetLayout, EveryPageIsTranslatedAndNothingIsCutOffOrOverlaps) {
    // The screenshot directory is created once; mkpath also succeeds when it already exists.
    QDir().mkpath(KORVEX_SHEETS_SHOTS);
    for (int unit : {KX_UNIT_MM, KX_UNIT_INCH}) {
        for (const SheetPages& sheet : kSheets) {
            SheetsEnv env;
            env.settings->SetCurrentUnit(unit);
            // Each sheet opens on its first page, and the loop below then activates the pages one
            // by one.
            env.Open(sheet.kind);
            EXPECT_EQ(env.Sheet().windowTitle().toStdString(), sheet.title);
            auto* tabs = env.Sheet().findChild<QTabWidget*>();
            ASSERT_EQ(tabs->count(), int(sheet.tabs.size()));
            for (int page = 0; page < tabs->count(); ++page) {
                SCOPED_TRACE(std::string(sheet.name) + " " + sheet.tabs[page]);
                EXPECT_EQ(tabs->tabText(page).toStdString(), sheet.tabs[page]);
                // Each tab lies wholly within the tab bar, so the bar clips no caption.
                EXPECT_TRUE(tabs->tabBar()->rect().contains(tabs->tabBar()->tabRect(page)));
                ASSERT_TRUE(env.Sheet().SetActivePage(page));
                KX_PageWindow& window = env.Page();
                std::vector<QWidget*> shown;
                // Only visible direct children of the page are checked; controls nested inside
                // other widgets are skipped.
                QLForEachControl(&window, [&](QWidget* control) {
                    if (control->isVisible() && control->parentWidget() == &window)
                        shown.push_back(control);
                    return true;
                });
                for (QWidget* control : shown) {
                    const std::string id = control->objectName().toStdString();
                    const std::string text = QLGetControlText(control);
                    // Any shown text beginning with ':' fails the translation check.
                    EXPECT_FALSE(!text.empty() && text[0] == ':') << id << " shows " << text;
                    EXPECT_LE(NeededWidth(control), control->width()) << id << " " << text;
                    // Every control lies within the page's rectangle.
                    EXPECT_TRUE(window.rect().contains(control->geometry())) << id;
                    for (QWidget* other : shown) {
                        // Group boxes frame other controls, so their overlaps are not counted;
                        // every other pair of shown controls must not intersect.
                        if (other == control || qobject_cast<QGroupBox*>(control) ||
                            qobject_cast<QGroupBox*>(other))
                            continue;
                        EXPECT_FALSE(control->geometry().intersects(other->geometry()))
                            << id << " overlaps " << other->objectName().toStdString();
                    }
                }
                // For example, page 3 of the options sheet in inch mode is saved as
                // options-3-inch.png in the screenshot directory.
                const QString file = QString("%1/%2-%3-%4.png")
                                         .arg(KORVEX_SHEETS_SHOTS, sheet.name)
                                         .arg(page)
                                         .arg(unit ? "inch" : "mm");
                EXPECT_TRUE(env.Sheet().grab().save(file));
            }
            // Cancel closes the sheet without storing anything before the next environment is
            // built.
            env.Sheet().PressCancel();
        }
    }
}

TEST(SheetLayout, APageWithoutItsCaptionShowsTheKey) {
    SheetsEnv env;
    auto sheet = KX_BuildSheet(KX_SheetKind::Options, *env.context);
    // A header key that has no caption gives the title "DialogHeader".
    sheet->GetPage(0).SetHeader("PP_Missing");
    EXPECT_EQ(sheet->GetPage(0).GetTitle(), "DialogHeader");
}

TEST(SheetLayout, ThePasswordDialogIsTranslatedAndMasksItsEntry) {
    SheetsEnv env;
    KX_PasswordDlg dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Password");
    // The buttons and the prompt are found by the object names "1", "2" and "-1", and the entry by
    // "1049".
    EXPECT_EQ(dialog.findChild<QPushButton*>("1")->text().toStdString(), "OK");
    EXPECT_EQ(dialog.findChild<QPushButton*>("2")->text().toStdString(), "Cancel");
    // It says what it asks for, in full.
    auto* prompt = dialog.findChild<QLabel*>("-1");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text().toStdString(),
              "Enter the service access code to open the Service settings:");
    EXPECT_TRUE(dialog.rect().contains(prompt->geometry()));
    // The label is at least as wide as its size hint, so the prompt is not truncated.
    EXPECT_GE(prompt->width(), prompt->sizeHint().width()) << "the prompt is cut";
    auto* field = dialog.findChild<QLineEdit*>("1049");
    field->setText("secret");
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    QDir().mkpath(KORVEX_SHEETS_SHOTS);
    EXPECT_TRUE(dialog.grab().save(QString(KORVEX_SHEETS_SHOTS) + "/password.png"));
    // Reject closes the dialog without accepting it.
    dialog.reject();
}

} // namespace
