// The plate window as the operator reaches it through the main frame: File -> Print with the
// print dialog, the job queue list's right-button menu, and the Rotary page that turns the active
// plate into the rotary fixture's plate with a view that scrolls over all of it.
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobQueue.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_JobListBox.h"
#include "jobsui/KX_JobQueueBar.h"
#include "settings/KX_Settings.h"
#include "sheets/KX_PPRotary.h"
#include "sheets/KX_PageWindow.h"
#include "sheets/KX_PropertySheet.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_GraverFrame.h"
#include "shellcore/KX_CommandIds.h"

#include "JobFileFixture.h"
#include "ManagerArgs.h"
#include "ManagerFixture.h"
#include "TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace kx_cmd;

namespace {

// Answers the first modal dialog (or pop-up menu) of type W that shows before the deadline;
// false when none showed.
template <class W> class Answer {
public:
    explicit Answer(std::function<void(W&)> answer) : m_answer(std::move(answer)) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* shown = QApplication::activePopupWidget();
            if (shown == nullptr)
                shown = QApplication::activeModalWidget();
            if (auto* w = qobject_cast<W*>(shown)) {
                m_timer.stop();
                m_answered = true;
                m_answer(*w);
            } else if (m_deadline.hasExpired()) {
                m_timer.stop();
            }
        });
        m_timer.start();
    }
    bool Answered() const { return m_answered; }

private:
    std::function<void(W&)> m_answer;
    QTimer m_timer;
    QDeadlineTimer m_deadline{10000};
    bool m_answered = false;
};

class PlateViewCommands : public ManagerFixture {
public:
    void SetUp() override {
        ManagerFixture::SetUp();
        app = kxtest::MakeManagerApp<CManagerApp>();
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        ASSERT_NE(frame->GetActivePlatteDoc(), nullptr);
    }
    void TearDown() override {
        if (frame != nullptr)
            frame->close();
        if (app)
            app->ExitInstance();
        app.reset();
        ManagerFixture::TearDown();
    }

    // Queues a spool file and scans until the queue holds it.
    void Queue(const std::string& file, const std::string& name) {
        std::string spool;
        app->GetSettings().GetSpoolPath(spool);
        kxfix::JobContent job;
        job.jobName = name;
        kxfix::WriteJobFile(spool + file, job);
        KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
        queue.ScanSpoolDirectory(false);
        queue.ScanSpoolDirectory(false);
    }
    // Places the queue's only job on the active plate through the Add command.
    KX_Job* PlaceQueued() {
        KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
        EXPECT_EQ(queue.GetJobs().GetSize(), 1);
        queue.SelectOnly(0);
        frame->UpdateCommandUI();
        EXPECT_TRUE(frame->RunCommand(ID_ADD_JOB));
        CPlatteDoc* doc = frame->GetActivePlatteDoc();
        return doc->GetJobCount() > 0 ? doc->GetJobs().GetAt(doc->GetJobCount() - 1) : nullptr;
    }
    CPlatteView& View() { return frame->GetActiveGraverFrame()->GetView(); }

    std::unique_ptr<CManagerApp> app;
    CMainFrame* frame = nullptr;
};

// The pages of a PDF file: its page objects, not the page tree ("/Type /Pages").
int PdfPages(const std::string& pdf) {
    const std::string page = "/Type /Page";
    int count = 0;
    for (size_t at = pdf.find(page); at != std::string::npos; at = pdf.find(page, at + 1))
        count += pdf.compare(at, page.size() + 1, page + "s") != 0 ? 1 : 0;
    return count;
}

TEST_F(PlateViewCommands, FilePrintAsksThePrintDialogAndPrintsEveryPageOfThePlate) {
    Queue("a.tsf", "Nameplate");
    ASSERT_NE(PlaceQueued(), nullptr);
    frame->UpdateCommandUI();
    QAction* print = frame->GetCommandAction(ID_FILE_PRINT);
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(print->isEnabled()) << "a plate window handles Print";

    // The plate's 759 x 444 mm over pages of the printer chosen in Print setup.
    const QRectF page = app->GetPrinter().pageRect(QPrinter::Millimeter);
    const CPlatteView::PrintPages pages =
        CPlatteView::CountPages(759, 444, page.width(), page.height());
    ASSERT_GT(pages.across * pages.down, 1);

    const struct {
        const char* name;
        bool confirm;
        int pages; // in the file; -1 no file
    } cases[] = {
        {"Cancelled", false, -1},
        {"Confirmed", true, pages.across * pages.down},
    };
    for (const auto& c : cases) {
        const std::string pdf = dir.str() + c.name + ".pdf";
        int offeredPages = 0;
        Answer<QPrintDialog> answer([&](QPrintDialog& dialog) {
            offeredPages = dialog.maxPage();
            dialog.findChild<QLineEdit*>("filename")->setText(QString::fromStdString(pdf));
            if (c.confirm)
                dialog.accept();
            else
                dialog.reject();
        });
        print->trigger();
        ASSERT_TRUE(answer.Answered()) << c.name;
        EXPECT_EQ(offeredPages, pages.across * pages.down) << c.name;
        if (c.pages < 0) {
            EXPECT_FALSE(std::filesystem::exists(pdf)) << c.name;
        } else {
            ASSERT_TRUE(std::filesystem::exists(pdf)) << c.name;
            EXPECT_EQ(PdfPages(kxtest::ReadFile(pdf)), c.pages) << c.name;
        }
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(PlateViewCommands, RightButtonOnTheQueueListDeselectsThePlateAndOffersTheJobMenu) {
    Queue("a.tsf", "Nameplate");
    KX_Job* placed = PlaceQueued();
    ASSERT_NE(placed, nullptr);
    placed->SetSelected(true);
    Queue("b.tsf", "Doorsign");
    KX_JobListBox& list = frame->GetQueueBar()->GetList();
    list.Reload();
    ASSERT_EQ(list.count(), 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list.window()));

    // The menu's commands, null for a separator (which goes with the menu).
    std::vector<QAction*> offered;
    Answer<QMenu> answer([&](QMenu& menu) {
        for (QAction* action : menu.actions())
            offered.push_back(action->isSeparator() ? nullptr : action);
        menu.close();
    });
    const QPoint line = list.visualItemRect(list.item(0)).center();
    QTest::mousePress(list.viewport(), Qt::RightButton, Qt::NoModifier, line);
    QTest::mouseRelease(list.viewport(), Qt::RightButton, Qt::NoModifier, line);
    ASSERT_TRUE(answer.Answered()) << "no menu showed";

    EXPECT_FALSE(placed->IsSelected()) << "the plate's jobs are deselected";
    EXPECT_TRUE(frame->GetQueueBar()->GetQueue().GetLines()[0].selected)
        << "the right button selects the line as the left one does";
    std::vector<QAction*> expected;
    const std::vector<int> items = {
        ID_RESET_JOB, ID_CUT_JOB_AGAIN, 0, ID_REMOVE_JOB, ID_DELETE_JOB, 0, ID_PROPERTIES};
    for (int id : items)
        expected.push_back(id == 0 ? nullptr : frame->GetCommandAction(id));
    EXPECT_EQ(offered, expected);
}

TEST_F(PlateViewCommands, RotaryPageMakesTheActivePlateTheFixturesWholeCircumference) {
    CPlatteDoc* doc = frame->GetActivePlatteDoc();
    ASSERT_EQ(doc->GetPlatte().GetWidthUm(), 759000);
    ASSERT_EQ(doc->GetPlatte().GetHeightUm(), 444000);
    // A wide, low window, in which the plate's height must be scrolled.
    KX_GraverFrame* child = frame->GetActiveGraverFrame();
    child->showNormal();
    child->resize(1000, 360);
    QCoreApplication::processEvents();

    // Options, the Rotary page: the fixture on, a workpiece of 150 mm, OK.
    Answer<KX_PropertySheet> answer([](KX_PropertySheet& sheet) {
        const int rotary = 4;
        ASSERT_TRUE(sheet.SetActivePage(rotary));
        KX_PageWindow* page = sheet.GetPageWindow(rotary);
        auto* use = qobject_cast<QCheckBox*>(page->Control(KX_PPRotary::kUse));
        ASSERT_NE(use, nullptr);
        ASSERT_TRUE(use->isEnabled()) << "an empty plate may go on the fixture";
        use->setChecked(true);
        qobject_cast<QLineEdit*>(page->Control(KX_PPRotary::kDiameter))->setText("150");
        EXPECT_TRUE(sheet.PressOk());
    });
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->RunCommand(ID_OPTIONS));
    ASSERT_TRUE(answer.Answered());
    EXPECT_EQ(app->GetSettings().GetUseRotaryFixture(), 1);
    EXPECT_FLOAT_EQ(app->GetSettings().GetRotaryDiameter(), 150.0f);

    // The plate keeps its width and becomes as high as the workpiece's circumference; its jobs
    // are turned, its width and height are not exchanged.
    const KX_Platte& plate = doc->GetPlatte();
    const auto height = static_cast<int32_t>(150.0f * KX_PPRotary::kPi * 1000);
    EXPECT_EQ(plate.GetStampOrientation(), 1);
    EXPECT_EQ(plate.GetOrientation(), 0);
    EXPECT_EQ(plate.GetWidthUm(), 759000);
    EXPECT_EQ(plate.GetHeightUm(), height);
    ASSERT_GT(height, app->GetSettings().GetUsableHeightUm());

    // The view scrolls over the whole plate, beyond the usable height.
    CPlatteView& view = View();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.GetScaledDC().GetPlateSize().x, 759000);
    EXPECT_EQ(view.GetScaledDC().GetPlateSize().y, height);
    const int32_t d = view.GetScaledDC().GetScale();
    const int reach = view.verticalScrollBar()->maximum() + view.viewport()->height();
    EXPECT_GE(reach, height / d);
    ASSERT_LT(view.viewport()->height(), app->GetSettings().GetUsableHeightUm() / d)
        << "the view shows less than the plate's height";

    // A job placed on it is turned, and moved to the far end it can be scrolled to.
    Queue("a.tsf", "Nameplate");
    KX_Job* job = PlaceQueued();
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(job->IsRotated());
    KX_JobRect r;
    job->GetRect(r);
    job->SetSelected(true);
    ASSERT_TRUE(doc->CheckCollision(r.left, height - r.Height()));
    job->GetRect(r);
    EXPECT_EQ(r.bottom, height);
    const QRect onPlate = view.GetScaledDC().RectToDevice(r);
    EXPECT_LE(onPlate.bottom(), reach) << "the job at the plate's far end can be scrolled to";
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    EXPECT_TRUE(view.viewport()->rect().contains(onPlate.translated(-view.GetScrollPosition())))
        << "the view scrolled to its end shows the whole job";
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

} // namespace
