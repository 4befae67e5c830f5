// The plate window as the operator reaches it through the main frame: File -> Print with the
// print dialog, the job queue list's right-button menu, and the Rotary page that turns the active
// plate into the rotary fixture's plate with a view that scrolls over all of it.
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobQueue.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_JobListBox.h"
#include "jobsui/KX_JobQueueBar.h"
#include "jobsui/KX_PlatteSetupDlg.h"
#include "jobsui/KX_RulerBar.h"
#include "jobsui/KX_RulerFrame.h"
#include "jobsui/KX_SnapLineDlg.h"
#include "platform/Profile.h"
#include "settings/KX_Settings.h"
#include "sheets/KX_PPRotary.h"
#include "sheets/KX_PropertySheet.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_GraverFrame.h"
#include "shell/KX_ZoomBar.h"
#include "shellcore/KX_CommandIds.h"

#include "JobFileFixture.h"
#include "ManagerStarted.h"
#include "ModalAnswer.h"
#include "OptionsSheet.h"
#include "SmallRotaryEngraver.h"
#include "SpoolJob.h"
#include "TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>

using namespace kx_cmd;

namespace {

using kxtest::Answer;

class PlateViewCommands : public ManagerStarted {
public:
    // Queues a spool file and scans until the queue holds it.
    void Queue(const std::string& file, const std::string& name) {
        kxfix::JobContent job;
        job.jobName = name;
        Queue(file, job);
    }
    void Queue(const std::string& file, const kxfix::JobContent& job) {
        kxtest::SpoolJob(*app, *frame, file, job);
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

    // Options through the main frame's command; `change` edits the sheet, then OK.
    void Options(const std::function<void(KX_PropertySheet&)>& change) {
        ASSERT_TRUE(kxtest::OptionsOk(*frame, change));
    }
    // Options, the Rotary page: the fixture on for a workpiece of that diameter, OK.
    void PutOnFixture(const char* diameter) {
        Options(
            [diameter](KX_PropertySheet& sheet) { kxtest::PutOnRotaryFixture(sheet, diameter); });
    }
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
    // The change is the plate's; the settings' fixture is confirmed at its Start.
    PutOnFixture("150");
    EXPECT_TRUE(doc->GetFixtureToBurn().SameAs(KX_RotaryFixture{true, 150}));
    EXPECT_EQ(app->GetSettings().GetUseRotaryFixture(), 0);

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

// A plain Options > OK lays every plate out anew: a rotary plate's view keeps the plate's own
// size, which is the size the plate itself gives in micrometres (also where the circumference
// in millimetres is no whole number of micrometres as a float).
TEST_F(PlateViewCommands, OptionsOkKeepsTheRotaryPlatesOwnSizeInItsView) {
    KX_GraverFrame* child = frame->GetActiveGraverFrame();
    child->showNormal();
    child->resize(1000, 360);
    QCoreApplication::processEvents();
    CPlatteDoc* doc = frame->GetActivePlatteDoc();
    const KX_Platte& plate = doc->GetPlatte();
    CPlatteView& view = View();
    for (const char* diameter : {"150", "100"}) {
        SCOPED_TRACE(diameter);
        PutOnFixture(diameter);
        ASSERT_EQ(plate.GetStampOrientation(), 1);
        const KX_COORD size(plate.GetWidthUm(), plate.GetHeightUm());
        EXPECT_EQ(view.GetScaledDC().GetPlateSize(), size) << "the Rotary page's own size";

        // Options again, nothing changed, OK: the General page tells every plate (1205).
        Options([](KX_PropertySheet&) {});
        QCoreApplication::processEvents();
        EXPECT_EQ(view.GetScaledDC().GetPlateSize(), size);
        const int32_t d = view.GetScaledDC().GetScale();
        EXPECT_GE(view.verticalScrollBar()->maximum() + view.viewport()->height(), size.y / d)
            << "the plate's far end can still be scrolled to";
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// A 600 x 300 mm engraver with a rotary fixture for workpieces of 10 to 150 mm.
class SmallRotaryEngraver : public PlateViewCommands {
public:
    void PrepareSettings() override { kxtest::UseSmallRotaryEngraver(dir.file("win/KORVEX5.INI")); }

    // Plate setup through its command: `height` typed into the height field (null: untouched),
    // the stamps turned when asked, then OK.
    void PlateSetup(const char* height, bool turnStamps = false) {
        kxtest::ModalAnswers setup(
            {kxtest::Take<KX_PlatteSetupDlg>([height, turnStamps](KX_PlatteSetupDlg& dialog) {
                if (height != nullptr) {
                    auto* edit =
                        dialog.findChild<QLineEdit*>(QString::number(KX_PlatteSetupDlg::IdHeight));
                    edit->setFocus();
                    edit->selectAll();
                    QTest::keyClicks(edit, height);
                }
                if (turnStamps)
                    QTest::mouseClick(dialog.findChild<QRadioButton*>(
                                          QString::number(KX_PlatteSetupDlg::IdStampTurned)),
                                      Qt::LeftButton);
                QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            })});
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_PLATE_SETUP));
        ASSERT_TRUE(setup.Done());
    }
    // Spools a job for a workpiece of that diameter and places it through the Add command: on
    // an empty plate it puts the plate onto the fixture.
    KX_Job* PlaceRotaryJob(const char* diameter) {
        kxfix::JobContent cup;
        cup.jobName = "Cup";
        cup.rotaryAttachment = diameter;
        Queue("cup" + std::to_string(++m_spooled) + ".tsf", cup);
        return PlaceQueued();
    }
    // A job given back to the queue waits there again: it goes.
    void EmptyQueue() {
        KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
        while (queue.GetJobs().GetSize() > 0) {
            queue.SelectOnly(0);
            queue.DeleteSelectedJobs();
        }
    }

private:
    int m_spooled = 0;
};

// The last job leaving a rotary plate takes the fixture off, and with it the circumference:
// the plate is as high as before, so the next flat job lies on the usable plate, in the view.
TEST_F(SmallRotaryEngraver, TheLastJobLeavingTheFixtureGivesThePlateItsHeightBack) {
    ASSERT_EQ(app->GetSettings().GetUsableWidthUm(), 600000);
    ASSERT_EQ(app->GetSettings().GetUsableHeightUm(), 300000);
    struct Case {
        const char* what;
        bool rotaryPage; // the Rotary page, else a job that asks for the fixture
        int command;
    };
    const Case cases[] = {
        {"Rotary page, the job deleted", true, ID_DELETE_JOB},
        {"a rotary job, removed to the queue", false, ID_REMOVE_JOB},
    };
    int file = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPlatteDoc* doc = frame->GetActivePlatteDoc();
        const KX_Platte& plate = doc->GetPlatte();
        ASSERT_EQ(plate.GetHeightUm(), 300000);
        kxfix::JobContent job;
        job.jobName = "Cup";
        if (c.rotaryPage)
            PutOnFixture("150");
        else
            job.rotaryAttachment = "150";
        Queue("r" + std::to_string(++file) + ".tsf", job);
        KX_Job* placed = PlaceQueued();
        ASSERT_NE(placed, nullptr);
        ASSERT_TRUE(doc->IsRotaryPlate());
        ASSERT_EQ(plate.GetStampOrientation(), 1);
        ASSERT_GT(plate.GetHeightUm(), 300000) << "the circumference of 150 mm";

        // The plate's only job leaves it.
        placed->SetSelected(true);
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(c.command));
        ASSERT_EQ(doc->GetJobCount(), 0);
        EXPECT_EQ(app->GetSettings().GetUseRotaryFixture(), 0);
        EXPECT_EQ(plate.GetStampOrientation(), 0);
        EXPECT_EQ(plate.GetHeightUm(), 300000);
        EXPECT_EQ(View().GetScaledDC().GetPlateSize(), KX_COORD(600000, 300000));

        // A flat job of 590 x 200 mm lies at the top of the usable plate, inside the view.
        EmptyQueue();
        kxfix::JobContent flat;
        flat.jobName = "Sign";
        flat.size = "590.0;200.0";
        Queue("f" + std::to_string(file) + ".tsf", flat);
        KX_Job* sign = PlaceQueued();
        ASSERT_NE(sign, nullptr);
        EXPECT_FALSE(sign->IsRotated());
        KX_JobRect r;
        sign->GetRect(r);
        EXPECT_EQ(r.top, 0);
        EXPECT_LE(r.bottom, 300000);
        EXPECT_LE(View().GetScaledDC().RectToDevice(r).bottom(),
                  View().GetScaledDC().GetTotalSize().height());

        // The next case starts from an empty plate again.
        sign->SetSelected(true);
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_DELETE_JOB));
        ASSERT_EQ(doc->GetJobCount(), 0);
    }
    // Only the deletions asked to be confirmed.
    for (const std::string& box : boxes)
        EXPECT_EQ(box, "Delete the selected jobs and their files?");
}

// Two plate windows, one of them on the rotary fixture. The other, a flat plate of 200 mm with
// its stamps turned in Plate setup, is no rotary plate: after Options > OK its view shows the
// usable area, and when its job leaves it keeps its 200 mm, so a 250 mm job finds no room on it.
TEST_F(SmallRotaryEngraver, AFlatPlateBesideARotaryOneKeepsItsHeightAndItsView) {
    QMdiArea& area = *frame->GetMdiArea();
    QMdiSubWindow* flatWindow = area.activeSubWindow();
    CPlatteDoc* flat = frame->GetActivePlatteDoc();
    ASSERT_NO_FATAL_FAILURE(PlateSetup("200", true));
    ASSERT_EQ(flat->GetPlatte().GetHeightUm(), 200000);
    ASSERT_EQ(flat->GetPlatte().GetStampOrientation(), 1);

    // A second plate window goes onto the fixture through the Rotary page.
    ASSERT_TRUE(frame->RunCommand(ID_FILE_NEW));
    CPlatteDoc* rotary = frame->GetActivePlatteDoc();
    ASSERT_NE(rotary, flat);
    CPlatteView& rotaryView = View();
    PutOnFixture("150");
    ASSERT_TRUE(rotary->IsRotaryPlate());
    const KX_COORD rotarySize(rotary->GetPlatte().GetWidthUm(), rotary->GetPlatte().GetHeightUm());
    ASSERT_GT(rotarySize.y, 300000);

    // Back on the flat plate, a job is placed while the fixture is on for the other.
    area.setActiveSubWindow(flatWindow);
    ASSERT_EQ(frame->GetActivePlatteDoc(), flat);
    CPlatteView& flatView = View();
    Queue("a.tsf", "Nameplate");
    KX_Job* job = PlaceQueued();
    ASSERT_NE(job, nullptr);
    EXPECT_FALSE(flat->IsRotaryPlate());
    EXPECT_TRUE(rotary->IsRotaryPlate());

    // Options > OK lays every plate out anew: each keeps what it is.
    Options([](KX_PropertySheet&) {});
    QCoreApplication::processEvents();
    EXPECT_EQ(flatView.GetScaledDC().GetPlateSize(), KX_COORD(600000, 300000));
    const int32_t d = flatView.GetScaledDC().GetScale();
    EXPECT_GE(flatView.verticalScrollBar()->maximum() + flatView.viewport()->height(), 300000 / d)
        << "the usable area below the plate can be scrolled to";
    EXPECT_EQ(rotaryView.GetScaledDC().GetPlateSize(), rotarySize);

    // The operator zooms the flat plate to 50 % in the zoom box.
    auto* zoomBox = qobject_cast<QComboBox*>(frame->GetZoomBar()->GetControl(KX_ZoomBar::kComboId));
    ASSERT_NE(zoomBox, nullptr);
    zoomBox->setFocus();
    QTest::keyClick(zoomBox, Qt::Key_Down);
    ASSERT_EQ(zoomBox->currentText(), "50 %");
    ASSERT_EQ(flatView.GetScaledDC().GetZoom(), 50);
    const KX_COORD zoomed = flatView.GetScaledDC().GetPlateSize();

    // The flat plate's job goes back to the queue: the plate keeps its height and its view its
    // zoom; the empty plate switches the fixture off (the other plate holds no job on it), the
    // other plate keeps its size.
    job->SetSelected(true);
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->RunCommand(ID_REMOVE_JOB));
    ASSERT_EQ(flat->GetJobCount(), 0);
    EXPECT_EQ(flat->GetPlatte().GetHeightUm(), 200000);
    EXPECT_EQ(flat->GetPlatte().GetStampOrientation(), 0);
    EXPECT_EQ(flatView.GetScaledDC().GetZoom(), 50);
    EXPECT_EQ(flatView.GetScaledDC().GetPlateSize(), zoomed);
    frame->UpdateCommandUI();
    EXPECT_EQ(zoomBox->currentText(), "50 %");
    EXPECT_EQ(app->GetSettings().GetUseRotaryFixture(), 0);
    EXPECT_EQ(KX_COORD(rotary->GetPlatte().GetWidthUm(), rotary->GetPlatte().GetHeightUm()),
              rotarySize);

    // A job of 20 x 250 mm has no room on the 200 mm plate.
    EmptyQueue();
    kxfix::JobContent tall;
    tall.jobName = "Tall";
    tall.size = "20.0;250.0";
    Queue("tall.tsf", tall);
    boxes.clear();
    EXPECT_EQ(PlaceQueued(), nullptr);
    EXPECT_EQ(boxes,
              std::vector<std::string>{"There is no free place left on the plate for this job."});
}

// A plate that went onto the fixture with its first job is as high as before once emptied,
// whatever was done meanwhile: Plate setup closed with OK and the height untouched (to change
// something else), the fixture switched off in Options (it left the engraver). Remove and Delete
// give the same plate back. Only a height typed in Plate setup on the fixture stays its height.
TEST_F(SmallRotaryEngraver, AnEmptiedPlateIsAsHighAsBeforeUnlessAHeightWasTypedOnTheFixture) {
    struct Case {
        const char* what;
        bool setup;              // Plate setup closed with OK while on the fixture
        const char* typedHeight; // typed there; null: the height untouched
        bool fixtureOff;         // the fixture switched off in Options before the job leaves
        int command;
        int32_t heightAfterUm;
    };
    const Case cases[] = {
        {"Plate setup, the height untouched, removed", true, nullptr, false, ID_REMOVE_JOB, 200000},
        {"Plate setup, the height untouched, deleted", true, nullptr, false, ID_DELETE_JOB, 200000},
        {"Plate setup given 250 mm, removed", true, "250", false, ID_REMOVE_JOB, 250000},
        {"the fixture switched off, removed", false, nullptr, true, ID_REMOVE_JOB, 200000},
        {"the fixture switched off, deleted", false, nullptr, true, ID_DELETE_JOB, 200000},
        {"Plate setup given 250 mm, the fixture switched off, removed", true, "250", true,
         ID_REMOVE_JOB, 250000},
    };
    CPlatteDoc* doc = frame->GetActivePlatteDoc();
    const KX_Platte& plate = doc->GetPlatte();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(PlateSetup("200"));
        ASSERT_EQ(plate.GetHeightUm(), 200000);
        // A job for a workpiece of 80 mm puts the plate onto the fixture.
        KX_Job* job = PlaceRotaryJob("80");
        ASSERT_NE(job, nullptr);
        ASSERT_TRUE(doc->IsRotaryPlate());
        ASSERT_EQ(plate.GetHeightUm(), 251320) << "the circumference of 80 mm";
        if (c.setup) {
            ASSERT_NO_FATAL_FAILURE(PlateSetup(c.typedHeight));
        }
        if (c.fixtureOff)
            Options([](KX_PropertySheet& sheet) { kxtest::SwitchRotaryFixture(sheet, nullptr); });
        // Switched off on the Rotary page, the plate leaves the fixture at once.
        ASSERT_EQ(doc->IsRotaryPlate(), !c.fixtureOff);

        // The plate's only job leaves it.
        job->SetSelected(true);
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(c.command));
        ASSERT_EQ(doc->GetJobCount(), 0);
        EXPECT_EQ(plate.GetHeightUm(), c.heightAfterUm);
        EXPECT_EQ(plate.GetStampOrientation(), 0);
        EXPECT_EQ(app->GetSettings().GetUseRotaryFixture(), 0);
        EXPECT_FALSE(doc->IsRotaryPlate());
        EXPECT_EQ(View().GetScaledDC().GetPlateSize(), KX_COORD(600000, 300000));
        EmptyQueue();
    }
    // Only the deletions asked to be confirmed.
    for (const std::string& box : boxes)
        EXPECT_EQ(box, "Delete the selected jobs and their files?");
}

// A plate draws the fixture it burns on. The cup's plate, lower than its window, draws the
// fixture in its middle and within it: the plate's border shows, and the usable area below the
// plate keeps its grey. A flat plate beside it, while the fixture is on for the cup, draws none.
TEST_F(SmallRotaryEngraver, APlateDrawsTheFixtureItBurnsOn) {
    QMdiSubWindow* cupWindow = frame->GetMdiArea()->activeSubWindow();
    ASSERT_NE(PlaceRotaryJob("50"), nullptr);
    CPlatteView& cupView = View();
    ASSERT_TRUE(frame->RunCommand(ID_FILE_NEW));
    Queue("sign.tsf", "Sign");
    ASSERT_NE(PlaceQueued(), nullptr);
    CPlatteView& flatView = View();
    ASSERT_NE(&flatView, &cupView);
    ASSERT_FALSE(frame->GetActivePlatteDoc()->IsRotaryPlate()) << "the sign's plate is flat";
    // The windows maximised, and laid out anew by Options closed with OK: the cup's plate, fitted
    // to the window's width, leaves room below it.
    frame->GetMdiArea()->setActiveSubWindow(cupWindow);
    cupWindow->showMaximized();
    Options([](KX_PropertySheet&) {});

    // The fixture's ends are drawn in this grey, which nothing else on a plate has.
    const QRgb fixtureEnd = qRgb(60, 60, 60);
    const QRgb usableGrey = qRgb(128, 128, 128);
    auto grab = [](CPlatteView& view) {
        QCoreApplication::processEvents();
        return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    auto deviceRect = [](CPlatteView& view, int32_t widthUm, int32_t heightUm) {
        return view.GetScaledDC()
            .RectToDevice({0, 0, widthUm, heightUm})
            .translated(-view.GetScrollPosition());
    };

    const QImage flat = grab(flatView);
    int flatEnds = 0;
    for (int y = 0; y < flat.height(); ++y)
        for (int x = 0; x < flat.width(); ++x)
            flatEnds += flat.pixel(x, y) == fixtureEnd ? 1 : 0;
    EXPECT_EQ(flatEnds, 0) << "a flat plate draws no fixture";

    const QImage cup = grab(cupView);
    const QRect plate = deviceRect(cupView, 600000, 157074);
    const QRect usable = deviceRect(cupView, 600000, 300000);
    ASSERT_LT(usable.bottom(), cup.height()) << "the view shows the usable area below the plate";
    int inside = 0, outside = 0, coveredBelow = 0;
    for (int y = 0; y < cup.height(); ++y)
        for (int x = 0; x < cup.width(); ++x) {
            if (cup.pixel(x, y) == fixtureEnd)
                ++(plate.contains(x, y) ? inside : outside);
            const bool belowPlate = x > usable.left() + 1 && x < usable.right() - 1 &&
                                    y > plate.bottom() + 1 && y < usable.bottom() - 1;
            if (belowPlate && cup.pixel(x, y) != usableGrey)
                ++coveredBelow;
        }
    EXPECT_GT(inside, 0) << "the cup's plate draws the fixture";
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(coveredBelow, 0) << "the usable area below the plate is covered";
    // The plate's right border (on the plate's far edge) along the fixture's height.
    for (int y = plate.top() + plate.height() / 4; y < plate.bottom() - plate.height() / 4; ++y)
        EXPECT_EQ(qGray(cup.pixel(plate.right() + 1, y)), 0) << y;
    if (HasFailure())
        cup.save(QString(KORVEX_TEST_OUTPUT_DIR) + "/fixture-drawn.png");
}

// The fixture switched off in Options (it left the engraver): a plate that the Rotary page put
// onto it, which holds no job for it, shows the flat plate over the usable area at once; a plate
// whose job is for a workpiece on the fixture stays on it, as what it holds says (it asks before
// it burns), and keeps its own size in its view.
TEST_F(SmallRotaryEngraver, TheFixtureSwitchedOffInOptionsShowsAPlateWithoutJobsForItFlatAtOnce) {
    CPlatteDoc* doc = frame->GetActivePlatteDoc();
    ASSERT_NE(PlaceRotaryJob("50"), nullptr);
    ASSERT_TRUE(doc->IsRotaryPlate());
    const KX_COORD rotarySize(doc->GetPlatte().GetWidthUm(), doc->GetPlatte().GetHeightUm());
    ASSERT_EQ(rotarySize, KX_COORD(600000, 157074)) << "the circumference of 50 mm";
    CPlatteView& view = View();
    ASSERT_EQ(view.GetScaledDC().GetPlateSize(), rotarySize);

    ASSERT_TRUE(frame->RunCommand(ID_FILE_NEW));
    CPlatteDoc* byHand = frame->GetActivePlatteDoc();
    ASSERT_NE(byHand, doc);
    PutOnFixture("50");
    ASSERT_TRUE(byHand->IsRotaryPlate());
    ASSERT_EQ(View().GetScaledDC().GetPlateSize(), rotarySize);

    Options([](KX_PropertySheet& sheet) { kxtest::SwitchRotaryFixture(sheet, nullptr); });
    ASSERT_EQ(app->GetSettings().GetUseRotaryFixture(), 0);
    EXPECT_FALSE(byHand->IsRotaryPlate());
    EXPECT_EQ(View().GetScaledDC().GetPlateSize(), KX_COORD(600000, 300000));
    EXPECT_TRUE(doc->IsRotaryPlate());
    EXPECT_EQ(view.GetScaledDC().GetPlateSize(), rotarySize);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// On the fixture the plate is as high as its workpiece's circumference, 471.225 mm for 150 mm on
// this 300 mm engraver: Plate setup keeps that height and takes no more, in millimetres as in
// inches; a smaller height is taken, and the plate gets no more of it than the usable height back
// when it leaves the fixture. A flat plate, the fixture on for another, keeps the usable height
// as its limit.
TEST_F(SmallRotaryEngraver, PlateSetupOnTheFixtureTakesUpToTheCircumference) {
    const std::string higher = "The engraver takes plates up to this height: ";
    struct Case {
        const char* what;
        int32_t unit;
        const char* typedHeight; // null: untouched
        std::vector<std::string> told;
        int32_t onFixtureUm;
        int32_t offFixtureUm;
    };
    const Case cases[] = {
        {"untouched", 0, nullptr, {}, 471225, 300000},
        {"untouched, in inches", 1, nullptr, {}, 471225, 300000},
        {"beyond the circumference", 0, "500", {higher + "471.23 mm"}, 471225, 300000},
        {"less, above the usable height", 0, "400", {}, 400000, 300000},
        {"less, above the usable height, in inches", 1, "15.748", {}, 399999, 300000},
        {"less than the usable height", 0, "250", {}, 250000, 250000},
    };
    CPlatteDoc* doc = frame->GetActivePlatteDoc();
    const KX_Platte& plate = doc->GetPlatte();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(plate.GetHeightUm(), 300000);
        app->GetSettings().SetCurrentUnit(c.unit);
        KX_Job* job = PlaceRotaryJob("150");
        ASSERT_NE(job, nullptr);
        ASSERT_TRUE(doc->IsRotaryPlate());
        ASSERT_EQ(plate.GetHeightUm(), 471225);

        boxes.clear();
        ASSERT_NO_FATAL_FAILURE(PlateSetup(c.typedHeight));
        EXPECT_EQ(boxes, c.told);
        EXPECT_EQ(plate.GetHeightUm(), c.onFixtureUm);
        EXPECT_TRUE(doc->IsRotaryPlate());

        // The job leaves the plate, and with it the fixture.
        job->SetSelected(true);
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_REMOVE_JOB));
        ASSERT_FALSE(doc->IsRotaryPlate());
        EXPECT_EQ(plate.GetHeightUm(), c.offFixtureUm);
        EmptyQueue();
        if (plate.GetHeightUm() != 300000)
            ASSERT_NO_FATAL_FAILURE(PlateSetup("300"));
    }
    app->GetSettings().SetCurrentUnit(0);

    // A second plate goes onto the fixture; the first, flat, is limited as ever.
    ASSERT_TRUE(frame->RunCommand(ID_FILE_NEW));
    PutOnFixture("150");
    ASSERT_TRUE(frame->GetActivePlatteDoc()->IsRotaryPlate());
    frame->GetMdiArea()->activatePreviousSubWindow();
    ASSERT_EQ(frame->GetActivePlatteDoc(), doc);
    ASSERT_FALSE(doc->IsRotaryPlate());
    boxes.clear();
    ASSERT_NO_FATAL_FAILURE(PlateSetup("400"));
    EXPECT_EQ(boxes, std::vector<std::string>{higher + "300.00 mm"});
    EXPECT_EQ(plate.GetHeightUm(), 300000);
}

// The same engraver with the settings shown in inches, holding values that three decimals of
// an inch do not give back: 50 mm shows as 1.969 inches, which read back is 50.0126 mm.
class SmallRotaryEngraverInInch : public SmallRotaryEngraver {
public:
    void PrepareSettings() override {
        SmallRotaryEngraver::PrepareSettings();
        const std::filesystem::path ini = dir.file("win/KORVEX5.INI");
        std::string text = kxtest::ReadFile(ini);
        for (const auto& [from, to] :
             {std::pair{"CurrentUnit=0", "CurrentUnit=1"},
              std::pair{"RotaryDiameter(mm)=10.0", "RotaryDiameter(mm)=50.0"},
              std::pair{"ZProgress(mm)=0.0000", "ZProgress(mm)=0.2500"}}) {
            const size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, std::string(from).size(), to);
        }
        kxtest::WriteFile(ini, text);
    }
};

// Options > OK with every page shown and nothing typed, only the fixture switched on, keeps
// every value as the settings held it: the rotary plate is the circumference of 50 mm, the
// velocities and lengths are the ones held, and the settings file says so. A second OK
// changes nothing either.
TEST_F(SmallRotaryEngraverInInch, OptionsOkWithoutATypedValueKeepsEveryValue) {
    KX_Settings& settings = app->GetSettings();
    ASSERT_EQ(settings.GetCurrentUnit(), 1);
    const KX_Platte& plate = frame->GetActivePlatteDoc()->GetPlatte();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round == 1 ? "the fixture switched on" : "OK once more");
        Options([](KX_PropertySheet& sheet) {
            for (int page = 0; page < sheet.GetPageCount(); ++page)
                ASSERT_TRUE(sheet.SetActivePage(page));
            const int rotary = 4;
            auto* use =
                qobject_cast<QCheckBox*>(sheet.GetPageWindow(rotary)->Control(KX_PPRotary::kUse));
            ASSERT_NE(use, nullptr);
            use->setChecked(true);
            auto* diameter = qobject_cast<QLineEdit*>(
                sheet.GetPageWindow(rotary)->Control(KX_PPRotary::kDiameter));
            EXPECT_EQ(diameter->text().toStdString(), " 1.969");
        });
        EXPECT_EQ(settings.GetRotaryDiameter(), 50.0f);
        EXPECT_EQ(plate.GetHeight(), 50.0f * KX_PPRotary::kPi);
        EXPECT_EQ(settings.GetZProgress(), 0.25f);
        EXPECT_EQ(settings.GetHoneycombThickness(), 34.0f);
        EXPECT_EQ(settings.GetMaxGraveVelocity(), 1000000) << "100 cm/s";
        EXPECT_EQ(platform::GetProfileString("UserSetup", "ZProgress(mm)", "", "KORVEX5.INI"),
                  "0.2500");
        EXPECT_EQ(platform::GetProfileString("UserSetup", "RotaryDiameter(mm)", "", "KORVEX5.INI"),
                  "50.0");
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// A double click on a snap line and OK in its dialog without a change leave the line where it
// is, to the fraction of a micrometre, though the dialog shows three decimals: of an inch
// (0.984 would put it 6.4 micrometres nearer) or of a millimetre.
TEST_F(SmallRotaryEngraverInInch, TheSnapLineDialogLeftAsShownKeepsTheLinesPlace) {
    KX_RulerBar& ruler = frame->GetActiveGraverFrame()->GetRulerFrame().GetTopRuler();
    const struct {
        int unit;
        double position; // micrometres
        const char* shown;
    } cases[] = {{1, 25000, "0.984"}, {0, 23456.7, "23.457"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        app->GetSettings().SetCurrentUnit(c.unit);
        ASSERT_EQ(ruler.GetModel().AddSnapLineAt(c.position), KX_RulerModel::Change::Done);
        ruler.update();
        int pixel = 0;
        while (pixel < ruler.width() && ruler.FindSnapLineAtPixel(pixel) == 0)
            ++pixel;
        ASSERT_LT(pixel, ruler.width()) << "the snap line is not in the ruler";
        std::string shown;
        kxtest::ModalAnswers answers({kxtest::Take<KX_SnapLineDlg>([&](KX_SnapLineDlg& dialog) {
            shown = dialog.GetEdit().text().toStdString();
            QTest::mouseClick(
                dialog.findChild<QPushButton*>(QString::number(KX_SnapLineDlg::kOkId)),
                Qt::LeftButton);
        })});
        QTest::mouseDClick(&ruler, Qt::LeftButton, {}, QPoint(pixel, ruler.height() / 2));
        ASSERT_TRUE(answers.Done());
        EXPECT_EQ(shown, c.shown);
        ASSERT_EQ(ruler.GetModel().GetLineCount(), 1);
        EXPECT_EQ(ruler.GetModel().GetSnapLines()[0].Position, c.position);
        ASSERT_EQ(ruler.GetModel().DeleteSnapLine(1), KX_RulerModel::Change::Done);
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

} // namespace
