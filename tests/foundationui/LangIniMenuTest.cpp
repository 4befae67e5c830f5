/*
 * Tests how the language texts retitle Qt menus. A menu or action text that starts with a colon is
 * a key in the [Menu] section of the current language's file. Actions are touched only when their
 * object name holds a command id. A registered menu keeps its first texts, so each later
 * SetLanguage translates again from those texts. An unregistered menu translates once from its
 * current texts. Nothing translates while the windows side is not installed.
 */
#include "foundation/Charset.h"
#include "foundation/QLLangIni.h"
#include "foundationui/QLLangIniMenus.h"
#include "foundationui/QLLangIniMultiDocTemplate.h"
#include "platform/CodePage.h"

#include "TempDir.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The doubled backslash leaves a backslash-t in the file, and the menus show it as a tab. After a
// tab, the first "+" becomes the _plus_ word, while the second "+" stays as it is.
const char kEnglish[] = "[INI_INTERN]\r\n"
                        "CHARSET=1\r\n"
                        "[Menu]\r\n"
                        "_plus_=Plus\r\n"
                        "File=&File\r\n"
                        "View=&View\r\n"
                        "Zoom=Zoom\r\n"
                        "New_=New plate\\tCtrl+N\r\n"
                        "ZoomIn_=Zoom in\\t+\\t+\r\n";

// German lacks "_plus_" and the zoom texts.
const char kGerman[] = "[Menu]\r\n"
                       "File=&Datei\r\n"
                       "New_=Neue Platte\\tStrg+N\r\n";

class LangIni : public ::testing::Test {
protected:
    void SetUp() override {
        CharsetInitTables();
        // This installs the windows side, which menu translation needs, as the last test shows.
        QLLangIniInstallWindows();
        kxtest::WriteFile(dir.file("english.ini"), kEnglish);
        kxtest::WriteFile(dir.file("german.ini"), kGerman);
        TheLangIni().SetLanguageDir(dir.path().string());
        TheLangIni().SetLanguage(QLLangIni::kEnglish);
    }
    void TearDown() override {
        TheLangIni().Close();
        // Puts the code page back to WINDOWS-1252 for the tests that follow.
        platform::SetCodePage("WINDOWS-1252");
    }

    // The id goes into the object name, which marks the action as a command. The noId action below
    // lacks it and is left alone.
    static QAction* Command(QMenu* menu, const char* text, int id) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::number(id));
        return action;
    }

    kxtest::TempDir dir;
};

TEST_F(LangIni, TranslatesRegisteredMenusAgainInEveryLanguage) {
    auto bar = std::make_unique<QMenuBar>();
    QMenu* file = bar->addMenu(":File");
    QAction* newPlate = Command(file, ":New_", 57600);
    file->addSeparator();
    QAction* plain = Command(file, "Plain text", 57601);
    QAction* noId = file->addAction(":New_");
    QMenu* view = bar->addMenu("View");
    QMenu* zoom = view->addMenu(":Zoom");
    QAction* zoomIn = Command(zoom, ":ZoomIn_", 32800);

    // Registering translates the menu at once.
    TheLangIni().RegisterMenu(128, bar.get());
    EXPECT_EQ(file->menuAction()->text(), "&File");
    EXPECT_EQ(newPlate->text(), "New plate\tCtrl+N");
    EXPECT_EQ(plain->text(), "Plain text");
    EXPECT_EQ(noId->text(), ":New_");
    EXPECT_EQ(view->menuAction()->text(), "&View");
    EXPECT_EQ(zoom->menuAction()->text(), "Zoom");
    // "Zoom in\t+\t+" turns its first "+" into "Plus", and the second one stays.
    EXPECT_EQ(zoomIn->text(), "Zoom in\tPlus\t+");

    // German lacks texts and the plus word: the keys show, since every language starts again
    // from the texts the menus were registered with.
    TheLangIni().SetLanguage(0);
    EXPECT_EQ(file->menuAction()->text(), "&Datei");
    EXPECT_EQ(newPlate->text(), "Neue Platte\tStrg+N");
    // "View" is translated even without a colon, but German has no View key, so the title stays as
    // registered.
    EXPECT_EQ(view->menuAction()->text(), "View");
    EXPECT_EQ(zoom->menuAction()->text(), ":Zoom");
    EXPECT_EQ(zoomIn->text(), ":ZoomIn_");

    TheLangIni().SetLanguage(1);
    EXPECT_EQ(newPlate->text(), "New plate\tCtrl+N");

    // A menu that went with its window is left alone.
    bar.reset();
    // Changing language must leave the destroyed menus untouched. The test passes if this returns.
    TheLangIni().SetLanguage(0);
}

// With no registration, the menu's current texts are the keys. The word passed in replaces the "+"
// after the tab.
TEST_F(LangIni, TranslatesAnUnregisteredMenuFromItsCurrentTexts) {
    QMenu menu;
    QAction* newPlate = Command(&menu, ":New_", 57600);
    QAction* zoomIn = Command(&menu, "Zoom\t+", 32800);
    std::string plus = "PLUS";
    TheLangIni().TranslateMenu(&menu, nullptr, &plus);
    EXPECT_EQ(newPlate->text(), "New plate\tCtrl+N");
    EXPECT_EQ(zoomIn->text(), "Zoom\tPLUS");
}

// A document template's shared menu follows the language like any registered menu.
TEST_F(LangIni, DocumentTemplateTranslatesItsSharedMenu) {
    QMenuBar bar;
    QMenu* file = bar.addMenu(":File");
    QAction* newPlate = Command(file, ":New_", 57600);
    // The template registers its shared menu under resource id 129 and translates it at once.
    QLLangIniMultiDocTemplate plates(129, &bar);
    EXPECT_EQ(plates.GetSharedMenu(), &bar);
    EXPECT_EQ(file->menuAction()->text(), "&File");
    TheLangIni().SetLanguage(0);
    EXPECT_EQ(newPlate->text(), "Neue Platte\tStrg+N");

    // A template made with no menu has none, but it keeps its resource id.
    QLLangIniMultiDocTemplate noMenu(130);
    EXPECT_EQ(noMenu.GetSharedMenu(), nullptr);
    EXPECT_EQ(noMenu.GetResourceId(), 130);
}

// Without the windows' side installed the texts translate no menu: a program without windows.
TEST_F(LangIni, WithoutWindowsMenusStayAsTheyAre) {
    QLLangIniWindows* windows = TheLangIni().GetWindows();
    ASSERT_NE(windows, nullptr);
    // With the windows side removed, the language change below leaves the menu as it is. Once the
    // side is back, TranslateMenu reads German, the current language.
    TheLangIni().InstallWindows(nullptr);
    QMenu menu;
    QAction* newPlate = Command(&menu, ":New_", 57600);
    TheLangIni().RegisterMenu(128, &menu);
    TheLangIni().SetLanguage(0);
    EXPECT_EQ(newPlate->text(), ":New_");
    TheLangIni().InstallWindows(windows);
    TheLangIni().TranslateMenu(&menu, nullptr, nullptr);
    EXPECT_EQ(newPlate->text(), "Neue Platte\tStrg+N");
}

} // namespace
