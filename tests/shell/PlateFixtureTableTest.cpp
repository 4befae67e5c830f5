// Every plate burns on its own fixture: the whole manager, through its frame, documents and
// controller, with the simulated engraver of protocol type 2 or 4. A plate flat or on the rotary
// fixture (by its job, by hand, by a job since removed, opened from a file, opened with its
// fixture job's file missing), beside other plates or a fixture switched by hand, started by
// Start or asked for first during another plate's run: its burn is its own (lines and picture as
// it burns sent alone with the settings at its own fixture), or the operator is asked before
// anything is sent and Cancel sends nothing; no box names a workpiece of 0 mm; every job asked
// for is burnt once, or the operator is told which not. The rows cover every pair of the four
// sides at least once.
#include "ModalAnswer.h"
#include "OptionsSheet.h"
#include "PlatesOnEngraver.h"

#include "foundation/QLLangIni.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_RotaryFixture.h"
#include "jobsui/KX_PlatteSetupDlg.h"
#include "platform/NumericLocale.h"
#include "settings/KX_Settings.h"
#include "sheets/KX_DataExchange.h"
#include "shell/KX_PlateFileCommands.h"
#include "shellcore/KX_CommandIds.h"

#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace kx_cmd;
using namespace kxplates;

namespace {

// How the plate under test came to be what it is.
enum class Made { Flat, ByJob, ByHand, JobRemoved, FromFile, FileMissing };
// What else is open, placed or switched after it.
enum class Around { Nothing, FlatPlate, Cup, Bottle, SwitchedByHand };
// How its jobs are asked for.
enum class Started { ByStart, FirstInFlatRun, FirstInFixtureRun };

struct FixtureCase {
    Made made;
    Around around;
    Started started;
    int type;
};

std::string CaseName(const FixtureCase& c) {
    static const char* const made[] = {"Flat",       "ByJob",    "ByHand",
                                       "JobRemoved", "FromFile", "FileMissing"};
    static const char* const around[] = {"Alone", "BesideAFlatPlate", "BesideACup", "BesideABottle",
                                         "FixtureSwitchedByHand"};
    static const char* const started[] = {"ByStart", "FirstInAFlatRun", "FirstInAFixtureRun"};
    return std::string(made[int(c.made)]) + around[int(c.around)] + started[int(c.started)] +
           "Type" + std::to_string(c.type);
}

// Every pair of two sides at least once: each way the plate is made beside each surrounding,
// the start and the protocol type following from the two so that they meet each other and
// every value of the other sides.
std::vector<FixtureCase> PairwiseCases() {
    std::vector<FixtureCase> cases;
    for (int made = 0; made <= int(Made::FileMissing); ++made)
        for (int around = 0; around <= int(Around::SwitchedByHand); ++around) {
            const int k = made + around;
            cases.push_back({Made(made), Around(around), Started(k % 3), k % 2 == 0 ? 2 : 4});
        }
    return cases;
}

// The workpieces: the plate under test is for the cup when it is on the fixture.
constexpr float kCupMm = 50;
const char* const kCup = "50";
const char* const kBottle = "80";
const KX_RotaryFixture kFlat{};
const KX_RotaryFixture kOnTheCup{true, kCupMm};
// The settings of the installation: the fixture off.
const KX_RotaryFixture kInstalled{false, 10};
// The jobs are small, in pixels of 50.8 micrometres: a few lines each, turned or not; the
// running plate's job has lines enough, turned on the fixture or not, to be asked into.
constexpr int32_t kJobWidth = 40, kJobRows = 20;
constexpr int32_t kRunWidth = 40, kRunRows = 60;

// One manager on the engraver of a protocol type runs the rows of that type one after the
// other (a connection takes seconds), each from a manager without windows, files or a fixture.
class PlateFixtureTable : public PlatesOnEngraver, public ::testing::WithParamInterface<int> {
protected:
    int Type() const override { return GetParam(); }

    FixtureCase m_case{};
    // The job log's records before the row.
    size_t m_logged = 0;
    // The burns of plates sent alone, by how the plate under test was made and by the start.
    std::map<int, Burnt> m_plateAlone, m_runAlone;

    // Every box shown, and the answer to an OK/Cancel question.
    std::vector<std::string> everyBox;
    int okCancel = platform::IDOK;
    // The plates: under test, the running one, the one around.
    size_t plate = 0, run = 0;
    // What the settings' fixture is, as the steps so far leave it.
    KX_RotaryFixture settings = kInstalled;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlatesOnEngraver::SetUp());
        QuickTicks();
        plates.reserve(4); // references to plates stay valid
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned style) {
                boxes.push_back(text);
                everyBox.push_back(text);
                if ((style & 0xF) == platform::MB_OKCANCEL)
                    return okCancel;
                if ((style & 0xF) == platform::MB_YESNOCANCEL)
                    return saveAnswer;
                return platform::DefaultAnswer(style);
            });
    }

    KX_RotaryFixture Own() const { return m_case.made == Made::Flat ? kFlat : kOnTheCup; }
    Plate& P() { return plates[plate]; }

    // A new plate window, active.
    Plate& Window(const std::string& name) {
        frame->UpdateCommandUI();
        EXPECT_TRUE(frame->RunCommand(ID_FILE_NEW));
        Plate w;
        w.window = frame->GetActiveGraverFrame();
        w.doc = &w.window->GetDocument();
        w.name = name;
        plates.push_back(w);
        return plates.back();
    }
    // The job `name` of w x h pixels spooled and placed on the plate through Add job, its corner
    // then at (x, y) micrometres; `rotary`: the diameter of its workpiece on the fixture.
    KX_Job* Put(Plate& p, const std::string& name, int32_t w, int32_t h, int32_t x, int32_t y,
                const char* rotary = nullptr) {
        kxfix::JobContent content = kxfix::StripedJob(0, w, h, kPitchUm);
        content.jobName = name;
        if (rotary)
            content.rotaryAttachment = rotary;
        return AddJob(p, content, x, y);
    }
    KX_Job* Put(Plate& p, const std::string& name, int32_t x, int32_t y,
                const char* rotary = nullptr) {
        return Put(p, name, kJobWidth, kJobRows, x, y, rotary);
    }
    // The Options sheet's Rotary page: the fixture on for that workpiece (the active plate
    // turned for it), or switched off.
    void RotaryPage(const char* diameter) {
        ASSERT_TRUE(kxtest::OptionsOk(*frame, [diameter](KX_PropertySheet& sheet) {
            kxtest::SwitchRotaryFixture(sheet, diameter);
        }));
    }
    // Runs a command of the active plate once the frame enables it.
    void Command(int id) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                frame->UpdateCommandUI();
                return frame->GetCommandAction(id)->isEnabled();
            },
            kDeadlineMs))
            << id;
        ASSERT_TRUE(frame->RunCommand(id)) << id;
    }
    // The plate saved, closed and opened again, as after a new start of the program with the
    // fixture off; `lose`: the name of a job whose data file is gone from the archive meanwhile.
    void Reopen(Plate& p, const std::string& lose = {}) {
        std::string lostFile;
        if (!lose.empty())
            lostFile = Job(p, lose)->GetDataFileName();
        const std::string file = dir.str() + "plate.plt";
        frame->GetPlateFileCommands().SetChooser([file](bool, const std::string&, std::string& to) {
            to = file;
            return true;
        });
        ASSERT_NO_FATAL_FAILURE(Activate(p));
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_SAVE));
        const size_t open = app->GetPlatteTemplate().GetDocuments().size();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_CLOSE));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return app->GetPlatteTemplate().GetDocuments().size() == open - 1; },
            kDeadlineMs));
        if (!lostFile.empty()) {
            std::string archive;
            app->GetSettings().GetArchivePath(archive);
            ASSERT_TRUE(std::filesystem::remove(archive + lostFile)) << archive + lostFile;
        }
        frame->SetRotaryFixture(kInstalled);
        settings = kInstalled;
        ASSERT_NE(frame->OpenPlate(file), nullptr);
        p.window = frame->GetActiveGraverFrame();
        p.doc = &p.window->GetDocument();
        p.job = Job(p, "Sign");
        ASSERT_NE(p.job, nullptr);
        ASSERT_EQ(p.doc->GetJobCount(), lose.empty() ? 1 : 2);
    }

    // The plate under test, with its job "Sign" (and the cup's where it stays), as the case says.
    void MakePlate() {
        plate = plates.size();
        Plate& p = Window("Tested");
        switch (m_case.made) {
        case Made::Flat:
            Put(p, "Sign", 20000, 12000);
            break;
        case Made::ByJob:
            Put(p, "Cup", 20000, 12000, kCup);
            break;
        case Made::ByHand:
        case Made::FromFile:
            ASSERT_NO_FATAL_FAILURE(RotaryPage(kCup));
            Put(p, "Sign", 20000, 12000);
            if (m_case.made == Made::FromFile) {
                ASSERT_NO_FATAL_FAILURE(Reopen(p));
            }
            break;
        case Made::JobRemoved:
        case Made::FileMissing: {
            KX_Job* cup = Put(p, "Cup", 40000, 12000, kCup);
            p.job = Put(p, "Sign", 20000, 12000);
            ASSERT_NE(cup, nullptr);
            if (m_case.made == Made::FileMissing) {
                ASSERT_NO_FATAL_FAILURE(Reopen(p, "Cup"));
                break;
            }
            // The cup leaves the plate; the sign stays on it.
            ASSERT_NO_FATAL_FAILURE(Select({cup}));
            ASSERT_NO_FATAL_FAILURE(Command(ID_DELETE_JOB));
            ASSERT_EQ(p.doc->GetJobCount(), 1);
            break;
        }
        }
        ASSERT_NE(P().job, nullptr);
        EXPECT_EQ(P().doc->IsRotaryPlate(), Own().inUse);
    }
    // The plate that runs while the plate under test is asked for first: flat, or on the fixture
    // for the cup.
    void MakeRun() {
        run = plates.size();
        Plate& r = Window("Running");
        if (m_case.started == Started::FirstInFixtureRun) {
            // Turned on the fixture: its width makes its lines.
            Put(r, "Mug", kRunRows, kRunWidth, 5000, 4000, kCup);
        } else {
            Put(r, "Door sign", kRunWidth, kRunRows, 5000, 4000);
        }
    }
    void MakeAround() {
        switch (m_case.around) {
        case Around::Nothing:
            return;
        case Around::FlatPlate:
            Put(Window("Flat"), "Flyer", 30000, 30000);
            return;
        case Around::Cup:
            Put(Window("Cup"), "Other cup", 30000, 30000, kCup);
            return;
        case Around::Bottle:
            Put(Window("Bottle"), "Bottle", 30000, 30000, kBottle);
            return;
        case Around::SwitchedByHand:
            // As a Start of another plate confirmed it: switched on (for a bottle) beside a flat
            // plate, off beside one on the fixture.
            settings = Own().inUse ? KX_RotaryFixture{false, settings.diameterMm}
                                   : KX_RotaryFixture{true, 80};
            frame->SetRotaryFixture(settings);
            return;
        }
    }

    // What the operator is asked at the start of the plate under test, before anything goes.
    std::vector<std::string> Question() const {
        const KX_RotaryFixture own = Own();
        if (own.SameAs(settings))
            return {};
        if (!own.inUse)
            return {"This plate is for the flat table, but the rotary fixture is switched on. "
                    "Burn the plate on the flat table?"};
        if (!settings.inUse)
            return {"This plate is for a workpiece of 50 mm on the rotary fixture, but the rotary "
                    "fixture is switched off. Burn the plate on the rotary fixture for that "
                    "workpiece?"};
        return {"This plate is for a workpiece of 50 mm on the rotary fixture, but the fixture is "
                "set for a workpiece of 80 mm. Burn the plate for the workpiece of 50 mm?"};
    }
    // What the operator is told of the plate's jobs that cannot burn.
    std::string Missing() const {
        return m_case.made == Made::FileMissing
                   ? "The job files of these jobs are missing, so they are not burnt: Cup"
                   : "";
    }
    std::vector<std::string> Told(std::vector<std::string> before) const {
        if (!Missing().empty())
            before.push_back(Missing());
        return before;
    }

    // Start in the plate's window, as the operator presses it, its questions answered `answer`,
    // on an engraver that has taken all and whose arrived bytes are forgotten.
    void PressStart(const Plate& p, int answer) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
        sim->With([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
        ASSERT_NO_FATAL_FAILURE(Activate(p));
        boxes.clear();
        okCancel = answer;
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_START));
        okCancel = platform::IDOK;
    }
    // The plate burnt sent alone, the settings' fixture at `fixture`: nothing is asked but what
    // it cannot burn.
    Burnt AloneOn(const Plate& p, const KX_RotaryFixture& fixture,
                  const std::vector<std::string>& told) {
        frame->SetRotaryFixture(fixture);
        const Burnt b = Alone(p);
        EXPECT_EQ(boxes, told) << p.name << " alone";
        return b;
    }
    // The plate under test and the running plate sent alone on their own fixtures, once for each
    // way the rows make them (each burns alike in every row).
    const Burnt& PlateAlone() {
        auto [at, fresh] = m_plateAlone.try_emplace(int(m_case.made));
        if (fresh)
            at->second = AloneOn(P(), Own(), Told({}));
        return at->second;
    }
    const Burnt& RunAlone(const KX_RotaryFixture& runs) {
        auto [at, fresh] = m_runAlone.try_emplace(int(m_case.started));
        if (fresh)
            at->second = AloneOn(plates[run], runs, {});
        return at->second;
    }

    // Start: asked first where the settings' fixture is another, Cancel sending nothing; then
    // the plate burns as it does alone on its own fixture.
    void ByStart() {
        const std::vector<std::string> question = Question();
        if (!question.empty()) {
            ASSERT_NO_FATAL_FAILURE(PressStart(P(), platform::IDCANCEL));
            EXPECT_EQ(boxes, question);
            EXPECT_FALSE(frame->GetCommands().IsLogPending());
            EXPECT_EQ(frame->GetTransState(), KX_TransState::Idle);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
            EXPECT_TRUE(sim->With([](kxsim::SimEngraver& e) { return e.delivered().empty(); }))
                << "Cancel sent something";
            EXPECT_TRUE(app->GetSettings().GetRotaryFixture().SameAs(settings));
        }
        ASSERT_NO_FATAL_FAILURE(PressStart(P(), platform::IDOK));
        EXPECT_EQ(boxes, Told(question));
        ASSERT_TRUE(frame->GetCommands().IsLogPending()) << (boxes.empty() ? "" : boxes.back());
        ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
        const Burnt burnt = Arrived();
        EXPECT_EQ(LoggedInRow(), std::vector<std::string>{P().job->GetName()});

        const Burnt& alone = PlateAlone();
        ASSERT_GT(alone.lines, 0);
        ExpectBurnt(burnt, alone);
    }

    // Burn selected jobs first in the plate's window, all its jobs selected, while the other
    // plate runs: taken into that run where the two burn on one fixture, refused and told
    // otherwise; the run burns as the plates do alone.
    void FirstInAnotherRun() {
        const bool onFixture = m_case.started == Started::FirstInFixtureRun;
        const KX_RotaryFixture runs = onFixture ? kOnTheCup : kFlat;
        const bool taken = Own().SameAs(runs);
        Plate& r = plates[run];
        // The running plate's own questions answered OK.
        ASSERT_NO_FATAL_FAILURE(PressStart(r, platform::IDOK));
        ASSERT_TRUE(frame->GetCommands().IsLogPending()) << (boxes.empty() ? "" : boxes.back());
        ASSERT_NO_FATAL_FAILURE(UntilBurning(r));
        boxes.clear();
        std::vector<KX_Job*> all;
        for (int i = 0; i < P().doc->GetJobCount(); ++i)
            all.push_back(P().doc->GetJobs().GetAt(i));
        ASSERT_NO_FATAL_FAILURE(AskFirst(P(), all));
        const QLLangIni& lang = TheLangIni();
        if (!taken)
            EXPECT_EQ(boxes, std::vector<std::string>{
                                 lang.GetText("INFOS", "I_INTERMEDIATE_OTHER_FIXTURE") + " " +
                                 lang.GetText("INFOS", "I_INTERMEDIATE_NOT_PREPARED")});
        else if (!Missing().empty())
            EXPECT_EQ(boxes,
                      std::vector<std::string>{Missing() + "\n\n" +
                                               lang.GetText("INFOS", "I_INTERMEDIATE_OTHER_JOBS")});
        else
            EXPECT_EQ(boxes, std::vector<std::string>{});
        ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
        const Burnt burnt = Arrived();
        const std::vector<std::string> logged = LoggedInRow();
        std::vector<std::string> asked = {r.job->GetName()};
        if (taken)
            asked.push_back(P().job->GetName());
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(logged, asked) << "each job asked for burnt once";
        EXPECT_FALSE(P().job->IsProcessed());

        std::vector<Burnt> parts = {RunAlone(runs)};
        if (taken)
            parts.push_back(PlateAlone());
        ExpectBurnt(burnt, Together(parts));
    }
    // The burn has the lines and picture expected, each pixel burnt once.
    void ExpectBurnt(const Burnt& burnt, const Burnt& expected) {
        EXPECT_EQ(burnt.lines, expected.lines);
        EXPECT_EQ(burnt.overlaps, 0);
        EXPECT_TRUE(burnt.picture == expected.picture);
        if (!(burnt.picture == expected.picture))
            Save(burnt, CaseName(m_case));
    }

    // The row's plates made and the plate asked for as the row says.
    void Row() {
        ASSERT_NO_FATAL_FAILURE(MakePlate());
        if (m_case.started != Started::ByStart) {
            ASSERT_NO_FATAL_FAILURE(MakeRun());
        }
        ASSERT_NO_FATAL_FAILURE(MakeAround());
        ASSERT_TRUE(app->GetSettings().GetRotaryFixture().SameAs(settings))
            << "the settings' fixture as the steps left it";
        boxes.clear();
        everyBox.clear();
        if (m_case.started == Started::ByStart) {
            ASSERT_NO_FATAL_FAILURE(ByStart());
        } else {
            ASSERT_NO_FATAL_FAILURE(FirstInAnotherRun());
        }
        for (const std::string& box : everyBox)
            EXPECT_EQ(box.find(" 0 mm"), std::string::npos) << box;
    }
    // The end of the last row: its run over, every window closed unsaved, the job files gone
    // from every folder, the settings' fixture as installed.
    void Clear() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return RunOver(); }, kRunDeadlineMs));
        for (QMdiSubWindow* window : frame->GetMdiArea()->subWindowList()) {
            QPointer<QMdiSubWindow> closing(window);
            window->close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }, kDeadlineMs));
        }
        plates.clear();
        std::string spool, work, archive;
        app->GetSettings().GetSpoolPath(spool);
        app->GetSettings().GetWorkPath(work);
        app->GetSettings().GetArchivePath(archive);
        for (const std::string& folder : {spool, work, archive})
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().extension() == ".tsf")
                    std::filesystem::remove(entry.path());
        frame->GetQueueBar()->GetQueue().ScanSpoolDirectory(false);
        ASSERT_EQ(frame->GetQueueBar()->GetQueue().GetJobs().GetSize(), 0);
        frame->SetRotaryFixture(kInstalled);
        settings = kInstalled;
        m_logged = Logged().size();
    }
    // The jobs the job log recorded in this row, sorted.
    std::vector<std::string> LoggedInRow() {
        std::vector<std::string> names = Logged();
        names.erase(names.begin(), names.begin() + std::ptrdiff_t(m_logged));
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_P(PlateFixtureTable, EveryPlateBurnsOnItsOwnFixtureOrTheOperatorIsAskedFirst) {
    // An engraver that holds the manager to its pace: a running plate runs long enough to be
    // asked into.
    kxsim::SimConfig config = kxsim::SimConfig::OfType(Type());
    config.drainBytesPerSecond = 200000;
    config.highWater = 1500;
    ASSERT_NO_FATAL_FAILURE(Start(config));
    for (const FixtureCase& c : PairwiseCases()) {
        if (c.type != Type())
            continue;
        SCOPED_TRACE(CaseName(c));
        m_case = c;
        ASSERT_NO_FATAL_FAILURE(Clear());
        Row();
    }
}

INSTANTIATE_TEST_SUITE_P(Types, PlateFixtureTable, ::testing::Values(2, 4),
                         [](const auto& info) { return "Type" + std::to_string(info.param); });

// ---- The plate's own workpiece, however the fixture was given and whatever came after

// The workpiece's diameter as a job's file gives it, and as the operator types it on the Rotary
// page (the last in inches: 2 3/8 in).
struct Workpiece {
    float mm;
    const char* job;
    const char* typed;
    int32_t unit;
};
const Workpiece kWorkpieces[] = {{50, "50", "50", KX_UNIT_MM},
                                 {80, "80", "80", KX_UNIT_MM},
                                 {53.975f, "53.975", "53.975", KX_UNIT_MM},
                                 {34.925f, "34.925", "34.925", KX_UNIT_MM},
                                 {60.325f, "60.325", "2.375", KX_UNIT_INCH}};
// How the plate got its fixture: its first job for the fixture placed while the engraver is idle
// or while another plate is sent; the Rotary page changed on a plate turned for another
// workpiece; the Rotary page looked at and left, the settings holding another workpiece; Plate
// setup closed with OK after the plate was turned.
enum class Given { JobIdle, JobInRun, PageChanged, PageUntouched, PlateSetup };
// What came after.
enum class Then { Nothing, Removed, Reopened, FileMissing, Restarted };

struct WorkpieceCase {
    int workpiece;
    Given given;
    Then then;
    int type;
};

std::string CaseName(const WorkpieceCase& c) {
    static const char* const given[] = {"JobIdle", "JobInRun", "PageChanged", "PageUntouched",
                                        "PlateSetup"};
    static const char* const then[] = {"", "Removed", "Reopened", "FileMissing", "Restarted"};
    std::string mm = kWorkpieces[c.workpiece].job;
    std::replace(mm.begin(), mm.end(), '.', '_');
    return "Workpiece" + mm + given[int(c.given)] + then[int(c.then)] + "Type" +
           std::to_string(c.type);
}

// Every workpiece, every way it was given and everything after it; the protocol types take
// turns.
std::vector<WorkpieceCase> WorkpieceCases() {
    std::vector<WorkpieceCase> cases;
    for (int w = 0; w < int(std::size(kWorkpieces)); ++w)
        for (int g = 0; g <= int(Given::PlateSetup); ++g)
            for (int t = 0; t <= int(Then::Restarted); ++t)
                cases.push_back({w, Given(g), Then(t), (w + g + t) % 2 == 0 ? 2 : 4});
    return cases;
}

// The plate under test holds the job that gave it its fixture (the cup's, or the bottle's the
// Rotary page changed) and a flat sign. Whatever is done to it, it stays on the fixture for its
// workpiece: its burn is that of a plate turned for the workpiece holding the same jobs, or the
// operator is asked before anything is sent, and Cancel sends nothing and changes no setting.
// The settings' fixture changes only by the operator's OK at a Start that begins.
// The rows of each protocol type go in parts, one test each, so that the shards of the program
// take them side by side: a parameter is type * 10 + part.
constexpr int kWorkpieceParts = 4;

class PlateWorkpieceTable : public PlateFixtureTable {
protected:
    int Type() const override { return GetParam() / 10; }
    int Part() const { return GetParam() % 10; }
    WorkpieceCase m_row{};
    // The burns of plates turned for a workpiece, with the cup and the sign or the sign alone.
    std::map<std::pair<int, bool>, Burnt> m_reference;

    const Workpiece& W() const { return kWorkpieces[m_row.workpiece]; }
    KX_RotaryFixture OwnFixture() const { return {true, W().mm}; }
    // Another workpiece than the plate's.
    float OtherMm() const { return W().mm == 80 ? 50 : 80; }
    std::string Giver() const { return m_row.given == Given::PageChanged ? "Bottle" : "Cup"; }
    bool GiverBurns() const {
        return m_row.then != Then::Removed && m_row.then != Then::FileMissing;
    }
    static std::string Mm(float mm) { return platform::FormatDecimal("%g", mm); }

    // The Rotary page of the Options sheet: `typed` in the unit given, or only looked at.
    void RotaryPageTyped(const char* typed, int32_t unit) {
        KX_Settings& s = app->GetSettings();
        const int32_t before = s.GetCurrentUnit();
        s.SetCurrentUnit(unit);
        ASSERT_TRUE(kxtest::OptionsOk(*frame, [typed](KX_PropertySheet& sheet) {
            if (typed) {
                kxtest::SwitchRotaryFixture(sheet, typed);
            } else {
                ASSERT_TRUE(sheet.SetActivePage(4));
            }
        }));
        s.SetCurrentUnit(before);
    }
    // Plate setup closed with OK, the plate's width typed anew.
    void PlateSetupWidth(const char* width) {
        kxtest::ModalAnswers setup(
            {kxtest::Take<KX_PlatteSetupDlg>([width](KX_PlatteSetupDlg& dialog) {
                auto* edit =
                    dialog.findChild<QLineEdit*>(QString::number(KX_PlatteSetupDlg::IdWidth));
                ASSERT_NE(edit, nullptr);
                edit->selectAll();
                QTest::keyClicks(edit, width);
                QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            })});
        ASSERT_NO_FATAL_FAILURE(Command(ID_PLATE_SETUP));
        ASSERT_TRUE(setup.Done());
    }
    // The plate saved and closed; opened again (with the fixture off in the settings, as the
    // installation has it, unless the manager was restarted), `lose` gone from the archive.
    void SaveAndOpen(Plate& p, bool lose, bool restart) {
        const std::string lostFile = lose ? Job(p, Giver())->GetDataFileName() : "";
        const size_t jobs = size_t(p.doc->GetJobCount());
        const std::string file = dir.str() + "plate.plt";
        frame->GetPlateFileCommands().SetChooser([file](bool, const std::string&, std::string& to) {
            to = file;
            return true;
        });
        ASSERT_NO_FATAL_FAILURE(Activate(p));
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_SAVE));
        QPointer<KX_GraverFrame> window = p.window;
        ASSERT_TRUE(frame->RunCommand(ID_FILE_CLOSE));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, kDeadlineMs));
        if (lose) {
            std::string archive;
            app->GetSettings().GetArchivePath(archive);
            ASSERT_TRUE(std::filesystem::remove(archive + lostFile)) << archive + lostFile;
        }
        if (restart) {
            ASSERT_NO_FATAL_FAILURE(RestartManager());
        } else {
            frame->SetRotaryFixture(kInstalled);
            settings = kInstalled;
        }
        ASSERT_NE(frame->OpenPlate(file), nullptr);
        p.window = frame->GetActiveGraverFrame();
        p.doc = &p.window->GetDocument();
        p.job = Job(p, "Sign");
        ASSERT_NE(p.job, nullptr);
        ASSERT_EQ(size_t(p.doc->GetJobCount()), jobs);
    }
    // The manager ends as the operator ends it (its settings written) and starts again.
    void RestartManager() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return RunOver(); }, kRunDeadlineMs));
        for (Plate& other : plates)
            if (other.window)
                other.doc->SetModifiedFlag(false);
        ASSERT_NO_FATAL_FAILURE(PlatesOnEngraver::RestartManager());
        const KX_RotaryFixture read = app->GetSettings().GetRotaryFixture();
        EXPECT_TRUE(read.inUse);
        // The settings file keeps it to a tenth of a millimetre.
        EXPECT_EQ(std::lround(read.diameterMm * 10), std::lround(W().mm * 10));
        settings = read;
    }

    // The plate under test made as the row says, with its cup (or bottle) and its sign.
    void MakeWorkpiecePlate() {
        plate = plates.size();
        Window("Tested");
        const float other = OtherMm();
        switch (m_row.given) {
        case Given::JobIdle:
        case Given::PlateSetup:
        case Given::PageUntouched:
            Put(P(), "Cup", 40000, 12000, W().job);
            break;
        case Given::JobInRun: {
            // Another plate is sent; the cup's job arrives on the empty plate meanwhile.
            run = plates.size();
            Plate& r = Window("Running");
            Put(r, "Door sign", kRunWidth, 400, 5000, 4000);
            ASSERT_NO_FATAL_FAILURE(PressStart(r, platform::IDOK));
            ASSERT_TRUE(frame->GetCommands().IsLogPending());
            ASSERT_EQ(frame->GetTransState(), KX_TransState::Sending);
            Put(P(), "Cup", 40000, 12000, W().job);
            EXPECT_EQ(frame->GetTransState(), KX_TransState::Sending)
                << "the cup came while the other plate was sent";
            break;
        }
        case Given::PageChanged: {
            const std::string bottle = Mm(other);
            Put(P(), "Bottle", 40000, 12000, bottle.c_str());
            ASSERT_TRUE(P().doc->GetFixtureToBurn().SameAs(KX_RotaryFixture{true, other}));
            ASSERT_NO_FATAL_FAILURE(RotaryPageTyped(W().typed, W().unit));
            break;
        }
        }
        P().job = nullptr;
        Put(P(), "Sign", 20000, 12000);
        if (m_row.given == Given::JobInRun) {
            ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
        }
        if (m_row.given == Given::PageUntouched) {
            // The settings hold another workpiece, as a Start of another plate confirmed it.
            frame->SetRotaryFixture(KX_RotaryFixture{true, other});
            settings = KX_RotaryFixture{true, other};
            ASSERT_NO_FATAL_FAILURE(Activate(P()));
            ASSERT_NO_FATAL_FAILURE(RotaryPageTyped(nullptr, KX_UNIT_MM));
        }
        if (m_row.given == Given::PlateSetup) {
            ASSERT_NO_FATAL_FAILURE(Activate(P()));
            ASSERT_NO_FATAL_FAILURE(PlateSetupWidth("700"));
            EXPECT_FLOAT_EQ(P().doc->GetPlatte().GetWidth(), 700);
        }
    }
    // What came after.
    void ThenAfter() {
        switch (m_row.then) {
        case Then::Nothing:
            return;
        case Then::Removed:
            ASSERT_NO_FATAL_FAILURE(Activate(P()));
            ASSERT_NO_FATAL_FAILURE(Select({Job(P(), Giver())}));
            ASSERT_NO_FATAL_FAILURE(Command(ID_DELETE_JOB));
            ASSERT_EQ(P().doc->GetJobCount(), 1);
            return;
        case Then::Reopened:
        case Then::FileMissing:
            ASSERT_NO_FATAL_FAILURE(SaveAndOpen(P(), m_row.then == Then::FileMissing, false));
            return;
        case Then::Restarted:
            // Burnt once, the operator confirming the fixture; then the manager restarts.
            ASSERT_NO_FATAL_FAILURE(StartChecked());
            ASSERT_NO_FATAL_FAILURE(SaveAndOpen(P(), false, true));
            return;
        }
    }

    // The burn of a plate turned for the workpiece by its first job (the cup's) holding the cup
    // and the sign where the rows have them, or turned by the Rotary page while empty and holding
    // the sign alone; sent alone with the settings at the plate's fixture.
    const Burnt& Reference() {
        const auto key = std::make_pair(m_row.workpiece, GiverBurns());
        auto [at, fresh] = m_reference.try_emplace(key);
        if (!fresh)
            return at->second;
        const size_t before = plates.size();
        Window("Reference");
        Plate& r = plates.back();
        if (GiverBurns()) {
            Put(r, "Cup", 40000, 12000, W().job);
        } else {
            RotaryPageTyped(Mm(W().mm).c_str(), KX_UNIT_MM);
        }
        r.job = nullptr;
        Put(r, "Sign", 20000, 12000);
        EXPECT_TRUE(r.doc->GetFixtureToBurn().SameAs(OwnFixture()));
        at->second = AloneOn(r, OwnFixture(), {});
        Close(r);
        plates.resize(before);
        frame->SetRotaryFixture(kInstalled);
        return at->second;
    }

    // The question of a Start where the settings hold another fixture than the plate's.
    // The settings file keeps the diameter to a tenth of a millimetre: a plate whose workpiece it
    // keeps alike is not asked about, also after a restart.
    std::vector<std::string> WorkpieceQuestion() const {
        if (settings.inUse && std::lround(settings.diameterMm * 10) == std::lround(W().mm * 10))
            return {};
        const std::string own = Mm(W().mm);
        if (!settings.inUse)
            return {"This plate is for a workpiece of " + own +
                    " mm on the rotary fixture, but the rotary fixture is switched off. Burn the "
                    "plate on the rotary fixture for that workpiece?"};
        return {"This plate is for a workpiece of " + own +
                " mm on the rotary fixture, but the fixture is set for a workpiece of " +
                Mm(settings.diameterMm) + " mm. Burn the plate for the workpiece of " + own +
                " mm?"};
    }
    // Start of the plate under test, its jobs reset: asked first where the settings' fixture is
    // another, Cancel sending nothing and changing no setting; then OK burns the plate as the
    // reference plate burns, and the settings hold the plate's fixture.
    void StartChecked() {
        ASSERT_NO_FATAL_FAILURE(ResetJobs(P()));
        const std::vector<std::string> question = WorkpieceQuestion();
        const std::string missing =
            m_row.then == Then::FileMissing
                ? "The job files of these jobs are missing, so they are not burnt: " + Giver()
                : "";
        if (!question.empty()) {
            ASSERT_NO_FATAL_FAILURE(PressStart(P(), platform::IDCANCEL));
            EXPECT_EQ(boxes, question);
            EXPECT_FALSE(frame->GetCommands().IsLogPending());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs));
            EXPECT_TRUE(sim->With([](kxsim::SimEngraver& e) { return e.delivered().empty(); }))
                << "Cancel sent something";
            EXPECT_TRUE(app->GetSettings().GetRotaryFixture().SameAs(settings));
        }
        m_logged = Logged().size();
        ASSERT_NO_FATAL_FAILURE(PressStart(P(), platform::IDOK));
        std::vector<std::string> told = question;
        if (!missing.empty())
            told.push_back(missing);
        EXPECT_EQ(boxes, told);
        ASSERT_TRUE(frame->GetCommands().IsLogPending()) << (boxes.empty() ? "" : boxes.back());
        ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
        const Burnt burnt = Arrived();
        std::vector<std::string> logged = {"Sign"};
        if (GiverBurns())
            logged.push_back(Giver());
        std::sort(logged.begin(), logged.end());
        EXPECT_EQ(LoggedInRow(), logged);
        if (!question.empty())
            settings = OwnFixture();
        EXPECT_TRUE(app->GetSettings().GetRotaryFixture().SameAs(settings));
        const Burnt& reference = Reference();
        ASSERT_GT(reference.lines, 0);
        ExpectBurnt(burnt, reference);
    }

    void WorkpieceRow() {
        ASSERT_NO_FATAL_FAILURE(Reference());
        ASSERT_NO_FATAL_FAILURE(MakeWorkpiecePlate());
        ASSERT_NO_FATAL_FAILURE(ThenAfter());
        boxes.clear();
        everyBox.clear();
        // The plate is its workpiece's, and the steps left the settings' fixture alone.
        EXPECT_TRUE(P().doc->IsRotaryPlate());
        EXPECT_TRUE(P().doc->GetFixtureToBurn().SameAs(OwnFixture()))
            << P().doc->GetFixtureToBurn().inUse << " " << P().doc->GetFixtureToBurn().diameterMm;
        ASSERT_TRUE(app->GetSettings().GetRotaryFixture().SameAs(settings))
            << "the settings' fixture as the steps left it";
        ASSERT_NO_FATAL_FAILURE(StartChecked());
        for (const std::string& box : everyBox)
            EXPECT_EQ(box.find(" 0 mm"), std::string::npos) << box;
    }
};

TEST_P(PlateWorkpieceTable, APlateKeepsItsWorkpieceWhateverGaveItAndCameAfter) {
    kxsim::SimConfig config = kxsim::SimConfig::OfType(Type());
    config.drainBytesPerSecond = 200000;
    config.highWater = 1500;
    ASSERT_NO_FATAL_FAILURE(Start(config));
    int ofType = 0;
    for (const WorkpieceCase& c : WorkpieceCases()) {
        if (c.type != Type() || ofType++ % kWorkpieceParts != Part())
            continue;
        SCOPED_TRACE(CaseName(c));
        m_row = c;
        m_case = FixtureCase{};
        ASSERT_NO_FATAL_FAILURE(Clear());
        WorkpieceRow();
    }
}

INSTANTIATE_TEST_SUITE_P(Types, PlateWorkpieceTable,
                         ::testing::Values(20, 21, 22, 23, 40, 41, 42, 43), [](const auto& info) {
                             return "Type" + std::to_string(info.param / 10) + "Part" +
                                    std::to_string(info.param % 10);
                         });

} // namespace
