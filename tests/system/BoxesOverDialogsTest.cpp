// The boxes of the dialogs, as the operator meets them on a desktop: a real X server with openbox
// (its stock configuration in the second run of these tests). Each box stands above the window
// it speaks for in the window manager's stacking order, even over a dialog that keeps itself on
// top, holds the keyboard (Return typed through the X server answers it), shows its whole title
// in the window manager's title bar, and comes once.

#include "BridgeProcess.h"
#include "ManagerOnDesktop.h"

#include "foundation/QLLangIni.h"
#include "jobsui/KX_RulerBar.h"
#include "jobsui/KX_RulerFrame.h"
#include "matrelay/MR_SocketFolder.h"
#include "platform/MessageBox.h"
#include "shell/CMainFrame.h"
#include "shell/KX_GraverFrame.h"
#include "shellcore/KX_CommandIds.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

using namespace kx_cmd;

namespace {

using Window = kxtest::X11Desktop::Window;

using kxday::kDesktopMs;
// What the window manager takes at most to stack and focus a window it has mapped.
constexpr int kSettleMs = 10000;

// The ids of the dialogs and their controls that the rows work in.
constexpr const char* kMaterialDialog = "221";
constexpr int kMaterialThickness = 1189;
constexpr int kMaterialDelete = 1147;
constexpr const char* kSizeDialog = "239";
constexpr int kSizeWidth = 1219;
constexpr const char* kMarkerDialog = "184";
constexpr int kMarkerX = 1114;
constexpr int kMarkerOk = 1;

// What the desktop showed of one box.
struct ShownBox {
    bool shown = false;
    std::string text;
    std::string title;
    bool keyboard = false; // the window manager's active window
    bool above = false;    // above the window it speaks for
    bool answered = false; // Return typed through the X server closed it
    QImage bar;            // its title bar as drawn
    int frameWidth = 0;
    std::string stacking;
};

class BoxesOverDialogs : public kxday::ManagerOnDesktop {
public:
    // Every box is drawn, as the operator sees it.
    void BeforeTheStart() override { platform::SetMessageBoxHandler({}); }

    // The title bar of a box of that title wide enough for any title: what a whole title looks
    // like under this window manager.
    QImage WholeTitle(const std::string& title) {
        auto known = wholeTitles.find(title);
        if (known != wholeTitles.end())
            return known->second;
        QMessageBox reference(QMessageBox::Warning, QString::fromStdString(title),
                              QString(100, QChar('m')));
        reference.show();
        const QImage bar = DrawnTitleBar(Window(reference.winId()), kDesktopMs);
        wholeTitles[title] = bar;
        return bar;
    }

    // The step that takes the box and reads the desktop while it waits: is it above `under`
    // (the window it speaks for; the frame when null) and active; then Return typed through
    // the X server must answer it.
    kxtest::ModalAnswers::Step TheBox(ShownBox& seen, QWidget* const* under) {
        return kxtest::Take<QMessageBox>([this, &seen, under](QMessageBox& box) {
            seen.shown = true;
            seen.text = box.text().toStdString();
            seen.title = box.windowTitle().toStdString();
            const Window window = Window(box.winId());
            const Window below = *under != nullptr ? Window((*under)->winId()) : FrameWindow();
            seen.keyboard = QTest::qWaitFor([&] { return desk.Active() == window; }, kSettleMs);
            seen.above = QTest::qWaitFor([&] { return desk.IsAbove(window, below); }, kSettleMs);
            seen.stacking = desk.Describe();
            if (seen.keyboard) {
                seen.bar = DrawnTitleBar(window, kSettleMs);
                seen.frameWidth = desk.Frame(window).width();
            }
            seen.answered = kxtest::X11Desktop::Key("Return") &&
                            QTest::qWaitFor([&] { return !box.isVisible(); }, kSettleMs);
            if (!seen.answered)
                kxtest::CloseWindow(box);
        });
    }

    // Checks what the desktop showed of a box.
    void Expect(const ShownBox& seen, const std::string& text) {
        ASSERT_TRUE(seen.shown) << "no box";
        EXPECT_EQ(seen.text.rfind(text, 0), 0u) << seen.text;
        EXPECT_TRUE(seen.above) << "the box is not above its window, " << seen.stacking;
        EXPECT_TRUE(seen.keyboard) << "the box has not the focus, " << seen.stacking;
        EXPECT_TRUE(seen.answered) << "Return typed did not answer the box";
        ASSERT_FALSE(seen.bar.isNull()) << "no title bar drawn";
        const QImage whole = WholeTitle(seen.title);
        ASSERT_FALSE(whole.isNull()) << "no title bar of a wide box";
        EXPECT_TRUE(kxtest::X11Desktop::ShowsTitleOf(seen.bar, whole))
            << "the title \"" << seen.title << "\" is cut in a frame " << seen.frameWidth
            << " pixels wide";
        if (!kxtest::X11Desktop::ShowsTitleOf(seen.bar, whole))
            seen.bar.save(QString::fromStdString(std::string(KORVEX_BIN_DIR) +
                                                 "/../screenshots/box-title-cut-" +
                                                 std::to_string(seen.frameWidth) + ".png"));
    }

    std::map<std::string, QImage> wholeTitles;
};

// A dialog of the object name `id`: `act` works in it.
kxtest::ModalAnswers::Step InDialog(const char* id, QWidget*& dialog,
                                    std::function<void(QWidget&)> act) {
    return {std::string("dialog ") + id,
            [id](QWidget& window) { return window.objectName() == QLatin1String(id); },
            [&dialog, act = std::move(act)](QWidget& window) {
                dialog = &window;
                // Keys and the focus reach its fields once the window manager has made it the
                // active window.
                EXPECT_TRUE(QTest::qWaitForWindowActive(&window, kDesktopMs));
                act(window);
            }};
}

// Puts the focus into a field, as a click does: true once the field has it, its window active
// (a field of a window that is not active never hears that it loses the focus).
bool Focus(QLineEdit& edit) {
    edit.setFocus(Qt::MouseFocusReason);
    return QTest::qWaitFor([&] { return edit.hasFocus(); }, kDesktopMs);
}

// `text` typed over a number field of the dialog, then Tab to leave it.
std::function<void(QWidget&)> TypeAndLeave(int field, const char* text) {
    return [field, text](QWidget& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>(QString::number(field));
        ASSERT_NE(edit, nullptr) << field;
        ASSERT_TRUE(Focus(*edit)) << field;
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    };
}

// `text` typed over a number field of the dialog, then its OK button clicked.
std::function<void(QWidget&)> TypeAndClick(int field, const char* text, int button) {
    return [field, text, button](QWidget& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>(QString::number(field));
        ASSERT_NE(edit, nullptr) << field;
        ASSERT_TRUE(Focus(*edit)) << field;
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(button)), Qt::LeftButton);
    };
}

std::function<void(QWidget&)> Click(int button) {
    return [button](QWidget& dialog) {
        auto* push = dialog.findChild<QPushButton*>(QString::number(button));
        ASSERT_NE(push, nullptr) << button;
        QTest::mouseClick(push, Qt::LeftButton);
    };
}

// The dialogs that refuse what the operator did with a box: each box once, above its dialog
// (the Materials and Size-templates dialogs keep themselves on top), holding the keyboard, its
// whole title shown; the dialog stays open until it is cancelled.
TEST_F(BoxesOverDialogs, EveryDialogsBoxStandsAboveItHoldsTheKeyboardAndShowsItsTitle) {
    const struct {
        const char* what;
        int command;
        const char* dialog;
        std::function<void(QWidget&)> act;
        std::string text;
    } rows[] = {
        {"Materials, letters in the thickness", ID_MATERIAL_SETUP, kMaterialDialog,
         TypeAndLeave(kMaterialThickness, "2a5"), "Please enter a number"},
        {"Materials, the last material deleted", ID_MATERIAL_SETUP, kMaterialDialog,
         Click(kMaterialDelete),
         TheLangIni().GetText("ERRORS", "E_CANNOT_DELETE_LAST_MATERIAL", true)},
        {"Size templates, letters in the width", ID_SIZE_TEMPLATES, kSizeDialog,
         TypeAndLeave(kSizeWidth, "2a5"), "Please enter a number"},
        {"Marker position, letters", ID_ADD_MARKER, kMarkerDialog,
         TypeAndClick(kMarkerX, "2a5", kMarkerOk), "Please enter a number"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QWidget* dialog = nullptr;
        ShownBox seen;
        {
            // A second box would wait in vain for its step and fail the row.
            kxtest::ModalAnswers answers(
                {InDialog(row.dialog, dialog, row.act), TheBox(seen, &dialog),
                 InDialog(row.dialog, dialog, [](QWidget& d) { kxtest::CloseWindow(d); })},
                kDesktopMs);
            frame->UpdateCommandUI();
            ASSERT_TRUE(frame->RunCommand(row.command));
            EXPECT_TRUE(answers.Done()) << "answered " << answers.Answered() << " of 3";
        }
        Expect(seen, row.text);
    }
}

// Boxes over the main window: the plate's refusal of a snap line where one lies, and the texts
// of the engraver's checks (a plate start, a head move) and of a plate's unknown material in the
// styles those show them: the same.
TEST_F(BoxesOverDialogs, BoxesOverTheFrameStandAboveItAndShowTheirTitles) {
    KX_RulerBar& ruler = frame->GetActiveGraverFrame()->GetRulerFrame().GetTopRuler();
    QWidget* none = nullptr;
    const struct {
        const char* what;
        std::function<void()> raise;
        std::string text;
    } rows[] = {
        {"a snap line dropped onto another",
         [&] {
             ruler.DropSnapLine(QPoint(120, 60));
             ruler.DropSnapLine(QPoint(120, 60));
         },
         TheLangIni().GetText("WARNINGS", "W_SNAPLINECOLLISSION", true)},
        {"the exhaust not ready",
         [] {
             platform::MessageBox(TheLangIni().GetText("WARNINGS", "W_EXHAUST_NOT_READY", true), "",
                                  platform::MB_OKCANCEL | platform::MB_ICONEXCLAMATION);
         },
         TheLangIni().GetText("WARNINGS", "W_EXHAUST_NOT_READY", true)},
        {"the engraver not ready",
         [] {
             platform::MessageBox(TheLangIni().GetText("ERRORS", "E_CONNECTION_NOT_READY", true),
                                  "", platform::MB_OK);
         },
         TheLangIni().GetText("ERRORS", "E_CONNECTION_NOT_READY", true)},
        {"the material of the job not defined",
         [] {
             platform::MessageBox(
                 TheLangIni().GetText("ERRORS", "E_JOBLOADER_MATERIAL_NOTDEFINED", true), "",
                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
         },
         TheLangIni().GetText("ERRORS", "E_JOBLOADER_MATERIAL_NOTDEFINED", true)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ShownBox seen;
        {
            kxtest::ModalAnswers answers({TheBox(seen, &none)}, kDesktopMs);
            row.raise();
            EXPECT_TRUE(answers.Done());
        }
        Expect(seen, row.text);
    }
}

// The bridge's own Materials dialog, opened for the print driver (a window of this process,
// foreign to the bridge): letters typed into its thickness through the X server bring one box
// above the dialog, which Return answers; the dialog then closes with Escape.
TEST_F(BoxesOverDialogs, TheBridgesMaterialsDialogShowsItsBoxAboveIt) {
    std::filesystem::create_directories(dir.file("runtime"));
    std::filesystem::permissions(dir.file("runtime"), std::filesystem::perms::owner_all);
    kxtest::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.str() + "runtime");
    std::filesystem::create_symlink(std::string(KORVEX_BIN_DIR) + "/libkvmatdlg.so",
                                    dir.file("prog/libkvmatdlg.so"));
    // A whole title of the bridge's boxes, drawn before its dialog, which keeps itself on top,
    // can cover it.
    const QImage whole = WholeTitle("matrelay");
    QWidget driver;
    driver.setWindowTitle("Print driver");
    driver.resize(400, 300);
    driver.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&driver, kDesktopMs));

    kxtest::BridgeProcess bridge;
    const std::string socket = MR_SocketFolder().SocketPath();
    ASSERT_TRUE(bridge.Start(socket));
    QProcess request;
    request.start(QString::fromStdString(std::string(KORVEX_BIN_DIR) + "/matrelayctl"),
                  {"-w", QString::number(driver.winId()), "material-dialog"});
    ASSERT_TRUE(request.waitForStarted(kDesktopMs));

    std::vector<Window> windows;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (windows = desk.WindowsOf(bridge.ProcessId())).size() == 1; }, kDesktopMs))
        << "the bridge showed no dialog, " << desk.Describe();
    const Window dialog = windows.front();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.Active() == dialog; }, kDesktopMs))
        << desk.Describe();

    // Into the thickness field (7, 39, 46 x 12 dialog units; a dialog unit is 1.5 pixels
    // across and 1.625 down), over its text, then Tab.
    const QRect client = desk.Geometry(dialog);
    ASSERT_TRUE(kxtest::X11Desktop::Click(client.topLeft() + QPoint(45, 73)));
    ASSERT_TRUE(kxtest::X11Desktop::Key("ctrl+a"));
    for (const char* key : {"2", "a", "5", "Tab"})
        ASSERT_TRUE(kxtest::X11Desktop::Key(key));

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (windows = desk.WindowsOf(bridge.ProcessId())).size() >= 2; }, kDesktopMs))
        << "no box, " << desk.Describe();
    const Window box = windows.front() != dialog ? windows.front() : windows.back();
    EXPECT_TRUE(QTest::qWaitFor([&] { return desk.Active() == box; }, kSettleMs))
        << "the box has not the focus, " << desk.Describe();
    EXPECT_TRUE(QTest::qWaitFor([&] { return desk.IsAbove(box, dialog); }, kSettleMs))
        << "the box is not above the dialog, " << desk.Describe();
    const QImage bar = DrawnTitleBar(box, kSettleMs);
    const int frameWidth = desk.Frame(box).width();
    ASSERT_TRUE(kxtest::X11Desktop::Key("Return"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return desk.WindowsOf(bridge.ProcessId()) == std::vector<Window>{dialog}; },
        kSettleMs))
        << "Return did not answer the box, or a second box came, " << desk.Describe();
    // The box is titled with the bridge's name.
    ASSERT_FALSE(bar.isNull());
    EXPECT_TRUE(kxtest::X11Desktop::ShowsTitleOf(bar, whole))
        << "the title is cut in a frame " << frameWidth << " pixels wide";

    // Escape leaves the dialog; the driver gets its answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.Active() == dialog; }, kSettleMs))
        << desk.Describe();
    ASSERT_TRUE(kxtest::X11Desktop::Key("Escape"));
    ASSERT_TRUE(request.waitForFinished(kDesktopMs)) << "the driver got no answer";
    EXPECT_EQ(bridge.Close(socket), 0);
}

} // namespace
