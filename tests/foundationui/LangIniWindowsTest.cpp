/*
 * Tests how dialogs, plain windows and frames take their texts from the language files. A control
 * is a widget whose object name holds a numeric id. QLForEachControl walks the controls depth
 * first in creation order. CollectControlTexts saves their texts once, and TranslateWindow looks
 * each saved key up in a named section. A dialog translates itself when shown, and a missing key
 * leaves its text as it is. Frames split a command's translated string resource at the newline
 * into a status tip and a tooltip.
 */
#include "foundation/QLLangIni.h"
#include "foundationui/QLControls.h"
#include "foundationui/QLLangIniDialog.h"
#include "foundationui/QLLangIniFrame.h"
#include "platform/StringResource.h"

#include "TempDir.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The tip after "Prompt\n" is 80 characters, one more than the 79 the frame test expects in the
// tooltip.
const char kEnglish[] = "[Menu]\r\n"
                        "File=&File\r\n"
                        "New_=Creates a new plate\\nNew plate\r\n"
                        "Open_=Opens a plate\r\n"
                        "Long_=Prompt\\n" // a tip longer than a tooltip buffer
                        "0123456789012345678901234567890123456789012345678901234567890123456789"
                        "0123456789\r\n"
                        "[Dialog-Options]\r\n"
                        "DialogHeader=Options\r\n"
                        "Name=&Name:\r\n"
                        "Group=Laser\r\n"
                        "Check=&Rotary fixture\r\n"
                        "OK=OK\r\n"
                        "[PP_GENERAL]\r\n"
                        "DialogHeader=General\r\n"
                        "Name=Name\r\n"
                        "Check=Check\r\n";

const char kGerman[] = "[Menu]\r\n"
                       "New_=Erzeugt eine neue Platte\\nNeue Platte\r\n"
                       "[PP_GENERAL]\r\n"
                       "DialogHeader=Allgemein\r\n"
                       "Name=Name (de)\r\n"
                       "Check=Pruefen\r\n";

// Makes a widget with a text and a parent and gives it the id as its object name, which makes it a
// control.
template <class W> W* Control(QWidget* parent, const char* text, int id) {
    W* widget = new W(text, parent);
    widget->setObjectName(QString::number(id));
    return widget;
}

// A dialog with nested controls and a few widgets that are no controls.
class OptionsDialog : public QLLangIniDialog {
public:
    OptionsDialog() : QLLangIniDialog(140) {
        setWindowTitle(":Options");
        auto* layout = new QVBoxLayout(this);
        name = Control<QLabel>(this, ":Name", 1001);
        group = Control<QGroupBox>(this, ":Group", 1002);
        auto* inner = new QVBoxLayout(group);
        check = Control<QCheckBox>(group, ":Check", 1003);
        missing = Control<QCheckBox>(group, ":Missing", 1004);
        inner->addWidget(check);
        inner->addWidget(missing);
        plain = Control<QLabel>(this, "Plain", 1005);
        // The edit has no object name, so it is no control and is skipped by the walk.
        edit = new QLineEdit(":NoId", this);
        ok = Control<QPushButton>(this, ":OK", 1);
        for (QWidget* w :
             {static_cast<QWidget*>(name), static_cast<QWidget*>(group),
              static_cast<QWidget*>(plain), static_cast<QWidget*>(edit), static_cast<QWidget*>(ok)})
            layout->addWidget(w);
    }
    QLabel *name, *plain;
    QGroupBox* group;
    QCheckBox *check, *missing;
    QLineEdit* edit;
    QPushButton* ok;
};

class LangIniWindows : public ::testing::Test {
protected:
    void SetUp() override {
        kxtest::WriteFile(dir.file("english.ini"), kEnglish);
        kxtest::WriteFile(dir.file("german.ini"), kGerman);
        TheLangIni().SetLanguageDir(dir.str());
        TheLangIni().SetLanguage(QLLangIni::kEnglish);
    }
    void TearDown() override { TheLangIni().Close(); }

    kxtest::TempDir dir;
};

TEST_F(LangIniWindows, WalksControlsDepthFirstInCreationOrder) {
    OptionsDialog dialog;
    std::vector<int> ids;
    QLForEachControl(&dialog, [&](QWidget* control) {
        ids.push_back(QLControlId(control));
        return true;
    });
    // The group's children 1003 and 1004 come right after the group, before the later siblings
    // 1005 and 1.
    EXPECT_EQ(ids, (std::vector<int>{1001, 1002, 1003, 1004, 1005, 1}));

    auto texts = QLLangIniDialog::CollectControlTexts(&dialog);
    ASSERT_EQ(texts->GetSize(), 6u);
    // "Plain" does not start with a colon, so its slot is held empty. The list still has one slot
    // for each control.
    const char* expected[] = {":Name", ":Group", ":Check", ":Missing", nullptr, ":OK"};
    for (size_t i = 0; i < texts->GetSize(); ++i) {
        if (expected[i])
            EXPECT_EQ(texts->GetAt(i).value_or("(absent)"), expected[i]) << i;
        else
            EXPECT_FALSE(texts->GetAt(i).has_value()) << i;
    }
}

TEST_F(LangIniWindows, DialogTranslatesItselfWhenShown) {
    OptionsDialog dialog;
    EXPECT_EQ(dialog.name->text(), ":Name");
    // Showing the dialog translates its title and controls. ":Missing" has no key, and plain and
    // edit are no keyed controls, so all three keep their texts.
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Options");
    EXPECT_EQ(dialog.name->text(), "&Name:");
    EXPECT_EQ(dialog.group->title(), "Laser");
    EXPECT_EQ(dialog.check->text(), "&Rotary fixture");
    EXPECT_EQ(dialog.missing->text(), ":Missing");
    EXPECT_EQ(dialog.plain->text(), "Plain");
    EXPECT_EQ(dialog.edit->text(), ":NoId");
    EXPECT_EQ(dialog.ok->text(), "OK");
    if (const char* shots = std::getenv("KORVEX_SCREENSHOT_DIR"))
        dialog.grab().save(QString(shots) + "/options-dialog.png");
}

// A death test runs the block in its own process, so no language has been set there. The exit code
// carries the result.
TEST(LangIniWindowsDeathTest, DialogKeepsItsKeysWithoutALanguage) {
    // A fresh process, in which no language has been set.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool kept = false;
            {
                OptionsDialog dialog;
                dialog.show();
                kept = dialog.windowTitle() == ":Options" && dialog.name->text() == ":Name" &&
                       TheLangIni().GetLanguage() == QLLangIni::kNoLanguage;
            }
            std::exit(kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// TranslateWindow uses the saved texts and the given section, so it can run again after a language
// change. The page does not follow the language on its own.
TEST_F(LangIniWindows, BarsTranslateAgainFromTheirSavedTexts) {
    QWidget page;
    page.setWindowTitle(":General");
    QLabel* name = Control<QLabel>(&page, ":Name", 2001);
    QCheckBox* check = Control<QCheckBox>(&page, ":Check", 2002);
    auto texts = QLLangIniDialog::CollectControlTexts(&page);

    QLLangIniDialog::TranslateWindow(&page, "PP_GENERAL", *texts);
    EXPECT_EQ(page.windowTitle(), "General");
    EXPECT_EQ(name->text(), "Name");
    EXPECT_EQ(check->text(), "Check");

    TheLangIni().SetLanguage(0);
    EXPECT_EQ(name->text(), "Name") << "pages change only when asked";
    QLLangIniDialog::TranslateWindow(&page, "PP_GENERAL", *texts);
    EXPECT_EQ(page.windowTitle(), "Allgemein");
    EXPECT_EQ(name->text(), "Name (de)");
    EXPECT_EQ(check->text(), "Pruefen");

    // The walk ends where the list ends.
    QLLangIniTextList shorter;
    shorter.Add(std::string(":Check"));
    TheLangIni().SetLanguage(1);
    QLLangIniDialog::TranslateWindow(&page, "PP_GENERAL", shorter);
    // The one-entry list is applied to the first control, so name gets the English "Check". The
    // walk then stops, and check keeps "Pruefen".
    EXPECT_EQ(name->text(), "Check");
    EXPECT_EQ(check->text(), "Pruefen");
}

TEST_F(LangIniWindows, FrameGivesCommandsPromptsAndTooltips) {
    // The string resources hold the keys for these command ids.
    platform::SetStringResource(57600, ":New_");
    platform::SetStringResource(57601, ":Open_");
    platform::SetStringResource(57602, ":Long_");
    QLLangIniMDIFrameWnd frame;
    QMenu* file = frame.menuBar()->addMenu(":File");
    QAction* newPlate = file->addAction(":New_");
    newPlate->setObjectName("57600");
    QAction* open = file->addAction(":Open_");
    open->setObjectName("57601");
    QToolBar* bar = frame.addToolBar("bar");
    QAction* longTip = bar->addAction("x");
    longTip->setObjectName("57602");
    QAction* noResource = bar->addAction("y");
    noResource->setObjectName("57699");
    noResource->setStatusTip("kept");
    frame.setStatusBar(new QStatusBar);
    // LoadFrame(128) translates the menu bar and gives the commands their tips.
    frame.LoadFrame(128);

    EXPECT_EQ(file->menuAction()->text(), "&File");
    // The text before "\n" becomes the status tip, and the text after it becomes the tooltip.
    EXPECT_EQ(newPlate->statusTip(), "Creates a new plate");
    EXPECT_EQ(newPlate->toolTip(), "New plate");
    EXPECT_EQ(open->statusTip(), "Opens a plate");
    EXPECT_EQ(longTip->statusTip(), "Prompt");
    // The 80-character tip is cut to 79.
    EXPECT_EQ(longTip->toolTip().size(), 79);
    // An id without a string resource keeps the status tip it had.
    EXPECT_EQ(noResource->statusTip(), "kept");

    TheLangIni().SetLanguage(0);
    EXPECT_EQ(newPlate->statusTip(), "Erzeugt eine neue Platte");
    EXPECT_EQ(newPlate->toolTip(), "Neue Platte");
    EXPECT_EQ(open->statusTip(), ":Open_") << "a missing text shows its key";
}

// With no status bar, and for an MDI child, only tooltips are set, and status tips stay empty.
TEST_F(LangIniWindows, FramesWithoutStatusBarAndChildrenGiveOnlyTooltips) {
    platform::SetStringResource(57600, ":New_");
    QLLangIniMDIFrameWnd frame;
    QAction* newPlate = frame.addToolBar("bar")->addAction("x");
    newPlate->setObjectName("57600");
    frame.LoadFrame(128);
    EXPECT_EQ(newPlate->statusTip(), "");
    EXPECT_EQ(newPlate->toolTip(), "New plate");

    QLLangIniMDIChildWnd child;
    QAction* childAction = new QAction("x", &child);
    childAction->setObjectName("57600");
    child.TranslateCommandTexts();
    EXPECT_EQ(childAction->statusTip(), "");
    EXPECT_EQ(childAction->toolTip(), "New plate");
}

} // namespace
