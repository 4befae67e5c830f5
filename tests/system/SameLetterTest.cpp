// What the operator sees is what is burnt: a job that shows the letter F, once with its rows
// stored bottom-up and once top-down, is placed on a plate. The plate view's picture, the job
// window, the printout (printed to PDF and rendered) and the picture that the simulated engraver
// burnt all show the same upright F at the job's place.

#include "WorkingDayFixture.h"

#include "GlyphPicture.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobQueue.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_JobQueueBar.h"
#include "jobsui/KX_JobView.h"
#include "link/Comm.h"
#include "link/KX_ProtocolType.h"
#include "link/TP_Transport.h"
#include "settings/KX_Settings.h"
#include "shell/CMainFrame.h"
#include "shell/KX_GraverFrame.h"
#include "shellcore/KX_CommandIds.h"
#include "tests/sim/SimBurnDecoder.h"
#include "tests/sim/SimPty.h"
#include "tests/sim/SimThread.h"

#include <QImage>
#include <QMdiSubWindow>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// The printout goes through the application's printer, which loads the system's print library;
// its thread-local data sits in dynamic TLS that the leak checker's thread walk cannot read on
// this C library (it stops with a fatal error after the tests passed). Pointers held only in TLS
// are not needed to find this program's leaks.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    return "use_tls=0";
}

using namespace kx_cmd;
using namespace kxday;

namespace {

constexpr double kPitch = 50.8; // micrometres a pixel at 500 dpi
constexpr int32_t kCell = 20;   // picture pixels a cell of the letter
constexpr int32_t kGrid = 254;  // five pixels
constexpr int kConnectMs = 60000;
constexpr int kRunMs = 240000;
constexpr int kPrintDpi = 300; // the rendered printout

struct LetterJob {
    std::string file;
    std::string name;
    bool topDown;
    int32_t cellX, cellY; // place in grid units
};

const std::vector<LetterJob>& LetterJobs() {
    static const std::vector<LetterJob> jobs = {
        {"bottomup.tsf", "BottomUp", false, 60, 20},
        {"topdown.tsf", "TopDown", true, 100, 20},
    };
    return jobs;
}

std::vector<std::string> ReadLetter(const QImage& image, const QRectF& area) {
    const std::vector<std::string>& letter = kxfix::LetterF();
    return kxfix::ReadGlyph(image, area, int(letter[0].size()), int(letter.size()), kxfix::DarkInk);
}

class SameLetter : public WorkingDayBase {
public:
    // Keeps the job's area of a picture for the side-by-side picture of every output.
    void Keep(const std::string& job, const QImage& image, const QRectF& area) {
        crops[job].push_back(image.copy(area.toAlignedRect())
                                 .scaled(kCropSize, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                 .convertToFormat(QImage::Format_RGB32));
    }
    // One row per job: plate view, job window, printout, burnt.
    void SaveSideBySide() {
        const int gap = 10;
        int columns = 0;
        for (const auto& [job, pictures] : crops)
            columns = std::max(columns, int(pictures.size()));
        QImage all(columns * (kCropSize.width() + gap) + gap,
                   int(crops.size()) * (kCropSize.height() + gap) + gap, QImage::Format_RGB32);
        all.fill(QColor(128, 128, 128));
        QPainter painter(&all);
        int row = 0;
        for (const auto& [job, pictures] : crops) {
            for (size_t i = 0; i < pictures.size(); ++i)
                painter.drawImage(gap + int(i) * (kCropSize.width() + gap),
                                  gap + row * (kCropSize.height() + gap), pictures[i]);
            ++row;
        }
        painter.end();
        all.save(QString::fromStdString(kShots + "letter-side-by-side.png"));
    }

    void SetUp() override {
        WorkingDayBase::SetUp();
        InstallSettings();
        ASSERT_TRUE(pty.ok());
    }
    void TearDown() override {
        sim.reset();
        TP_Close();
        Comm_Close();
        SetProtocolType(KX_ProtocolType::Unknown);
        WorkingDayBase::TearDown();
    }

    void StartEngraver() {
        kxsim::SimConfig config = kxsim::SimConfig::Firmware("4.02", 4, 460800);
        config.lineFd = pty.slave();
        sim = std::make_unique<kxsim::SimThread>(pty.master(), config);
        sim->With([](kxsim::SimEngraver& e) { e.burner().SetLogging(false); });
    }

    void PlaceLetters(CMainFrame& frame) {
        std::string spool;
        CManagerApp::GetApp()->GetSettings().GetSpoolPath(spool);
        for (const LetterJob& j : LetterJobs()) {
            kxfix::JobContent content = kxfix::GlyphJob(kxfix::LetterF(), kCell, kPitch, j.topDown);
            content.jobName = j.name;
            kxfix::WriteJobFile(spool + j.file, content);
        }
        KX_JobQueue& queue = frame.GetQueueBar()->GetQueue();
        queue.ScanSpoolDirectory(true);
        queue.ScanSpoolDirectory(true);
        for (const LetterJob& j : LetterJobs()) {
            const KX_Job* queued = queue.FindJobByFile(j.file);
            ASSERT_NE(queued, nullptr) << j.file;
            for (int line = 0; line < queue.GetJobs().GetSize(); ++line)
                if (queue.GetJobs().GetAt(line) == queued)
                    queue.SelectOnly(line);
            frame.UpdateCommandUI();
            ASSERT_TRUE(frame.RunCommand(ID_ADD_JOB)) << j.file;
        }
        CPlatteDoc& doc = *frame.GetActivePlatteDoc();
        ASSERT_EQ(doc.GetJobCount(), int(LetterJobs().size()));
        for (const LetterJob& j : LetterJobs())
            Job(doc, j).SetPosition(KX_COORD(j.cellX * kGrid, j.cellY * kGrid));
        doc.UpdateAllViews(nullptr, 0);
    }

    static KX_Job& Job(CPlatteDoc& doc, const LetterJob& j) {
        for (int i = 0; i < doc.GetJobCount(); ++i)
            if (doc.GetJobs().GetAt(i)->GetDataFileName() == j.file)
                return *doc.GetJobs().GetAt(i);
        throw std::runtime_error(j.file + " is not on the plate");
    }

    // The plate printed to PDF, rendered at kPrintDpi; the page's printable area starts at
    // `origin` pixels of the picture.
    QImage PrintedPlate(CPlatteView& view, QPointF& origin) {
        const QString pdf = QString::fromStdString(kShots + "letter-print.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Landscape);
        EXPECT_GE(view.Print(printer), 1);
        const QRectF paint = printer.pageLayout().paintRect(QPageLayout::Millimeter);
        origin = paint.topLeft() * (kPrintDpi / 25.4);
        QProcess render;
        const QString prefix = QString::fromStdString(kShots + "letter-print");
        render.start("pdftoppm", {"-r", QString::number(kPrintDpi), "-png", "-f", "1", "-l", "1",
                                  "-singlefile", pdf, prefix});
        EXPECT_TRUE(render.waitForFinished(60000)) << "pdftoppm (poppler-utils) renders the PDF";
        EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
        return QImage(prefix + ".png");
    }

    kxsim::SimPty pty;
    kxtest::ScopedEnv port{"KORVEX_COM1", pty.devicePath()};
    std::unique_ptr<kxsim::SimThread> sim;
    std::map<std::string, std::vector<QImage>> crops;
    static constexpr QSize kCropSize{100, 140};
};

TEST_F(SameLetter, PlateViewJobWindowPrintoutAndBurnShowTheSameLetter) {
    StartEngraver();
    const std::vector<std::string>& upright = kxfix::LetterF();
    auto app = MakeApp();
    ASSERT_TRUE(app->InitInstance());
    CMainFrame& frame = *app->GetMainFrame();
    ASSERT_TRUE(ShowFrame(frame));
    ASSERT_NO_FATAL_FAILURE(PlaceLetters(frame));
    CPlatteDoc& doc = *frame.GetActivePlatteDoc();
    CPlatteView& view = frame.GetActiveGraverFrame()->GetView();

    // 1. The plate view's picture (WYSIWYG), zoomed in to the jobs.
    frame.UpdateCommandUI();
    ASSERT_TRUE(frame.RunCommand(ID_WYSIWYG));
    for (int i = 0; i < 6 && frame.RunCommand(ID_ZOOM_IN); ++i)
        frame.UpdateCommandUI();
    doc.SelectAllJobs(false, true);
    QCoreApplication::processEvents();
    const QImage plate = view.viewport()->grab().toImage();
    plate.save(QString::fromStdString(kShots + "letter-plate-view.png"));
    for (const LetterJob& j : LetterJobs()) {
        KX_JobRect r;
        Job(doc, j).GetRect(r);
        const QRect area = view.GetScaledDC().RectToDevice(r).translated(-view.GetScrollPosition());
        Keep(j.name, plate, area);
        EXPECT_EQ(ReadLetter(plate, area), upright)
            << j.name << " on the plate view:" << kxfix::GlyphText(ReadLetter(plate, area));
    }

    // 2. The job window, opened with a double click on the job.
    for (const LetterJob& j : LetterJobs()) {
        KX_JobRect r;
        Job(doc, j).GetRect(r);
        const QPoint centre =
            view.GetScaledDC().RectToDevice(r).center() - view.GetScrollPosition();
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        KX_JobView* jobView = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (KX_JobView* v : frame.findChildren<KX_JobView*>())
                    if (v->GetJob() == &Job(doc, j))
                        jobView = v;
                return jobView != nullptr;
            },
            5000))
            << j.name;
        QCoreApplication::processEvents();
        const QImage window = jobView->grab().toImage();
        window.save(QString::fromStdString(kShots + "letter-job-window-" + j.name + ".png"));
        const KX_COORD size = Job(doc, j).GetWorkpieceSizeUm();
        const QRect area(jobView->GetScaledDC().PointToDevice({0, 0}),
                         jobView->GetScaledDC().PointToDevice({size.x, size.y}));
        Keep(j.name, window, area);
        EXPECT_EQ(ReadLetter(window, area), upright)
            << j.name << " in the job window:" << kxfix::GlyphText(ReadLetter(window, area));
    }

    // The operator closes the job windows; the plate is the active window again.
    for (KX_JobView* v : frame.findChildren<KX_JobView*>()) {
        QWidget* window = v;
        while (window && !qobject_cast<QMdiSubWindow*>(window))
            window = window->parentWidget();
        ASSERT_NE(window, nullptr);
        window->close();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.findChildren<KX_JobView*>().isEmpty(); }, 5000));
    ASSERT_EQ(frame.GetActivePlatteDoc(), &doc);

    // 3. The printout.
    QPointF origin;
    const QImage printed = PrintedPlate(view, origin);
    ASSERT_FALSE(printed.isNull());
    for (const LetterJob& j : LetterJobs()) {
        KX_JobRect r;
        Job(doc, j).GetRect(r);
        const double dotsPerUm = kPrintDpi / 25400.0;
        const QRectF area(origin + QPointF(r.left, r.top) * dotsPerUm,
                          QSizeF(r.Width(), r.Height()) * dotsPerUm);
        Keep(j.name, printed, area);
        EXPECT_EQ(ReadLetter(printed, area), upright)
            << j.name << " on the printout:" << kxfix::GlyphText(ReadLetter(printed, area));
    }

    // 4. The engraver burns it.
    boxes.clear();
    frame.UpdateCommandUI();
    ASSERT_TRUE(frame.RunCommand(ID_CONNECT));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.IsConnected(); }, kConnectMs));
    frame.UpdateCommandUI();
    ASSERT_TRUE(frame.RunCommand(ID_START)) << (boxes.empty() ? "" : boxes.back());
    ASSERT_TRUE(frame.GetCommands().IsLogPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.GetCommands().IsLogPending(); }, kRunMs));
    const std::vector<unsigned char> arrived =
        sim->With([](kxsim::SimEngraver& e) { return e.delivered(); });
    kxsim::SimBurnDecoder burner(4);
    ASSERT_TRUE(burner.Execute(arrived)) << burner.Error();
    const double step = app->GetSettings().GetStepSize();
    const QImage levels = burner.Picture(kPitch / step, 700, 300);
    // Burnt pixels (any level) black on white, to look at beside the others.
    QImage burnt(levels.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < levels.height(); ++y)
        for (int x = 0; x < levels.width(); ++x)
            burnt.scanLine(y)[x] = levels.constScanLine(y)[x] != 0 ? 0 : 255;
    burnt.save(QString::fromStdString(kShots + "letter-burnt.png"));
    for (const LetterJob& j : LetterJobs()) {
        KX_JobRect r;
        Job(doc, j).GetRect(r);
        const QRectF area(r.left / kPitch, r.top / kPitch, r.Width() / kPitch, r.Height() / kPitch);
        Keep(j.name, burnt, area);
        EXPECT_EQ(ReadLetter(burnt, area), upright)
            << j.name << " burnt:" << kxfix::GlyphText(ReadLetter(burnt, area));
    }
    SaveSideBySide();
}

} // namespace
