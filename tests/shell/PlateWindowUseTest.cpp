// The plate windows as the operator uses them with the mouse and the shared bars: the floating
// job queue lying over a plate view, two plate windows sharing the job position bar.
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobQueue.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_JobListBox.h"
#include "jobsui/KX_JobQueueBar.h"
#include "jobsui/KX_RulerBar.h"
#include "jobsui/KX_RulerFrame.h"
#include "settings/KX_Settings.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_GraverFrame.h"
#include "shell/KX_JobPositionBar.h"
#include "shellcore/KX_CommandIds.h"

#include "JobFileFixture.h"
#include "ManagerStarted.h"
#include "ModalAnswer.h"
#include "TempDir.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace kx_cmd;

namespace {

class PlateWindowUse : public ManagerStarted {
public:
    // Spools job files of these names and scans until the queue holds them.
    void Queue(const std::vector<std::string>& names, const std::string& sizeMm = "10.0;5.0") {
        std::string spool;
        app->GetSettings().GetSpoolPath(spool);
        for (const std::string& name : names) {
            kxfix::JobContent job;
            job.jobName = name;
            job.size = sizeMm;
            kxfix::WriteJobFile(spool + name + ".tsf", job);
        }
        KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
        queue.ScanSpoolDirectory(false);
        queue.ScanSpoolDirectory(false);
        frame->GetQueueBar()->GetList().Reload();
    }
    CPlatteView& View() { return frame->GetActiveGraverFrame()->GetView(); }
    // Places one spooled job of that name on the active plate and selects it there.
    KX_Job* PlaceSelected(const std::string& name, const std::string& sizeMm = "10.0;5.0") {
        Queue({name}, sizeMm);
        frame->GetQueueBar()->GetQueue().SelectOnly(0);
        frame->UpdateCommandUI();
        EXPECT_TRUE(frame->RunCommand(ID_ADD_JOB));
        CPlatteDoc* doc = frame->GetActivePlatteDoc();
        if (doc->GetJobCount() != 1)
            return nullptr;
        KX_Job* job = doc->GetJobs().GetAt(0);
        job->SetSelected(true);
        return job;
    }
    // Waits until the plate view has painted everything it asked to repaint.
    bool Painted(CPlatteView& view) {
        return QTest::qWaitFor([&] { return view.GetPendingRepaint().isEmpty(); }, 5000);
    }
    // What the main frame's window shows in that part of it (its backing store).
    QImage Shown(const QRect& area) {
        return frame->screen()
            ->grabWindow(frame->winId(), area.x(), area.y(), area.width(), area.height())
            .toImage();
    }
};

// The floating queue lies over the plate view. A plain click on one of its jobs reaches the
// queue's window and only selects the job; a job dragged out of the queue and released over the
// view where nothing covers it is placed.
TEST_F(PlateWindowUse, AClickInTheFloatingQueueOverTheViewSelectsAndADropOutsideItPlaces) {
    Queue({"Doorsign", "Nameplate"});
    KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
    KX_JobListBox& list = frame->GetQueueBar()->GetList();
    ASSERT_EQ(list.count(), 2);
    QWidget* floating = list.window();
    ASSERT_NE(floating, frame) << "the queue floats in a window of its own";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(floating));
    QWindow* window = floating->windowHandle();
    ASSERT_NE(window, nullptr);

    // The queue over the view's top-left part; the view's far corner stays uncovered.
    CPlatteView& view = View();
    const QRect viewArea(view.viewport()->mapToGlobal(QPoint(0, 0)), view.viewport()->size());
    floating->move(viewArea.topLeft() + QPoint(20, 20));
    QCoreApplication::processEvents();
    const QRect covered = floating->frameGeometry();
    const QPoint dropGlobal = viewArea.bottomRight() - QPoint(20, 20);
    ASSERT_FALSE(covered.contains(dropGlobal)) << "the view is larger than the queue";
    CPlatteDoc* doc = frame->GetActivePlatteDoc();
    ASSERT_EQ(doc->GetJobCount(), 0);

    const auto lineAt = [&](int row) {
        return list.viewport()->mapTo(floating, list.visualItemRect(list.item(row)).center());
    };
    const auto selected = [&] {
        std::vector<bool> lines;
        for (const KX_JobQueue::Line& line : queue.GetLines())
            lines.push_back(line.selected);
        return lines;
    };

    // A plain click on the second line, which lies over the view.
    const QPoint second = lineAt(1);
    ASSERT_TRUE(viewArea.contains(floating->mapToGlobal(second)));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, second);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, second);
    EXPECT_EQ(doc->GetJobCount(), 0) << "a click is no drop";
    EXPECT_EQ(queue.GetJobs().GetSize(), 2);
    EXPECT_EQ(selected(), (std::vector<bool>{false, true}));

    // The first line dragged out of the queue and released over the uncovered view.
    const QPoint first = lineAt(0);
    const QPoint drop = floating->mapFromGlobal(dropGlobal);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, first);
    EXPECT_TRUE(list.IsDragging());
    QTest::mouseMove(window, drop);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, drop);
    EXPECT_FALSE(list.IsDragging());
    ASSERT_EQ(doc->GetJobCount(), 1) << "the drop places the dragged job";
    EXPECT_EQ(doc->GetJobs().GetAt(0)->GetName(), "Doorsign");
    ASSERT_EQ(queue.GetJobs().GetSize(), 1);
    EXPECT_EQ(queue.GetJobs().GetAt(0)->GetName(), "Nameplate");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// Two plate windows: the first, active, with its one job selected; the second empty. Each view's
// timer drives the shared job position bar; only the active plate's may say what it shows.
TEST_F(PlateWindowUse, OnlyTheActivePlateDrivesTheJobPositionBar) {
    QMdiArea& area = *frame->GetMdiArea();
    QMdiSubWindow* first = area.activeSubWindow();
    Queue({"Nameplate"});
    frame->GetQueueBar()->GetQueue().SelectOnly(0);
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->RunCommand(ID_ADD_JOB));
    CPlatteDoc* placed = frame->GetActivePlatteDoc();
    ASSERT_EQ(placed->GetJobCount(), 1);
    placed->GetJobs().GetAt(0)->SetSelected(true);
    ASSERT_TRUE(placed->IsOneJobSelected());
    ASSERT_TRUE(frame->RunCommand(ID_FILE_NEW));
    QMdiSubWindow* second = area.activeSubWindow();
    ASSERT_NE(second, first);
    CPlatteView& emptyView = frame->GetActiveGraverFrame()->GetView();
    area.setActiveSubWindow(first);
    ASSERT_EQ(frame->GetActivePlatteDoc(), placed);
    CPlatteView& activeView = frame->GetActiveGraverFrame()->GetView();
    ASSERT_NE(&activeView, &emptyView);
    QWidget* x = frame->GetJobPositionBar()->GetControl(KX_JobPositionBar::XEdit);
    QWidget* y = frame->GetJobPositionBar()->GetControl(KX_JobPositionBar::YEdit);
    ASSERT_TRUE(x != nullptr && y != nullptr);

    // Before each timer event of either view: what the ticks so far left in the bar, once the
    // active view has ticked.
    struct Ticks : QObject {
        QObject* active = nullptr;
        QObject* other = nullptr;
        QWidget* field = nullptr;
        int activeTicks = 0;
        int otherTicks = 0;
        std::vector<bool> enabled;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Timer && (watched == active || watched == other)) {
                if (activeTicks > 0)
                    enabled.push_back(field->isEnabled());
                ++(watched == active ? activeTicks : otherTicks);
            }
            return false;
        }
    } ticks;
    ticks.active = &activeView;
    ticks.other = &emptyView;
    ticks.field = x;
    activeView.installEventFilter(&ticks);
    emptyView.installEventFilter(&ticks);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.activeTicks >= 3 && ticks.otherTicks >= 3; },
                                20 * CPlatteView::kTimerMs));
    activeView.removeEventFilter(&ticks);
    emptyView.removeEventFilter(&ticks);
    ASSERT_FALSE(ticks.enabled.empty());
    EXPECT_EQ(std::count(ticks.enabled.begin(), ticks.enabled.end(), false), 0)
        << "the empty plate's view disabled the fields " << ticks.enabled.size() << " ticks";
    EXPECT_TRUE(x->isEnabled());
    EXPECT_TRUE(y->isEnabled());

    // The empty plate active: its view disables the fields.
    area.setActiveSubWindow(second);
    ASSERT_EQ(frame->GetActivePlatteDoc(), &emptyView.GetPlatteDoc());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !x->isEnabled() && !y->isEnabled(); },
                                20 * CPlatteView::kTimerMs));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// Save As through the file dialog, the name typed into it as a user types it, into a folder
// whose name holds a dot: a name typed without an extension gets ".plt", so that File Open's
// filter shows the plate; a typed extension stays.
TEST_F(PlateWindowUse, SaveAsAddsThePlateExtensionWhenTheFileNameHasNone) {
    const std::string folder = dir.str() + "my.plates/";
    std::filesystem::create_directories(folder);
    const struct {
        const char* typed;
        const char* saved;
    } cases[] = {{"myplate", "myplate.plt"}, {"sign.v2", "sign.v2"}, {"old.plt", "old.plt"}};
    CPlatteDoc* doc = frame->GetActivePlatteDoc();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        kxtest::ModalAnswers answers({kxtest::TypeFileName(folder + c.typed)});
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_SAVE_AS));
        ASSERT_TRUE(answers.Done()) << "no file dialog showed";
        EXPECT_EQ(doc->GetPathName(), folder + c.saved);
        EXPECT_TRUE(std::filesystem::exists(folder + c.saved));
    }
    EXPECT_EQ(kxtest::FileNamesIn(folder),
              (std::vector<std::string>{"myplate.plt", "old.plt", "sign.v2"}));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// Another plate file of the name that Save As gives, typed without its extension: the dialog
// asks before it replaces it. No keeps the file and the dialog open (Escape then leaves the
// plate unsaved); Yes replaces it with this plate.
TEST_F(PlateWindowUse, SaveAsAsksBeforeItReplacesAPlateFileOfThatName) {
    const std::string folder = dir.str() + "plates/";
    const std::string other = folder + "myplate.plt";
    std::filesystem::create_directories(folder);
    const std::string otherBytes = "another plate's file";
    CPlatteDoc* doc = frame->GetActivePlatteDoc();
    const struct {
        const char* what;
        QMessageBox::StandardButton answer;
    } cases[] = {{"No keeps it", QMessageBox::No}, {"Yes replaces it", QMessageBox::Yes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kxtest::WriteFile(other, otherBytes);
        std::vector<kxtest::ModalAnswers::Step> steps = {
            kxtest::TypeFileName(folder + "myplate"),
            kxtest::PressButton("myplate.plt already exists", c.answer)};
        if (c.answer == QMessageBox::No)
            steps.push_back(kxtest::Escape<QFileDialog>());
        kxtest::ModalAnswers answers(std::move(steps));
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_SAVE_AS));
        EXPECT_TRUE(answers.Done()) << answers.Answered() << " answers taken";
        if (c.answer == QMessageBox::No) {
            EXPECT_EQ(kxtest::ReadFile(other), otherBytes);
            EXPECT_EQ(doc->GetPathName(), "");
        } else {
            EXPECT_EQ(doc->GetPathName(), other);
            ASSERT_TRUE(doc->WritePlateCopy(folder + "copy"));
            EXPECT_EQ(kxtest::ReadFile(other), kxtest::ReadFile(folder + "copy"))
                << "the file holds this plate";
            std::filesystem::remove(folder + "copy");
        }
        EXPECT_EQ(kxtest::FileNamesIn(folder), std::vector<std::string>{"myplate.plt"});
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// Whether a line edit shows its whole text: were part of it cut off, the field would scroll to
// keep the cursor in sight, and show another part with the cursor at the start than at the end.
bool ShowsWhole(QLineEdit& edit) {
    edit.setCursorPosition(0);
    const QImage start = edit.grab().toImage();
    edit.setCursorPosition(static_cast<int>(edit.text().size()));
    const QImage end = edit.grab().toImage();
    return start == end;
}

// A place typed into the job position fields moves the job there, and the fields show the
// three-place values whole.
TEST_F(PlateWindowUse, TheJobPositionFieldsShowThreePlaceValuesWhole) {
    KX_Job* job = PlaceSelected("Nameplate");
    ASSERT_NE(job, nullptr);
    KX_JobPositionBar& bar = *frame->GetJobPositionBar();
    auto* x = qobject_cast<QLineEdit*>(bar.GetControl(KX_JobPositionBar::XEdit));
    auto* y = qobject_cast<QLineEdit*>(bar.GetControl(KX_JobPositionBar::YEdit));
    ASSERT_TRUE(x != nullptr && y != nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return x->isEnabled(); }, 20 * CPlatteView::kTimerMs));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    for (QLineEdit* field : {x, y}) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, field == x ? "345.44" : "123.45");
        QTest::keyClick(field, Qt::Key_Return);
    }
    KX_JobRect r;
    job->GetRect(r);
    EXPECT_EQ(r.left, 345440);
    EXPECT_EQ(r.top, 123450);
    if (QWidget* focus = QApplication::focusWidget())
        focus->clearFocus();
    EXPECT_EQ(x->text(), "345.44");
    EXPECT_EQ(y->text(), "123.45");
    EXPECT_TRUE(ShowsWhole(*x)) << "width " << x->width();
    EXPECT_TRUE(ShowsWhole(*y)) << "width " << y->width();
    // The widest length a position field may show fits as well.
    x->setText(KX_ControlHost::kWidestLength);
    EXPECT_TRUE(ShowsWhole(*x)) << "width " << x->width();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// A snap line dragged out of the top ruler down across a job and dropped below it: the view
// then shows what a full repaint shows, without stripes left on the job.
TEST_F(PlateWindowUse, ASnapLineDraggedAcrossAJobLeavesNoStripes) {
    KX_Job* job = PlaceSelected("Doorsign", "200.0;120.0");
    ASSERT_NE(job, nullptr);
    job->SetSelected(false);
    CPlatteView& view = View();
    ASSERT_NE(view.GetFrame(), nullptr);
    KX_RulerBar& ruler = view.GetFrame()->GetTopRuler();
    view.viewport()->repaint();
    ASSERT_TRUE(Painted(view));

    KX_JobRect r;
    job->GetRect(r);
    const QRect onJob = view.GetScaledDC().RectToDevice(r).translated(-view.GetScrollPosition());
    ASSERT_TRUE(view.viewport()->rect().contains(onJob)) << "the job lies in sight";
    ASSERT_GT(onJob.height(), 20);
    QWindow* window = frame->windowHandle();
    const int x = onJob.center().x();
    const auto inWindow = [&](int viewportY) {
        return view.viewport()->mapTo(frame, QPoint(x, viewportY));
    };
    const QPoint press = ruler.mapTo(
        frame, QPoint(ruler.mapFromGlobal(view.viewport()->mapToGlobal(QPoint(x, 0))).x(),
                      ruler.height() / 2));
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, press);
    for (int y = onJob.top() - 7; y <= onJob.bottom() + 7; y += 3) {
        QTest::mouseMove(window, inWindow(y));
        ASSERT_TRUE(Painted(view));
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, inWindow(onJob.bottom() + 7));
    ASSERT_TRUE(Painted(view));
    QCoreApplication::processEvents();

    const QRect area(view.viewport()->mapTo(frame, QPoint(0, 0)), view.viewport()->size());
    const QImage shown = Shown(area);
    ASSERT_FALSE(shown.isNull());
    view.viewport()->repaint();
    const QImage full = Shown(area);
    if (shown != full) {
        const std::string out = std::string(KORVEX_BIN_DIR) + "/../screenshots/";
        std::filesystem::create_directories(out);
        shown.save(QString::fromStdString(out + "snapline-drag-shown.png"));
        full.save(QString::fromStdString(out + "snapline-drag-full.png"));
        ADD_FAILURE() << "the view differs from a full repaint; pictures in " << out;
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

} // namespace
