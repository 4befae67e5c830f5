// Every dialog that saves a file asks before it replaces one of the name it saves under, also when
// the name was typed without the extension that the dialog adds. The same tests run with Qt's
// dialogs offscreen and on a real X server under a window manager with the GTK desktop's platform
// theme, where the keys go through the server to whichever dialog shows.
#include "jobs/CPlatteDoc.h"
#include "shell/KX_HistoryDlg.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_UserFolders.h"

#include "ManagerStarted.h"
#include "ModalAnswer.h"
#include "TempDir.h"
#include "WindowManager.h"
#include "XServerInput.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace kx_cmd;
using kxtest::ModalAnswers;

namespace {

constexpr const char* kOtherBytes = "another program's file";

// The manager started under the window manager, where one runs.
class SaveDialogs : public ManagerStarted {
public:
    struct Answer {
        const char* what;
        QMessageBox::StandardButton button;
    };
    static constexpr Answer kAnswers[] = {{"No keeps it", QMessageBox::No},
                                          {"Yes replaces it", QMessageBox::Yes}};

    // The frame's `command`: `before` leads to its save dialog, `typed` goes into it while
    // `existing` holds another program's bytes, the question whether to replace that file is
    // answered `answer` (No, then Escape leaves the dialog) and `after` takes what shows next.
    // Fails the test when the question was not asked.
    void SaveOver(int command, const std::vector<ModalAnswers::Step>& before,
                  const std::string& typed, const std::string& existing,
                  QMessageBox::StandardButton answer,
                  const std::vector<ModalAnswers::Step>& after) {
        kxtest::WriteFile(existing, kOtherBytes);
        std::vector<ModalAnswers::Step> steps = before;
        steps.push_back(kxtest::TypeFileNameAsUser(typed));
        steps.push_back(kxtest::PressButtonAsUser(
            std::filesystem::path(existing).filename().string() + " already exists", answer));
        if (answer == QMessageBox::No)
            steps.push_back(kxtest::EscapeAsUser<QFileDialog>());
        steps.insert(steps.end(), after.begin(), after.end());
        ModalAnswers answers(std::move(steps));
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(command));
        EXPECT_TRUE(answers.Done()) << answers.Answered() << " answers taken";
    }

    kxtest::WindowManager windowManager;
    kxtest::ScopedEnv tmpdir{"TMPDIR", dir.str()};
};

// Save As with "myplate" typed in the plate folder that holds myplate.plt: the dialog adds .plt
// and asks before it replaces that file.
TEST_F(SaveDialogs, PlateSaveAsOverAPlateFileOfTheTypedName) {
    const std::string folder = KX_UserFolders::PlateFolder();
    const std::string existing = folder + "myplate.plt";
    CPlatteDoc* doc = frame->GetActivePlatteDoc();
    for (const Answer& a : kAnswers) {
        SCOPED_TRACE(a.what);
        SaveOver(ID_FILE_SAVE_AS, {}, "myplate", existing, a.button, {});
        if (a.button == QMessageBox::No) {
            EXPECT_EQ(kxtest::ReadFile(existing), kOtherBytes);
            EXPECT_EQ(doc->GetPathName(), "");
        } else {
            EXPECT_EQ(doc->GetPathName(), existing);
            ASSERT_TRUE(doc->WritePlateCopy(dir.str() + "copy.plt"));
            EXPECT_EQ(kxtest::ReadFile(existing), kxtest::ReadFile(dir.str() + "copy.plt"))
                << "the file holds this plate";
        }
        EXPECT_EQ(kxtest::FileNamesIn(folder), std::vector<std::string>{"myplate.plt"});
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// The service snapshot saved under the name of an existing file: asked first; Yes goes on to the
// extra file's dialog (left with Escape) and saves the archive there.
TEST_F(SaveDialogs, ServiceSnapshotOverAFileOfTheTypedName) {
    const std::string folder = dir.str() + "out/";
    std::filesystem::create_directories(folder);
    const std::string existing = folder + "ServiceLog.QPX";
    // The extra file's dialog opens a file: it stays the desktop's own where the desktop has one,
    // which also shows that the GTK theme is in use where it was asked for.
    const char* theme = std::getenv("QT_QPA_PLATFORMTHEME");
    const bool desktopDialogs = theme != nullptr && std::string(theme) == "gtk3";
    for (const Answer& a : kAnswers) {
        SCOPED_TRACE(a.what);
        boxes.clear();
        const bool yes = a.button == QMessageBox::Yes;
        std::vector<ModalAnswers::Step> after;
        bool extraByDesktop = false;
        if (yes) {
            after.push_back(kxtest::EscapeAsUser<QFileDialog>());
            after[0].act = [&extraByDesktop, act = after[0].act](QWidget& dialog) {
                extraByDesktop = dialog.testAttribute(Qt::WA_DontShowOnScreen);
                act(dialog);
            };
        }
        SaveOver(ID_SERVICE_SNAPSHOT, {}, existing, existing, a.button, after);
        if (!yes) {
            EXPECT_EQ(kxtest::ReadFile(existing), kOtherBytes);
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        } else {
            EXPECT_EQ(kxtest::ReadFile(existing).rfind("PK\x03\x04", 0), 0u) << "a ZIP archive";
            EXPECT_EQ(boxes, std::vector<std::string>{"File successfully created : \n" + existing});
            EXPECT_EQ(extraByDesktop, desktopDialogs) << "the extra file's dialog";
        }
        EXPECT_EQ(kxtest::FileNamesIn(folder), std::vector<std::string>{"ServiceLog.QPX"});
    }
}

// History's export typed as "Export" where Export.txt lies: the dialog adds .txt and asks first.
TEST_F(SaveDialogs, HistoryExportOverAFileOfTheTypedName) {
    const std::string folder = dir.str() + "out/";
    std::filesystem::create_directories(folder);
    const std::string existing = folder + "Export.txt";
    const QString exportButton = QString::number(KX_HistoryDlg::kExportId);
    for (const Answer& a : kAnswers) {
        SCOPED_TRACE(a.what);
        SaveOver(ID_SHOW_HISTORY, {kxtest::ClickButtonAsUser<KX_HistoryDlg>(exportButton)},
                 folder + "Export", existing, a.button, {kxtest::EscapeAsUser<KX_HistoryDlg>()});
        if (a.button == QMessageBox::No)
            EXPECT_EQ(kxtest::ReadFile(existing), kOtherBytes);
        else
            EXPECT_EQ(kxtest::ReadFile(existing).rfind(" No.\t", 0), 0u)
                << "the job log's header line";
        EXPECT_EQ(kxtest::FileNamesIn(folder), std::vector<std::string>{"Export.txt"});
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

} // namespace
