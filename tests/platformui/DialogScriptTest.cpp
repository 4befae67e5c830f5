#include "platformui/DialogScript.h"

#include "platform/MessageBox.h"
#include "platformui/QtMessageBox.h"

#include "TempDir.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

namespace {

using namespace platform;

// A script installed for one test; its watcher goes with it.
class DialogScript : public ::testing::Test {
public:
    void Install(const std::string& answers) {
        kxtest::WriteFile(script, answers);
        watcher.reset(platformui::InstallDialogScript(QString::fromStdString(script)));
    }
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::istringstream in(kxtest::ReadFile(script + ".log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    static std::string AppName() { return QCoreApplication::applicationName().toStdString(); }
    static QString Open(const QString& folder) {
        return QFileDialog::getOpenFileName(nullptr, "Pick", folder, "Settings (*.INI)");
    }

    kxtest::TempDir dir;
    const std::string script = dir.str() + "answers.txt";
    std::unique_ptr<QObject> watcher;
};

// A box without a caption of its own shows, and is logged with, the application's name.
TEST_F(DialogScript, BoxesAreAnsweredInTurnAndLoggedWithTheirTexts) {
    Install("# the day's boxes\nbox Yes\n\nbox no\nbox OK\n");
    EXPECT_EQ(platformui::ShowQtMessageBox("Save?", "Plate", MB_YESNO), IDYES);
    EXPECT_EQ(platformui::ShowQtMessageBox("Two\nlines\twith a tab \\", "", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(platformui::ShowQtMessageBox("Done", "", MB_OK), IDOK);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"box\tPlate\tSave?\tYes",
                                        "box\t" + AppName() + "\tTwo\\nlines\\twith a tab \\\\\tno",
                                        "box\t" + AppName() + "\tDone\tOK"}));
}

// A box the script cannot answer closes as Escape does, so nobody waits on it.
TEST_F(DialogScript, ABoxWithoutItsAnswerIsClosed) {
    struct Case {
        const char* script;
        unsigned style;
        int answer;
    };
    const Case cases[] = {
        {"", MB_OKCANCEL, IDCANCEL},                  // no answers left
        {"box Retry\n", MB_YESNOCANCEL, IDCANCEL},    // a button the box lacks
        {"file /tmp/x\n", MB_OKCANCEL, IDCANCEL},     // the answer of a file dialog
        {"cancel\n", MB_YESNO | MB_DEFBUTTON2, IDNO}, // closed; no Cancel: the default
        {"dance\n", MB_OK, IDOK},                     // a line nobody understands
    };
    for (const Case& c : cases) {
        Install(c.script);
        EXPECT_EQ(platformui::ShowQtMessageBox("Sure?", "", c.style), c.answer) << c.script;
        EXPECT_EQ(Log(), std::vector<std::string>{"box\t" + AppName() + "\tSure?\t(closed)"})
            << c.script;
    }
}

TEST_F(DialogScript, FileDialogsTakeAnExistingFileOrAreClosed) {
    const std::string folder = dir.str() + "prog";
    std::filesystem::create_directories(folder);
    const std::string there = folder + "/KORVEX.INI";
    kxtest::WriteFile(there, "[Status]\n");
    const std::string missing = folder + "/MISSING.INI";
    const std::string fresh = folder + "/day.plt";
    Install("file " + there + "\nfile " + missing + "\nbox OK\ncancel\nfile " + fresh + "\n");
    const QString start = QString::fromStdString(folder);
    EXPECT_EQ(Open(start).toStdString(), there);
    EXPECT_EQ(Open(start), "") << "a file that must exist and does not";
    EXPECT_EQ(Open(start), "") << "a box's answer";
    EXPECT_EQ(Open(start), "") << "cancelled";
    // A save dialog takes a new name.
    EXPECT_EQ(QFileDialog::getSaveFileName(nullptr, "Save", start, "Plates (*.plt)").toStdString(),
              fresh);
    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "file\tPick\t" + folder + "\tSettings (*.INI)\t" + there);
    for (size_t i : {1, 2, 3})
        EXPECT_EQ(log[i], "file\tPick\t" + folder + "\tSettings (*.INI)\t(closed)") << i;
    EXPECT_EQ(log[4], "file\tSave\t" + folder + "\tPlates (*.plt)\t" + fresh);
}

// Once the window system has activated a file dialog, its name field has the focus, and a name
// chosen for the dialog must still reach that field: the dialog takes what the field says.
TEST_F(DialogScript, AFileDialogWhoseNameFieldHasTheFocusTakesThePath) {
    const std::string folder = dir.str() + "plates";
    std::filesystem::create_directories(folder);
    const std::string chosen = folder + "/sign.plt";
    Install("file " + chosen + "\n");
    // Activates every file dialog as it shows, before the script's answer comes.
    struct Activate : QObject {
        QLineEdit* focused = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* dialog = qobject_cast<QFileDialog*>(watched);
            if (dialog && event->type() == QEvent::Show) {
                QApplication::setActiveWindow(dialog);
                focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                if (focused != nullptr && !dialog->isAncestorOf(focused))
                    focused = nullptr;
            }
            return false;
        }
    } activate;
    qApp->installEventFilter(&activate);
    const QString saved = QFileDialog::getSaveFileName(
        nullptr, "Save", QString::fromStdString(folder), "Plates (*.plt)");
    qApp->removeEventFilter(&activate);
    ASSERT_NE(activate.focused, nullptr) << "the name field never had the focus";
    EXPECT_EQ(saved.toStdString(), chosen);
}

TEST_F(DialogScript, MainWindowsAreLoggedAndAnUnreadableScriptAnswersNothing) {
    watcher.reset(platformui::InstallDialogScript(QString::fromStdString(dir.str() + "none.txt")));
    EXPECT_EQ(platformui::ShowQtMessageBox("Sure?", "", MB_OKCANCEL), IDCANCEL);
    QMainWindow window;
    window.setWindowTitle("KORVEX - [Plate1]");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::istringstream in(kxtest::ReadFile(dir.str() + "none.txt.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"box\t" + AppName() + "\tSure?\t(closed)",
                                               "window\tKORVEX - [Plate1]"}));
}

} // namespace
