// What the operator sees at the first start on a screen 1280 pixels wide: every toolbar whole,
// none hidden behind an extension button, none over another. The start is the one of the built
// program (the same application object and frame), its dialogs answered by the same script.

#include "platformui/DialogScript.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shellcore/KX_CommandIds.h"

#include "ManagerArgs.h"
#include "TempDir.h"
#include "WorkingDayFixture.h"

#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace kx_cmd;

TEST(FirstStartLayout, EveryToolbarLiesWholeInsideA1280PixelFrame) {
    const kxtest::WindowManager windowManager;
    kxtest::TempDir dir;
    // The program's Windows, program and data folders are fresh, empty folders, so the start finds
    // no stored settings and no stored bar layout.
    for (const char* sub : {"win", "prog", "data"})
        std::filesystem::create_directories(dir.file(sub));
    // The language file and the installation settings are copied into the program folder, where
    // the scripted file dialog picks KORVEX.INI.
    for (const char* file : {"english.ini", "KORVEX.INI"})
        std::filesystem::copy_file(std::string(KORVEX_BIN_DIR) + "/" + file,
                                   dir.file(std::string("prog/") + file));
    kxtest::ScopedEnv windir("KORVEX_WINDIR", dir.str() + "win");
    kxtest::ScopedEnv progdir("KORVEX_PROGDIR", dir.str() + "prog");
    kxtest::ScopedEnv data("XDG_DATA_HOME", dir.str() + "data");
    const std::string script = dir.str() + "answers.txt";
    // The script answers the first box with OK, then the file dialog with the shipped settings
    // file to import.
    kxtest::WriteFile(script, "box OK\nfile " + dir.str() + "prog/KORVEX.INI\n");

    auto app = kxtest::MakeManagerApp<CManagerApp>();
    std::unique_ptr<QObject> answers(
        platformui::InstallDialogScript(QString::fromStdString(script)));
    ASSERT_TRUE(app->InitInstance());
    // The script's log must show the missing-settings box; otherwise the start was not a first
    // start.
    ASSERT_NE(kxtest::ReadFile(script + ".log").find(CManagerApp::kMissingSettings),
              std::string::npos)
        << "a first start";
    CMainFrame& frame = *app->GetMainFrame();
    ASSERT_TRUE(kxday::WorkingDayBase::ShowFrame(frame));
    // Command states are updated and pending events run so the bars settle in their final layout
    // before they are measured.
    frame.UpdateCommandUI();
    QCoreApplication::processEvents();

    // The bars measured so far: each new bar is checked against every earlier one, so six bars
    // make fifteen overlap checks.
    std::vector<std::pair<int, QRect>> bars;
    for (int id : {BAR_MAIN, BAR_PARAMETER, BAR_JOB_POSITION, BAR_ZOOM, BAR_ENGRAVER_CONTROL,
                   BAR_LASER_POSITION}) {
        QToolBar* bar = frame.GetToolBar(id);
        ASSERT_NE(bar, nullptr) << id;
        EXPECT_TRUE(bar->isVisible()) << id;
        // The bar's rectangle in frame coordinates: its top-left corner mapped into the frame,
        // with its own size.
        const QRect place(bar->mapTo(&frame, QPoint(0, 0)), bar->size());
        EXPECT_TRUE(frame.rect().contains(place))
            << id << " lies at " << place.x() << "," << place.y() << " " << place.width() << "x"
            << place.height();
        // A visible extension button means some of the bar's actions did not fit.
        for (QWidget* extension : bar->findChildren<QWidget*>("qt_toolbar_ext_button"))
            EXPECT_FALSE(extension->isVisible()) << id << " hides buttons behind its extension";
        // Every action and hosted control shows inside the bar.
        for (QWidget* child : bar->findChildren<QWidget*>()) {
            // Only direct children are checked, because a child's geometry is relative to its own
            // parent.
            if (child->isVisible() && child->parentWidget() == bar)
                EXPECT_TRUE(bar->rect().contains(child->geometry()))
                    << id << ": " << child->metaObject()->className();
        }
        for (const auto& [other, otherPlace] : bars)
            EXPECT_FALSE(place.intersects(otherPlace)) << id << " over " << other;
        bars.emplace_back(id, place);
    }

    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Shots are kept per platform, for example QT_QPA_PLATFORM=offscreen gives
    // screenshots/firststart-offscreen/; unset or empty gives "default".
    const std::string shots = std::string(KORVEX_BIN_DIR) + "/../screenshots/firststart-" +
                              (platform && *platform ? platform : "default") + "/";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(frame.grab().save(QString::fromStdString(shots + "frame-1280.png")));
    frame.close();
    app->ExitInstance();
}

} // namespace
