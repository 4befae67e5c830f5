/*
 * Tests the job queue bar and its copies dialog on the offscreen Qt platform. The fixture builds a
 * bar over temporary windir and spool directories, records every command the queue sends, and
 * tells the list which screen points lie over a plate view. Queue writes a job file into the spool
 * and loads it. Shown, Selected and LinePoint read the list back, so tests can drive it with QTest
 * mouse and key events and check order, selection, commands, spool files, saved sizes and dialog
 * validation.
 */
#include "JobFileFixture.h"
#include "PlateEnvironment.h"
#include "TempDir.h"
#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobsui/KX_JobListBox.h"
#include "jobsui/KX_JobQueueBar.h"
#include "jobsui/KX_MultiPlaceDlg.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using kxtest::ScopedEnv;
using kxtest::TempDir;

namespace {

class QueueBar : public ::testing::Test {
protected:
    // Declared before windirEnv, whose initializer reads windir.str(); members are built in
    // declaration order, so moving these below it would read a TempDir not yet constructed.
    TempDir windir, spool;
    ScopedEnv windirEnv{"KORVEX_WINDIR", windir.str()};
    PlateEnvironment env;
    // Held by pointer so a test can destroy the bar mid-test and read what its destructor stored.
    std::unique_ptr<KX_JobQueueBar> bar;
    // Each int handed to sendCommand, in the order sent; the tests compare it against
    // CPlatteDoc::ID_ADD_JOB.
    std::vector<int> commands;
    // Everything right of x = 10000 on the screen is a plate view.
    QRect plateView{10000, 0, 1000, 1000};

    // The language is loaded before the bar is built so its texts come from the English file, and
    // both hooks are in place before the bar is shown.
    void SetUp() override {
        TheLangIni().SetLanguageDir(KORVEX_SOURCE_DIR "/data/");
        TheLangIni().SetLanguage(QLLangIni::kEnglish);
        env.spoolPath = spool.str();
        env.materials = {NamedMaterial("Standard")};
        bar = std::make_unique<KX_JobQueueBar>();
        bar->GetQueue().sendCommand = [this](int c) { commands.push_back(c); };
        // The list asks with a global point, so a release at global (10100, 100) counts as over a
        // plate and one at a row's centre does not.
        bar->GetList().isOverPlateView = [this](const QPoint& g) { return plateView.contains(g); };
        bar->resize(240, 300);
        bar->show();
    }

    // Clears the language so later tests do not inherit the English texts.
    void TearDown() override { TheLangIni().SetLanguage(QLLangIni::kNoLanguage); }

    // The ASSERT_EQ ends only this helper on failure, not the calling test; the test then runs on
    // with one job fewer.
    void Queue(const std::string& file, const std::string& name, const char* mode = "Standard") {
        kxfix::JobContent content;
        content.jobName = name;
        content.processMode = mode;
        kxfix::WriteJobFile(spool.file(file), content);
        ASSERT_EQ(bar->GetQueue().LoadSpoolFile(file, false), 1);
    }
    QStringList Shown() const {
        QStringList texts;
        for (int i = 0; i < bar->GetList().count(); ++i) {
            texts << bar->GetList().item(i)->text();
        }
        return texts;
    }
    // Texts come in row order, not in the order the lines were clicked.
    QStringList Selected() const {
        QStringList texts;
        for (int i = 0; i < bar->GetList().count(); ++i) {
            if (bar->GetList().item(i)->isSelected()) {
                texts << bar->GetList().item(i)->text();
            }
        }
        return texts;
    }
    // Viewport coordinates of the row's centre, the form QTest events sent to Viewport() expect.
    QPoint LinePoint(int row) const {
        return bar->GetList().visualItemRect(bar->GetList().item(row)).center();
    }
    QWidget* Viewport() const { return bar->GetList().viewport(); }
    static std::string SavePicture(QWidget& widget, const char* name) {
        QDir().mkpath(KORVEX_TEST_OUTPUT_DIR);
        std::string path = std::string(KORVEX_TEST_OUTPUT_DIR) + "/" + name;
        widget.grab().save(QString::fromStdString(path));
        return path;
    }
};

TEST_F(QueueBar, ShowsQueuedJobsSortedWithFilters) {
    // The bytes are Windows-1252, and the list is expected to show them decoded as "Türschild
    // Müller". The expected order puts "badge-07" between the names starting with A and S, so case
    // does not decide the order.
    Queue("a.tsf", "T\xFCrschild M\xFCller"); // the driver writes Windows-1252
    Queue("b.tsf", "Anniversary plaque, brushed brass 120 x 80");
    Queue("c.tsf", "Stamp: Notary Meier", "Stamp");
    Queue("d.tsf", "badge-07");
    EXPECT_EQ(Shown(), (QStringList{"Anniversary plaque, brushed brass 120 x 80", "badge-07",
                                    "Stamp: Notary Meier", "Türschild Müller"}));
    // One entry per filter value plus the "All ..." entry at index 0.
    EXPECT_EQ(bar->GetProcessCombo().count(), 5);
    EXPECT_EQ(bar->GetResolutionCombo().count(), 7);
    EXPECT_EQ(bar->GetProcessCombo().currentIndex(), 0);
    EXPECT_EQ(bar->GetProcessCombo().objectName(), "1094");
    EXPECT_EQ(bar->GetList().objectName(), "1048");
    // Every child ends 6 pixels before the bar's right and bottom edges.
    EXPECT_EQ(bar->GetList().geometry().right() + 1, bar->width() - 6);
    EXPECT_EQ(bar->GetList().geometry().bottom() + 1, bar->height() - 6);
    EXPECT_LE(bar->GetResolutionCombo().geometry().right() + 1, bar->width() - 6);
    EXPECT_FALSE(
        bar->GetProcessCombo().geometry().intersects(bar->GetResolutionCombo().geometry()));
    EXPECT_FALSE(bar->GetResolutionCombo().geometry().intersects(bar->GetList().geometry()));
    EXPECT_EQ(bar->GetProcessCombo().itemText(0), "All processes");
    EXPECT_EQ(bar->GetResolutionCombo().itemText(0), "All resolutions");
    EXPECT_EQ(bar->GetResolutionCombo().itemText(2), "  600 dpi");
    EXPECT_EQ(bar->windowTitle(), "Job queue");
    // The longest filter text fits its combo box.
    for (QComboBox* combo : {&bar->GetProcessCombo(), &bar->GetResolutionCombo()}) {
        // The 30 pixels leave room inside the box beside the widest text.
        for (int i = 0; i < combo->count(); ++i) {
            EXPECT_LT(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) + 30,
                      combo->width())
                << combo->itemText(i).toStdString();
        }
    }
    SavePicture(*bar, "queue-bar.png");

    // The operator picks "Stamp" in the process combo.
    bar->GetProcessCombo().setCurrentIndex(KX_JobQueue::ProcessStamp);
    emit bar->GetProcessCombo().activated(KX_JobQueue::ProcessStamp);
    EXPECT_EQ(Shown(), (QStringList{"Stamp: Notary Meier"}));
    SavePicture(*bar, "queue-bar-stamp.png");
}

TEST_F(QueueBar, ClicksSelectAndDropsAddToThePlate) {
    Queue("a.tsf", "A");
    Queue("b.tsf", "B");
    Queue("c.tsf", "C");
    int deselected = 0;
    // Counts each time the list clears the plate's selection; each of the four clicks below adds
    // one, giving 4.
    bar->GetList().deselectPlateJobs = [&] { ++deselected; };

    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, LinePoint(1));
    EXPECT_EQ(Selected(), (QStringList{"B"}));
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, LinePoint(2));
    EXPECT_EQ(Selected(), (QStringList{"B", "C"}));
    // Ctrl on an already selected line takes it out of the selection.
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ControlModifier, LinePoint(1));
    EXPECT_EQ(Selected(), (QStringList{"C"}));
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::ShiftModifier, LinePoint(0));
    EXPECT_EQ(Selected(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(deselected, 4);
    EXPECT_TRUE(commands.empty());

    // A press on a selected line keeps the selection and starts a drag; released over a plate
    // view it asks for the selected jobs to be added.
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, LinePoint(1));
    EXPECT_TRUE(bar->GetList().IsDragging());
    // Global (10100, 100) lies inside plateView; mapping it into the viewport lets the release
    // happen there.
    QPoint overPlate = Viewport()->mapFromGlobal(QPoint(10100, 100));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, overPlate);
    EXPECT_EQ(commands, (std::vector<int>{CPlatteDoc::ID_ADD_JOB}));
    EXPECT_EQ(Selected(), (QStringList{"A", "B", "C"}));
    // The queue's own view of the selection must agree with the list's three lines.
    KX_JobArray selected;
    bar->GetQueue().GetSelectedJobs(selected);
    EXPECT_EQ(selected.GetSize(), 3);

    // Released elsewhere: a plain click, only the pressed line stays selected.
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, LinePoint(1));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, LinePoint(1));
    EXPECT_EQ(Selected(), (QStringList{"B"}));
    EXPECT_EQ(commands.size(), 1u);

    // A double click selects only that line and sends a second ID_ADD_JOB.
    QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, LinePoint(2));
    EXPECT_EQ(Selected(), (QStringList{"C"}));
    EXPECT_EQ(commands.back(), CPlatteDoc::ID_ADD_JOB);
}

// The window system delivers a press, the moves and the release to the widget Qt picks (the
// one that holds the mouse): a drag from the list ends there, gives the mouse back and other
// windows answer clicks again.
TEST_F(QueueBar, ADragThroughTheWindowSystemGivesTheMouseBack) {
    Queue("a.tsf", "A");
    Queue("b.tsf", "B");
    QPushButton other("Other");
    other.setGeometry(400, 400, 120, 40);
    other.show();
    // Events given to a QWindow reach widgets only once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    int clicked = 0;
    QObject::connect(&other, &QPushButton::clicked, [&] { ++clicked; });
    // Events go to the QWindow rather than the viewport, so Qt itself chooses the receiving widget
    // and the mouse grab.
    QWindow* window = bar->windowHandle();
    // The bar is a top-level widget, so its coordinates are the window's.
    const auto inWindow = [this](int row) { return Viewport()->mapTo(bar.get(), LinePoint(row)); };

    for (const bool drop : {true, false}) {
        SCOPED_TRACE(drop ? "dropped on the plate" : "released on the list");
        commands.clear();
        QTest::mousePress(window, Qt::LeftButton, {}, inWindow(1));
        EXPECT_TRUE(bar->GetList().IsDragging());
        // In the drop case the release point is the plate point (10100, 100) in bar coordinates.
        const QPoint release = drop ? bar->mapFromGlobal(QPoint(10100, 100)) : inWindow(1);
        QTest::mouseMove(window, release);
        QTest::mouseRelease(window, Qt::LeftButton, {}, release);
        EXPECT_FALSE(bar->GetList().IsDragging());
        // Nothing may keep the grab after the release, or the other window would not get its
        // click.
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_EQ(commands, drop ? std::vector<int>{CPlatteDoc::ID_ADD_JOB} : std::vector<int>{});
        // Nothing was selected before the press, so pressing row 1 selects B in both cases.
        EXPECT_EQ(Selected(), (QStringList{"B"}));

        const int before = clicked;
        // The button's centre: it is 120 by 40 pixels.
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, QPoint(60, 20));
        EXPECT_EQ(clicked, before + 1) << "another window answers the next click";
    }
}

TEST_F(QueueBar, KeysMoveCopyAndDelete) {
    Queue("job.tsf", "Job");
    Queue("x.tsf", "X");
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, LinePoint(0));
    // From the first line, Up moves the selection to the last line.
    QTest::keyClick(&bar->GetList(), Qt::Key_Up);
    EXPECT_EQ(Selected(), (QStringList{"X"})) << "wraps to the last line";
    QTest::keyClick(&bar->GetList(), Qt::Key_Down);
    EXPECT_EQ(Selected(), (QStringList{"Job"}));

    // Ctrl+D writes a copy into the spool as "1job.tsf" and adds a second "Job" line, leaving one
    // line selected.
    QTest::keyClick(&bar->GetList(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(std::filesystem::exists(spool.file("1job.tsf")));
    EXPECT_EQ(Shown(), (QStringList{"Job", "Job", "X"}));
    EXPECT_EQ(Selected().size(), 1);

    // The prepared answer turns down the delete question, so the first Delete shows it and keeps
    // all three lines.
    env.answers = {{"S_AskToDeleteJob", false}};
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, LinePoint(2));
    QTest::keyClick(&bar->GetList(), Qt::Key_Delete);
    EXPECT_EQ(env.messages.back(), "STRINGS:S_AskToDeleteJob");
    EXPECT_EQ(Shown().size(), 3);
    // With the answer cleared, the same Delete removes X from the list and its file from the
    // spool.
    env.answers.clear();
    QTest::keyClick(&bar->GetList(), Qt::Key_Delete);
    EXPECT_EQ(Shown(), (QStringList{"Job", "Job"}));
    EXPECT_FALSE(std::filesystem::exists(spool.file("x.tsf")));
}

TEST_F(QueueBar, KeepsItsSizeInTheSettingsFile) {
    bar->resize(300, 420);
    // Destroying the bar writes its size into KORVEX5.INI; the stored 294 by 414 are 6 below the
    // 300 by 420 it was resized to.
    bar.reset();
    EXPECT_EQ(platform::GetPrivateProfileInt("UserSetup", "QueueWidth", 0, "KORVEX5.INI"), 294);
    EXPECT_EQ(platform::GetPrivateProfileInt("UserSetup", "QueueHeight", 0, "KORVEX5.INI"), 414);
    KX_JobQueueBar again;
    EXPECT_EQ(again.size(), QSize(294, 414));
    // The new bar is sized 294 by 414 from the file while its size hint reports the full 300 by
    // 420.
    EXPECT_EQ(again.sizeHint(), QSize(300, 420));
}

TEST(MultiPlaceDlg, CopiesFromOneTo999) {
    KX_MultiPlaceDlg dlg;
    EXPECT_EQ(dlg.GetCopies(), 2);
    auto* edit = dlg.findChild<QLineEdit*>("1101");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "2");
    // SetCopies clamps: 0 becomes 1 and 1000 becomes 999, and the edit shows the clamped value.
    dlg.SetCopies(0);
    EXPECT_EQ(dlg.GetCopies(), 1);
    EXPECT_EQ(edit->text(), "1");
    dlg.SetCopies(1000);
    EXPECT_EQ(dlg.GetCopies(), 999);
    EXPECT_EQ(edit->text(), "999");
    dlg.SetCopies(2);
    // The language is loaded only after the clamping checks, and the dialog is shown so its labels
    // have their laid-out sizes.
    TheLangIni().SetLanguageDir(KORVEX_SOURCE_DIR "/data/");
    TheLangIni().SetLanguage(QLLangIni::kEnglish);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Place copies");
    QStringList texts;
    for (QLabel* label : dlg.findChildren<QLabel*>()) {
        texts << label->text();
        // Wrapped or not, the whole text fits the label.
        int needed =
            label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_LE(needed, label->height()) << label->text().toStdString();
        if (!label->wordWrap()) {
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
        }
    }
    EXPECT_EQ(texts,
              (QStringList{"Each selected job is placed with this many copies in all:", "copies"}));
    QDir().mkpath(KORVEX_TEST_OUTPUT_DIR);
    dlg.grab().save(KORVEX_TEST_OUTPUT_DIR "/multiplace.png");
    // Clears the language so later tests do not inherit the English texts.
    TheLangIni().SetLanguage(QLLangIni::kNoLanguage);
}

// OK takes a whole number of copies from 1 to 999. Anything else is refused with the framework's
// message, and the dialog stays open with the typed text selected.
TEST(MultiPlaceDlg, OkTakesOnlyAWholeNumberOfCopiesInItsRange) {
    std::vector<std::string> boxes;
    // Records each message text and answers IDOK at once, so no box waits for input.
    platform::SetMessageBoxHandler([&boxes](const std::string& text, const std::string&, unsigned) {
        boxes.push_back(text);
        return platform::IDOK;
    });
    const struct {
        const char* typed;
        const char* message; // none: taken
    } cases[] = {
        {"3", nullptr},
        {"999", nullptr},
        {"0", "Please enter an integer between 1 and 999."},
        {"1000", "Please enter an integer between 1 and 999."},
        {"2.5", "Please enter an integer."},
        {"", "Please enter an integer."},
        {"x", "Please enter an integer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        KX_MultiPlaceDlg dlg;
        dlg.show();
        auto* edit = dlg.findChild<QLineEdit*>(QString::number(KX_MultiPlaceDlg::kCopiesId));
        ASSERT_NE(edit, nullptr);
        // Select all, then Backspace, clears the default "2" before the case's text is typed.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, c.typed);
        boxes.clear();
        // The button named "1" is the dialog's OK button.
        QTest::mouseClick(dlg.findChild<QPushButton*>("1"), Qt::LeftButton);
        if (c.message == nullptr) {
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(dlg.GetCopies(), std::stoi(c.typed));
            // The streamed boxes.front() is evaluated only when the check fails, and then boxes is
            // not empty.
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        } else {
            EXPECT_TRUE(dlg.isVisible());
            // A refused entry leaves the copies at kDefaultCopies.
            EXPECT_EQ(dlg.GetCopies(), KX_MultiPlaceDlg::kDefaultCopies);
            EXPECT_EQ(boxes, std::vector<std::string>{c.message});
            EXPECT_EQ(edit->selectedText(), edit->text());
        }
    }
    // Restores the default message box behaviour for later tests.
    platform::SetMessageBoxHandler({});
}

} // namespace
