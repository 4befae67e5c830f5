// Every number field of the manager as the operator types into it, reached through the main
// frame, under the "C" locale and under a German user's, whose keypad's decimal key types a
// comma: the parameter bar, the job and laser position bars, the marker dialog, Plate setup, the
// snap line dialog, the settings pages and MultiPlace. A typed comma is the field's decimal point
// and shows as one; a text that is still no number, and a sign where the field takes none, is
// refused in sight (a message, or the field showing its value again) and changes nothing. No
// field reads "2,5" as 25, nor "2a5", "2 5", "2e5" or "1e2" as any number: a key that is no
// part of a number stays in the field for its check.
#include "JobFileFixture.h"
#include "ManagerOnEngraver.h"
#include "ModalAnswer.h"
#include "NumberTyping.h"
#include "OptionsSheet.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobQueue.h"
#include "jobs/KX_Marker.h"
#include "jobsui/KX_JobQueueBar.h"
#include "jobsui/KX_MultiPlaceDlg.h"
#include "jobsui/KX_PlatteSetupDlg.h"
#include "jobsui/KX_RulerBar.h"
#include "jobsui/KX_RulerFrame.h"
#include "jobsui/KX_SnapLineDlg.h"
#include "sheets/KX_MarkerPosDlg.h"
#include "sheets/KX_PPExhaust.h"
#include "sheets/KX_PPLayers.h"
#include "sheets/KX_PPOffset.h"
#include "shell/KX_GraverFrame.h"
#include "shell/KX_JobPositionBar.h"
#include "shell/KX_LaserPositionBar.h"
#include "shell/KX_ParamBar.h"
#include "shellcore/KX_CommandIds.h"
#include "tests/sim/SimEngraver.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>

using namespace kx_cmd;

namespace {

constexpr int kDeadlineMs = 10000;
// What a bar's field is given before each text: a value that none of the texts gives.
constexpr const char* kBefore = "7.75";
// The OK button of the dialogs that keep the framework's ids.
constexpr int kDialogOk = 1;

// What became of one typed text.
struct Outcome {
    std::string shown;           // the field's text once typed
    std::optional<double> taken; // what the program took, in the field's unit; none: nothing
    std::string refusal;         // what told the operator: a message, or the field's text again
};

class DecimalComma;

// A number field as the operator reaches it, and what it takes of each of kTypings.
struct Field {
    const char* name;
    kxtest::TypingResults expected;
    // Before the first text: what the field needs (a job on the plate, a connection).
    void (*prepare)(DecimalComma&);
    // Types the keys into the field and ends the entry as the operator does.
    Outcome (*enter)(DecimalComma&, const char* keys);
};

class DecimalComma : public ManagerOnEngraver,
                     public ::testing::WithParamInterface<std::tuple<size_t, kxtest::NamedLocale>> {
public:
    void SetUp() override {
        const kxtest::NamedLocale& named = std::get<1>(GetParam());
        locale.emplace(named.locale);
        ASSERT_EQ(locale->WritesDecimalComma(), named.decimalComma)
            << "the locale " << named.locale << " is not installed";
        ASSERT_NO_FATAL_FAILURE(ManagerOnEngraver::SetUp());
        StartEngraver(kxsim::SimConfig::OfType(2));
        ASSERT_NO_FATAL_FAILURE(StartManager());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    }
    void TearDown() override {
        ManagerOnEngraver::TearDown();
        locale.reset();
    }

    CPlatteDoc& Doc() { return *frame->GetActivePlatteDoc(); }
    std::string LastBox() const { return boxes.empty() ? "" : boxes.back(); }
    bool Run(int command) {
        frame->UpdateCommandUI();
        return frame->RunCommand(command);
    }
    // A field of a bar that takes its text with Return: it is given kBefore first, then the
    // keys. A value other than kBefore afterwards is taken; a refusal shows kBefore again.
    Outcome EnterInBar(QLineEdit* field, const char* keys, const std::function<double()>& value) {
        Outcome o;
        if (field == nullptr) {
            ADD_FAILURE() << "no such field";
            return o;
        }
        kxtest::TypeOver(*field, kBefore);
        QTest::keyClick(field, Qt::Key_Return);
        const double before = value();
        EXPECT_EQ(QString::number(before).toStdString(), kBefore) << LastBox();
        const QString shownBefore = field->text();
        o.shown = kxtest::TypeOver(*field, keys);
        QTest::keyClick(field, Qt::Key_Return);
        if (value() != before)
            o.taken = value();
        else if (field->text() == shownBefore)
            o.refusal = "the field shows " + shownBefore.toStdString() + " again";
        return o;
    }

    // In a dialog: types the keys into the field and presses OK. A dialog still open refused
    // the text with the message shown last, and is cancelled. True when the dialog took it.
    bool EnterInDialog(QDialog& dialog, QLineEdit* field, const char* keys, int okId, Outcome& o) {
        if (field == nullptr) {
            ADD_FAILURE() << "the dialog has no such field";
            dialog.reject();
            return false;
        }
        o.shown = kxtest::TypeOver(*field, keys);
        boxes.clear();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(okId)), Qt::LeftButton);
        if (!dialog.isVisible())
            return dialog.result() == QDialog::Accepted;
        o.refusal = LastBox();
        dialog.reject();
        return false;
    }

    // A field of a settings page: types the keys, then OK. A refusal keeps the sheet open with
    // its message; the sheet is then cancelled.
    Outcome EnterInSheet(int command, int page, int id, const char* keys,
                         const std::function<double()>& value) {
        Outcome o;
        bool taken = false;
        EXPECT_TRUE(kxtest::WithSheet(*frame, command, [&](KX_PropertySheet& sheet) {
            ASSERT_TRUE(sheet.SetActivePage(page));
            auto* field = qobject_cast<QLineEdit*>(sheet.GetPageWindow(page)->Control(id));
            ASSERT_NE(field, nullptr) << "control " << id;
            ASSERT_TRUE(field->isEnabled()) << "control " << id;
            o.shown = kxtest::TypeOver(*field, keys);
            boxes.clear();
            taken = sheet.PressOk();
            if (!taken)
                o.refusal = LastBox();
        }));
        if (taken)
            o.taken = value();
        return o;
    }

    // One job from the spool folder in the queue, selected there.
    void QueueAJob() {
        std::string spool;
        app->GetSettings().GetSpoolPath(spool);
        kxfix::JobContent content;
        content.jobName = "Sign";
        kxfix::WriteJobFile(spool + "sign.tsf", content);
        KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
        queue.ScanSpoolDirectory(false);
        queue.ScanSpoolDirectory(false);
        ASSERT_EQ(queue.GetJobs().GetSize(), 1);
        queue.SelectOnly(0);
    }

    // The fields, each with its way of entering and of telling what the program took.

    static void Nothing(DecimalComma&) {}

    static Outcome ParameterBarThickness(DecimalComma& t, const char* keys) {
        auto* field = qobject_cast<QLineEdit*>(
            t.frame->GetParamBar()->GetControl(KX_ParamBarModel::kThickness));
        return t.EnterInBar(
            field, keys, [&t] { return double(t.Doc().GetPlatte().GetMaterial().GetThickness()); });
    }

    static void PlaceAJob(DecimalComma& t) {
        ASSERT_NO_FATAL_FAILURE(t.QueueAJob());
        ASSERT_TRUE(t.Run(ID_ADD_JOB));
        ASSERT_EQ(t.Doc().GetJobCount(), 1);
        t.Doc().GetJobs().GetAt(0)->SetSelected(true);
        // The plate view's timer lets the fields take a place while one job is selected.
        QWidget* x = t.frame->GetJobPositionBar()->GetControl(KX_JobPositionBar::XEdit);
        ASSERT_TRUE(QTest::qWaitFor([x] { return x->isEnabled(); }, kDeadlineMs));
        t.frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(t.frame));
    }
    // The place across the engraving direction: along it the engraver keeps a band free.
    static Outcome JobPositionY(DecimalComma& t, const char* keys) {
        auto* field = qobject_cast<QLineEdit*>(
            t.frame->GetJobPositionBar()->GetControl(KX_JobPositionBar::YEdit));
        return t.EnterInBar(field, keys, [&t] {
            KX_JobRect place;
            t.Doc().GetJobs().GetAt(0)->GetRect(place);
            return place.top / 1000.0;
        });
    }

    static void Connect(DecimalComma& t) {
        ASSERT_TRUE(t.Run(ID_CONNECT));
        ASSERT_TRUE(t.frame->IsConnected()) << t.LastBox();
        t.frame->UpdateCommandUI();
        QWidget* x = t.frame->GetLaserPositionBar()->GetControl(KX_LaserPositionBar::XEdit);
        ASSERT_TRUE(x->isEnabled());
    }
    // Move laser takes the fields as they are: a move that reaches the engraver took the
    // place; without one, the field shows the head's place again.
    static Outcome LaserPositionX(DecimalComma& t, const char* keys) {
        Outcome o;
        auto* field = qobject_cast<QLineEdit*>(
            t.frame->GetLaserPositionBar()->GetControl(KX_LaserPositionBar::XEdit));
        const QString shownBefore = field->text();
        o.shown = kxtest::TypeOver(*field, keys);
        EXPECT_TRUE(QTest::qWaitFor([&t] { return !t.sim->Owes(); }, kDeadlineMs));
        t.sim->With([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
        EXPECT_TRUE(t.Run(ID_LASER_MOVE));
        // What the move read from the field, before the plate view's timer shows the head's
        // place as the engraver reports it (a whole number of steps).
        const double moved = t.frame->GetLaserPosition().x / 1000.0;
        EXPECT_TRUE(QTest::qWaitFor([&t] { return !t.sim->Owes(); }, kDeadlineMs));
        if (!t.sim->With([](kxsim::SimEngraver& e) { return e.delivered().empty(); }))
            o.taken = moved;
        else if (field->text() == shownBefore)
            o.refusal = "the field shows " + shownBefore.toStdString() + " again";
        return o;
    }

    static Outcome MarkerX(DecimalComma& t, const char* keys) {
        Outcome o;
        KX_MarkerArray& markers = t.Doc().GetMarkers();
        const int before = markers.GetSize();
        bool taken = false;
        kxtest::Answer<KX_MarkerPosDlg> answer([&](KX_MarkerPosDlg& dialog) {
            taken = t.EnterInDialog(dialog, &dialog.GetEdit(KX_MarkerPosModel::Field::X), keys,
                                    KX_MarkerPosDlg::kOkId, o);
        });
        EXPECT_TRUE(t.Run(ID_ADD_MARKER));
        if (taken && markers.GetSize() > before) {
            double x = 0, y = 0;
            markers.GetAt(markers.GetSize() - 1)->GetPositionMM(x, y);
            o.taken = x;
        }
        return o;
    }

    static Outcome PlateSetupWidth(DecimalComma& t, const char* keys) {
        Outcome o;
        bool taken = false;
        kxtest::Answer<KX_PlatteSetupDlg> answer([&](KX_PlatteSetupDlg& dialog) {
            auto* width = dialog.findChild<QLineEdit*>(QString::number(KX_PlatteSetupDlg::IdWidth));
            taken = t.EnterInDialog(dialog, width, keys, kDialogOk, o);
        });
        EXPECT_TRUE(t.Run(ID_PLATE_SETUP));
        if (taken)
            o.taken = t.Doc().GetPlatte().GetWidth();
        return o;
    }

    static void AddSnapLine(DecimalComma& t) {
        KX_RulerBar& ruler = t.frame->GetActiveGraverFrame()->GetRulerFrame().GetTopRuler();
        ASSERT_EQ(ruler.GetModel().AddSnapLineAt(25000), KX_RulerModel::Change::Done);
        ruler.update();
    }
    // A double click on the line in the ruler opens its dialog; a refusal is the dialog's own
    // warning box.
    static Outcome SnapLine(DecimalComma& t, const char* keys) {
        Outcome o;
        KX_RulerBar& ruler = t.frame->GetActiveGraverFrame()->GetRulerFrame().GetTopRuler();
        int pixel = 0;
        while (pixel < ruler.width() && ruler.FindSnapLineAtPixel(pixel) == 0)
            ++pixel;
        if (pixel == ruler.width()) {
            ADD_FAILURE() << "the snap line is not in the ruler";
            return o;
        }
        bool taken = false;
        std::string warning;
        kxtest::ModalAnswers answers({
            kxtest::Take<KX_SnapLineDlg>([&](KX_SnapLineDlg& dialog) {
                taken = t.EnterInDialog(dialog, &dialog.GetEdit(), keys, KX_SnapLineDlg::kOkId, o);
                if (!taken)
                    o.refusal = warning;
            }),
            kxtest::Take<QMessageBox>(
                [&](QMessageBox& box) {
                    warning = box.text().toStdString();
                    box.button(QMessageBox::Ok)->click();
                },
                "the snap line dialog's warning"),
        });
        QTest::mouseDClick(&ruler, Qt::LeftButton, {}, QPoint(pixel, ruler.height() / 2));
        if (taken)
            o.taken = ruler.GetModel().GetSnapLines()[0].Position / 1000.0;
        return o;
    }

    static Outcome OptionsVentDelay(DecimalComma& t, const char* keys) {
        const int exhaust = 1;
        return t.EnterInSheet(ID_OPTIONS, exhaust, KX_PPExhaust::kVentDelay, keys,
                              [&t] { return double(t.app->GetSettings().GetVentDelay()); });
    }
    static Outcome OptionsLayerCount(DecimalComma& t, const char* keys) {
        const int layers = 6;
        return t.EnterInSheet(ID_OPTIONS, layers, KX_PPLayers::kLayerCount, keys,
                              [&t] { return double(t.app->GetSettings().GetLayerCount()); });
    }
    // An engraver type whose head has offsets to set.
    static void OffsetEngraver(DecimalComma& t) { t.app->GetSettings().SetEngraverType(1, false); }
    static Outcome ServiceOffsetX(DecimalComma& t, const char* keys) {
        const int offset = 1;
        return t.EnterInSheet(ID_SERVICE, offset, KX_PPOffset::kOffsetX, keys, [&t] {
            float x = 0, y = 0;
            t.app->GetSettings().GetOffsets(x, y);
            return double(x);
        });
    }

    static void QueueOneJob(DecimalComma& t) { ASSERT_NO_FATAL_FAILURE(t.QueueAJob()); }
    static Outcome MultiPlaceCopies(DecimalComma& t, const char* keys) {
        Outcome o;
        bool taken = false;
        kxtest::Answer<KX_MultiPlaceDlg> answer([&](KX_MultiPlaceDlg& dialog) {
            auto* copies =
                dialog.findChild<QLineEdit*>(QString::number(KX_MultiPlaceDlg::kCopiesId));
            taken = t.EnterInDialog(dialog, copies, keys, kDialogOk, o);
        });
        EXPECT_TRUE(t.Run(ID_ADD_JOB_MULTI));
        if (taken)
            o.taken = t.Doc().GetJobCount();
        return o;
    }

    std::optional<kxtest::UserLocale> locale;
};

using kxtest::kRefused;

// What each field takes of "1,2,3", "2a5", "2 5", "2e5", "1e2", "-0,5", "2,5", "2" + keypad +
// "5" and "2.5".
const Field kFields[] = {
    // A negative value is raised to the minimum of [LaserLimits].
    {"ParameterBarThickness",
     {kRefused, kRefused, kRefused, kRefused, kRefused, 0.0, 2.5, 2.5, 2.5},
     &DecimalComma::Nothing,
     &DecimalComma::ParameterBarThickness},
    {"JobPositionY",
     {kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, 2.5, 2.5, 2.5},
     &DecimalComma::PlaceAJob,
     &DecimalComma::JobPositionY},
    {"LaserPositionX",
     {kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, 2.5, 2.5, 2.5},
     &DecimalComma::Connect,
     &DecimalComma::LaserPositionX},
    {"MarkerX",
     {kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, 2.5, 2.5, 2.5},
     &DecimalComma::Nothing,
     &DecimalComma::MarkerX},
    {"PlateSetupWidth",
     {kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, 2.5, 2.5, 2.5},
     &DecimalComma::Nothing,
     &DecimalComma::PlateSetupWidth},
    {"SnapLine",
     {kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, 2.5, 2.5, 2.5},
     &DecimalComma::AddSnapLine,
     &DecimalComma::SnapLine},
    {"OptionsVentDelay",
     {kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, 2.5, 2.5, 2.5},
     &DecimalComma::Nothing,
     &DecimalComma::OptionsVentDelay},
    {"OptionsLayerCount",
     {kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused},
     &DecimalComma::Nothing,
     &DecimalComma::OptionsLayerCount},
    // Offsets may be negative: -5 to 40 mm.
    {"ServiceOffsetX",
     {kRefused, kRefused, kRefused, kRefused, kRefused, -0.5, 2.5, 2.5, 2.5},
     &DecimalComma::OffsetEngraver,
     &DecimalComma::ServiceOffsetX},
    {"MultiPlaceCopies",
     {kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused, kRefused},
     &DecimalComma::QueueOneJob,
     &DecimalComma::MultiPlaceCopies},
};

const Field& FieldAt(size_t index) {
    return kFields[index];
}

TEST_P(DecimalComma, ACommaIsTheDecimalPointAndNoNumberIsRefusedInSight) {
    const Field& field = FieldAt(std::get<0>(GetParam()));
    ASSERT_NO_FATAL_FAILURE(field.prepare(*this));
    for (size_t i = 0; i < kxtest::kTypings.size(); ++i) {
        const kxtest::Typing& typing = kxtest::kTypings[i];
        SCOPED_TRACE(std::string("typed ") + typing.keys);
        const Outcome o = field.enter(*this, typing.keys);
        EXPECT_EQ(o.shown, typing.shown);
        if (const std::optional<double>& expected = field.expected[i]) {
            EXPECT_EQ(o.taken, expected) << o.refusal;
            EXPECT_EQ(o.refusal, "");
        } else {
            EXPECT_EQ(o.taken, std::nullopt) << "taken as " << o.taken.value_or(0);
            EXPECT_NE(o.refusal, "") << "refused out of sight";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryNumberField, DecimalComma,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(kFields)),
                                            ::testing::Values(kxtest::kCLocale,
                                                              kxtest::kGermanLocale)),
                         [](const ::testing::TestParamInfo<DecimalComma::ParamType>& info) {
                             return std::string(FieldAt(std::get<0>(info.param)).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
