// The manager and the print driver's bridge on a desktop: a real X server with a window manager
// (openbox, which the fixture starts), the manager's frame maximised as at every start, the
// operator's clicks and keys going through the X server. What shows where is the window manager's
// to decide; the tests read its stacking order and its active window.

#include "BridgeProcess.h"
#include "ManagerOnDesktop.h"

#include "jobsui/CPlatteView.h"
#include "jobsui/KX_PlatteSetupDlg.h"
#include "matrelay/MR_SocketFolder.h"
#include "platform/MessageBox.h"
#include "shell/CMainFrame.h"
#include "shell/KX_GraverFrame.h"
#include "shellcore/KX_CommandIds.h"

#include <QDockWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

using namespace kx_cmd;

namespace {

using Window = kxtest::X11Desktop::Window;

using kxday::kDesktopMs;
// Pixels between two clicks on the plate: more than a double click allows.
constexpr int kClickStep = 40;

class Desktop : public kxday::ManagerOnDesktop {
public:
    void SetUp() override {
        ManagerOnDesktop::SetUp();
        if (!HasFatalFailure()) {
            ASSERT_TRUE(frame->isMaximized());
        }
    }

    CPlatteView& View() const { return frame->GetActiveGraverFrame()->GetView(); }

    // Where the operator clicks on the plate view: about its middle, where no other window of
    // the manager lies, a little further right each time, so that two clicks make no double
    // click.
    QPoint PlatePoint() const {
        return View().viewport()->rect().center() + QPoint(kClickStep * clicks, 0);
    }
    // True once the click has reached the plate view.
    bool ClickOnPlate() {
        const QPoint at = PlatePoint();
        ++clicks;
        return kxtest::X11Desktop::ClickOn(*View().viewport(), at);
    }

    int clicks = 0;
};

// The floating job queue lies above the maximised frame after the start, after a click on the
// plate (which raises the frame) and after a dialog over the frame has closed.
TEST_F(Desktop, TheFloatingQueueStaysAboveTheMaximisedFrame) {
    QDockWidget& queue = *frame->GetQueueDock();
    ASSERT_TRUE(queue.isFloating());
    const Window queueWindow = Window(queue.winId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.IsManaged(queueWindow); }, kDesktopMs));
    const auto above = [&] { return desk.IsAbove(queueWindow, FrameWindow()); };

    EXPECT_TRUE(QTest::qWaitFor(above, kDesktopMs)) << "after the start, " << desk.Describe();
    EXPECT_TRUE(QTest::qWaitFor([&] { return desk.Active() == FrameWindow(); }, kDesktopMs))
        << "the frame has the focus after the start, " << desk.Describe();
    ASSERT_FALSE(queue.frameGeometry().contains(View().viewport()->mapToGlobal(PlatePoint())))
        << "the click on the plate would land on the queue";

    for (int click = 1; click <= 2; ++click) {
        ASSERT_TRUE(ClickOnPlate()) << "click " << click;
        EXPECT_TRUE(QTest::qWaitFor([&] { return desk.Active() == FrameWindow(); }, kDesktopMs))
            << "click " << click << ", " << desk.Describe();
        EXPECT_TRUE(above()) << "after click " << click << " on the plate, " << desk.Describe();
    }

    // Plate setup over the frame, left with Escape typed on the desktop's keyboard.
    bool keyed = false;
    kxtest::ModalAnswers answers({kxtest::Take<KX_PlatteSetupDlg>([&](KX_PlatteSetupDlg& setup) {
        const Window dialog = Window(setup.winId());
        keyed = QTest::qWaitFor([&] { return desk.Active() == dialog; }, kDesktopMs) &&
                kxtest::X11Desktop::Key("Escape") &&
                QTest::qWaitFor([&] { return !setup.isVisible(); }, kDesktopMs);
    })});
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->RunCommand(ID_PLATE_SETUP));
    ASSERT_TRUE(answers.Done());
    ASSERT_TRUE(keyed) << "the dialog did not take the key, " << desk.Describe();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.Active() == FrameWindow(); }, kDesktopMs))
        << desk.Describe();
    EXPECT_TRUE(above()) << "after the dialog closed, " << desk.Describe();
    ASSERT_TRUE(ClickOnPlate());
    EXPECT_TRUE(above()) << "after a click on the plate, " << desk.Describe();
}

// Plate setup: `width` typed as the plate's width, then OK.
kxtest::ModalAnswers::Step TypedWidthAndOk(const char* width) {
    return kxtest::Take<KX_PlatteSetupDlg>([width](KX_PlatteSetupDlg& setup) {
        auto* field = setup.findChild<QLineEdit*>(QString::number(KX_PlatteSetupDlg::IdWidth));
        field->selectAll();
        QTest::keyClicks(field, width);
        QTest::mouseClick(setup.findChild<QPushButton*>("1"), Qt::LeftButton);
    });
}

// The short boxes of the manager, titled with the application's name, as openbox frames them:
// each is wide enough for openbox to show the whole title beside the window's icon and buttons,
// as it shows it on a box wide enough for any title.
TEST_F(Desktop, AShortBoxShowsItsWholeTitle) {
    // The boxes drawn, until the test ends and the recorder answers again.
    struct Drawn {
        platform::MessageBoxHandler recorder = platform::SetMessageBoxHandler({});
        ~Drawn() { platform::SetMessageBoxHandler(recorder); }
    } drawn;
    const QString title = QString::fromStdString(CManagerApp::kProductName);
    QImage wide;
    {
        QMessageBox reference(QMessageBox::Warning, title, QString(100, QChar('m')));
        reference.show();
        wide = DrawnTitleBar(Window(reference.winId()), kDesktopMs);
    }
    ASSERT_FALSE(wide.isNull()) << "no title bar of a wide box, " << desk.Describe();
    const QString pictures =
        QString::fromStdString(std::string(KORVEX_BIN_DIR) + "/../screenshots/desktop-box-title-");
    wide.save(pictures + "wide.png");

    // The box takes its picture and its answer.
    struct Box {
        QImage bar;
        QRect frame;
        std::string text;
    };
    const auto answered = [&](Box& box, QMessageBox::StandardButton button) {
        return kxtest::Take<QMessageBox>([&box, button, this](QMessageBox& shown) {
            EXPECT_EQ(shown.windowTitle().toStdString(), CManagerApp::kProductName);
            box.text = shown.text().toStdString();
            box.bar = DrawnTitleBar(Window(shown.winId()), kDesktopMs);
            box.frame = desk.Frame(Window(shown.winId()));
            QTest::mouseClick(shown.button(button), Qt::LeftButton);
        });
    };

    // Letters as the plate's width: OK refused with "Please enter a number.".
    Box number;
    {
        kxtest::ModalAnswers answers({
            TypedWidthAndOk("abc"),
            answered(number, QMessageBox::Ok),
            kxtest::Take<KX_PlatteSetupDlg>([](KX_PlatteSetupDlg& setup) { setup.reject(); }),
        });
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_PLATE_SETUP));
        ASSERT_TRUE(answers.Done());
    }
    // A plate of another width closed: whether to save it, answered No.
    Box save;
    {
        kxtest::ModalAnswers answers({
            TypedWidthAndOk("200"),
        });
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_PLATE_SETUP));
        ASSERT_TRUE(answers.Done());
    }
    {
        kxtest::ModalAnswers answers({answered(save, QMessageBox::No)});
        frame->GetActiveGraverFrame()->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.Done(); }, kDesktopMs));
    }

    EXPECT_EQ(number.text, "Please enter a number.");
    EXPECT_EQ(save.text.rfind("Save changes to ", 0), 0u) << save.text;
    for (const Box* box : {&number, &save}) {
        SCOPED_TRACE(box->text);
        ASSERT_FALSE(box->bar.isNull()) << desk.Describe();
        box->bar.save(pictures + QString::number(box->frame.width()) + ".png");
        EXPECT_TRUE(kxtest::X11Desktop::ShowsTitleOf(box->bar, wide))
            << "the title is cut in a frame " << box->frame.width() << " pixels wide";
    }
}

// The print driver asks the hidden bridge for the parameters of no material while the operator
// works on the plate: the library's stop box comes to the front with the focus, stays in sight
// when the operator clicks on the plate again, and once answered (a click into it, Return) the
// driver gets its answer, and so does the request that another driver sent meanwhile.
TEST_F(Desktop, TheBridgesBoxShowsInFrontAndItsAnswerLetsTheDriverOn) {
    std::filesystem::create_directories(dir.file("runtime"));
    std::filesystem::permissions(dir.file("runtime"), std::filesystem::perms::owner_all);
    kxtest::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.str() + "runtime");
    std::filesystem::create_symlink(std::string(KORVEX_BIN_DIR) + "/libkvmatdlg.so",
                                    dir.file("prog/libkvmatdlg.so"));
    kxtest::BridgeProcess bridge;
    const std::string socket = MR_SocketFolder().SocketPath();
    ASSERT_TRUE(bridge.Start(socket));
    const auto driver = [](QProcess& process, const QStringList& args) {
        process.start(QString::fromStdString(std::string(KORVEX_BIN_DIR) + "/matrelayctl"), args);
        return process.waitForStarted(kDesktopMs);
    };

    ASSERT_TRUE(ClickOnPlate());
    QProcess params;
    ASSERT_TRUE(driver(params, {"-m", "", "params"}));
    std::vector<Window> boxes;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !(boxes = desk.WindowsOf(bridge.ProcessId())).empty(); }, kDesktopMs))
        << "the bridge showed no window";
    ASSERT_EQ(boxes.size(), 1u);
    const Window box = boxes.front();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return desk.Active() == box && desk.Stacking().back() == box; }, kDesktopMs))
        << "the box is not in front with the focus, " << desk.Describe();

    // The operator does not answer at once but clicks on the plate again.
    ASSERT_TRUE(ClickOnPlate());
    EXPECT_TRUE(desk.IsAbove(box, FrameWindow())) << desk.Describe();
    QProcess name;
    ASSERT_TRUE(driver(name, {"name", "0"}));
    EXPECT_EQ(params.state(), QProcess::Running) << "answered before the box";

    // Then the operator clicks into the box, off its button, and presses Return.
    const QRect onScreen = desk.Geometry(box);
    ASSERT_FALSE(onScreen.isEmpty());
    ASSERT_TRUE(kxtest::X11Desktop::Click(onScreen.topLeft() + QPoint(8, 8)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desk.Active() == box; }, kDesktopMs))
        << desk.Describe();
    ASSERT_TRUE(kxtest::X11Desktop::Key("Return"));
    ASSERT_TRUE(params.waitForFinished(kDesktopMs)) << "the driver got no answer";
    EXPECT_EQ(params.exitCode(), 0);
    const QString told = params.readAllStandardOutput();
    EXPECT_TRUE(told.contains("GraveSpeed=00")) << told.toStdString();
    EXPECT_TRUE(told.contains("done 0")) << told.toStdString();
    ASSERT_TRUE(name.waitForFinished(kDesktopMs)) << "the waiting driver got no answer";
    EXPECT_TRUE(name.readAllStandardOutput().contains("MaterialName=Standard"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return desk.WindowsOf(bridge.ProcessId()).empty(); }, kDesktopMs))
        << desk.Describe();

    // A new driver's request is answered at once.
    QProcess first;
    ASSERT_TRUE(driver(first, {"first"}));
    ASSERT_TRUE(first.waitForFinished(kDesktopMs));
    EXPECT_TRUE(first.readAllStandardOutput().contains("MaterialName=Standard"));
    EXPECT_EQ(bridge.Close(socket), 0);
}

} // namespace
