// A day at the engraver as a seeded random walk: the operator's steps (windows, jobs placed and
// deleted, Plate setup and Options closed untouched, the Rotary page, plates saved, closed and
// opened again with a job's file now and then moved away, Start with its question answered OK or
// Cancel, pause, the bar's Stop, the engraver's Stop key, waiting for the end) and the
// line's faults (a frame or an answer lost, answers late, the busy flag missing, the engraver
// holding the host) through the whole manager on the simulated engraver, the invariants checked
// after every step. The seed decides the protocol type, the frame timer's interval, the
// engraver's speed, each step, each fault and where it falls.
//
// Seeds come from KORVEX_WALK_SEEDS (a list) or KORVEX_WALK_SEED (one); KORVEX_WALK_STEPS sets
// the steps a seed walks; KORVEX_WALK_VERBOSE prints them also when the seed passes. A failing
// seed prints itself and its steps, to be walked again alone; KORVEX_WALK_TYPE and
// KORVEX_WALK_TIMER walk it with another protocol type or timer interval.
#include "OptionsSheet.h"
#include "SmallRotaryEngraver.h"
#include "StoppedPlates.h"
#include "WalkRandom.h"

#include "jobsui/KX_PlatteSetupDlg.h"
#include "platform/KX_ResultCodes.h"
#include "shell/KX_PlateFileCommands.h"
#include "shellcore/KX_CommandIds.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace kx_cmd;
using namespace kxplates;
using kxwalk::WalkRandom;

namespace {

constexpr int kDefaultSteps = 40;
constexpr size_t kMostWindows = 3;
// Frame timer intervals ([UserSetup] TimerIntervall) a seed runs at.
const std::vector<int> kTimerIntervals{10, 50, 200};
// Job bytes a second the engraver burns (0: at once).
const std::vector<uint32_t> kSpeeds{0, 20000, 6000};
// Bytes of job data the engraver takes ahead before it holds the host.
constexpr size_t kHighWater = 1500;
// Of the answers that report the engraver busy, this one in so many leaves the flag out.
constexpr int kBusyMissingEvery = 3;
// Raster lines the engraver burns in a step that lets the run go on for a while.
constexpr uint64_t kLinesAWhile = 8;

// Where jobs lie on a plate: each place has its own job (its stripes and rows), so that what a
// job burns anywhere in the day can be compared with that place burnt alone. Pixels of
// kPitchUm.
struct Place {
    int x, y, rows;
};
const std::array<Place, 6> kPlaces{{{100, 100, 20},
                                    {450, 100, 60},
                                    {800, 100, 30},
                                    {100, 500, 40},
                                    {450, 500, 12},
                                    {800, 500, 50}}};
constexpr int kJobWidth = 240;
// Workpieces on the rotary fixture, as the Rotary page takes their diameters (mm).
const std::vector<std::string> kDiameters{"50", "80", "53.975", "34.925", "101.6"};
// The same workpieces as the Rotary page takes them in inches, and as millimetres.
const std::vector<std::pair<std::string, double>> kDiametersInInches{
    {"4", 101.6}, {"2.125", 53.975}, {"1.375", 34.925}};
// Plate sizes (mm) typed in Plate setup: each holds every place's job either way round, and fits
// the engraver either way round.
const std::vector<std::string> kPlateSizes{"60", "100", "150", "210", "297"};
// What a plate file that cannot be read tells, with its code, before a line with its name and
// what was wrong.
const std::string kDamagedPlate =
    "The plate file is damaged or is no plate file. Nothing was changed. (" +
    std::to_string(kx_code::kPlateFileDamaged) + ")";

kxfix::JobContent JobOfPlace(size_t place, const std::string& name) {
    kxfix::JobContent content =
        kxfix::StripedJob(int(place) + 1, kJobWidth, kPlaces[place].rows, kPitchUm);
    content.jobName = name;
    return content;
}
KX_COORD CornerOf(size_t place) {
    return KX_COORD(int32_t(kPlaces[place].x * kPitchUm), int32_t(kPlaces[place].y * kPitchUm));
}

// Seeds the walk found failing, each walked as far as it failed: the rows beside their mends
// (KORVEX_WALK_FOUND walks them).
struct FoundSeed {
    uint32_t seed;
    int steps;
    const char* fault;
};
const std::vector<FoundSeed> kFound{
    // Type 4, the engraver burning at once: after its Stop key the engraver stood where the run
    // left it, the next Start's path crossed that place after the first job's end, and the
    // bar's Stop marked that job done and logged it though it was cut short.
    {1100, 23, "a stopped head taken for the next run's progress"},
    {12, 40, "a stopped head taken for the next run's progress (type 2)"},
    // A run stopped while the raster line that ends a job still waited to be written; the same
    // plate started again wrote that job's end on its own first line, so the next bar's Stop
    // marked the job done and logged it, cut short.
    {1081, 26, "a stopped run's job end given at the next run's first line"},
    {2002, 20, "a stopped run's job end given at the next run's first line (type 2)"},
    // Type 4 at quick ticks, answers late from a Start on: the host polls on every tick and
    // writes a poll again whose answer is late, so the engraver always owed an answer and the
    // wait before the Start never ended once one was late as it began. The walk waits with the
    // answers on time until the Start. The step where 2025 failed was not seen again: its row
    // walks the whole day, both its Starts with answers late among it.
    {2025, 40, "late answers owed without end before a Start"},
    {3025, 22, "late answers owed without end before a Start, one still on its way"},
    // A plate turned for a workpiece of 101.6 mm, saved and opened again, its stamps turned
    // upright in Plate setup with its height left: it kept the circumference, 319 mm, as a flat
    // plate on an engraver 300 mm high.
    {5050, 31, "a plate off the fixture by Plate setup higher than the engraver"},
    // Type 4, no hold: the engraver's Stop key right after a resume; the host's start key, on a
    // poll written before its first answer came, reached the engraver after the key and ended
    // its stop unreported, and the run ended as finished, its first job burnt in part logged.
    {2048, 25, "a Stop key that the resume's start key read again ended unreported"},
    // Type 4: the run's second frame lost and sent again with the resume's start key; the Stop
    // key, then the start key read again from the run's last frame, whose data the engraver took
    // and burnt alone, home at their end: taken for the plate's end, the jobs burnt in part were
    // marked done and logged.
    {5058, 35, "a Stop key that a start key read again with the run's data ended unreported"},
};

std::vector<uint32_t> Seeds() {
    std::vector<uint32_t> seeds;
    if (std::getenv("KORVEX_WALK_FOUND")) {
        for (const FoundSeed& found : kFound)
            seeds.push_back(found.seed);
        return seeds;
    }
    if (const char* one = std::getenv("KORVEX_WALK_SEED"))
        return {uint32_t(std::strtoul(one, nullptr, 10))};
    std::istringstream list(std::getenv("KORVEX_WALK_SEEDS") ? std::getenv("KORVEX_WALK_SEEDS")
                                                             : "1");
    for (std::string word; list >> word;)
        seeds.push_back(uint32_t(std::strtoul(word.c_str(), nullptr, 10)));
    return seeds;
}
int StepsOf(uint32_t seed) {
    if (const char* steps = std::getenv("KORVEX_WALK_STEPS"))
        return std::atoi(steps);
    for (const FoundSeed& found : kFound)
        if (found.seed == seed)
            return found.steps;
    return kDefaultSteps;
}

// What the seed fixes for the whole day.
struct Day {
    int type;
    int timerInterval;
    uint32_t speed;
    bool holds; // the engraver holds the host while it has more than kHighWater bytes ahead
    // The workpiece the settings' fixture holds as the day begins (set on the Rotary page with
    // no plate open); empty: the fixture is off.
    std::string fixture;
};
Day DayOf(uint32_t seed) {
    WalkRandom random(seed ^ 0x5eedda75u);
    Day day;
    day.type = random.Chance(1, 2) ? 4 : 2;
    day.timerInterval = random.Pick(kTimerIntervals);
    day.speed = random.Pick(kSpeeds);
    day.holds = day.speed != 0 && random.Chance(1, 2);
    day.fixture = random.Chance(1, 2) ? random.Pick(kDiameters) : "";
    // A failing seed's day with one thing changed, to see what its fault hangs on.
    if (const char* type = std::getenv("KORVEX_WALK_TYPE"))
        day.type = std::atoi(type);
    if (const char* timer = std::getenv("KORVEX_WALK_TIMER"))
        day.timerInterval = std::atoi(timer);
    return day;
}

enum class Step {
    OpenWindow,
    OtherWindow,
    PlaceJob,
    DeleteJob,
    ResetJobs,
    Start,
    StopKeyWhileIdle,
    Pause,
    Resume,
    BarsStop,
    StopKey,
    AWhile,
    UntilTheEnd,
    PlateSetupUntouched,
    OptionsUntouched,
    SaveCloseReopen,
    RotaryPage,
    PlateSetupChanged,
    RotaryPageInches,
    ReturnJobs,
    PlaceAgain,
    DeleteSeveral,
    DamagedReopen,
};
const char* NameOf(Step s) {
    static const char* const names[] = {"open a window",
                                        "another window",
                                        "place a job",
                                        "delete a job",
                                        "reset the jobs",
                                        "Start",
                                        "Stop key idle",
                                        "pause",
                                        "resume",
                                        "the bar's Stop",
                                        "Stop key",
                                        "burn a while",
                                        "until the end",
                                        "Plate setup OK untouched",
                                        "Options OK untouched",
                                        "save, close, reopen",
                                        "Rotary page",
                                        "Plate setup changed",
                                        "Rotary page in inches",
                                        "give jobs back to the queue",
                                        "place a job from the queue again",
                                        "delete several jobs",
                                        "save, close, damage, open"};
    return names[int(s)];
}

// The line's faults of one step.
enum class Fault { None, FrameLost, AnswerLost, Late, BusyMissing, StopKeyAtFrame };
const char* NameOf(Fault f) {
    static const char* const names[] = {"",
                                        ", a data frame lost",
                                        ", an answer lost",
                                        ", answers late",
                                        ", busy flag missing",
                                        ", Stop key at a frame"};
    return names[int(f)];
}

class DayWalk : public StoppedPlates, public ::testing::WithParamInterface<uint32_t> {
protected:
    DayWalk() : m_day(DayOf(GetParam())), m_random(GetParam()) {}

    int Type() const override { return m_day.type; }

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PlatesOnEngraver::SetUp());
        std::string settings = kxtest::ReadFile(dir.file("win/KORVEX5.INI"));
        const std::string interval = "TimerIntervall=200";
        ASSERT_NE(settings.find(interval), std::string::npos);
        settings.replace(settings.find(interval), interval.size(),
                         "TimerIntervall=" + std::to_string(m_day.timerInterval));
        kxtest::WriteFile(dir.file("win/KORVEX5.INI"), settings);
        ASSERT_NO_FATAL_FAILURE(kxtest::UseSmallRotaryEngraver(dir.file("win/KORVEX5.INI")));
        platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned style) {
                boxes.push_back(text);
                if ((style & 0xF) == platform::MB_OKCANCEL)
                    return m_okCancel;
                if ((style & 0xF) == platform::MB_YESNOCANCEL)
                    return saveAnswer;
                return platform::DefaultAnswer(style);
            });
        kxsim::SimConfig config = kxsim::SimConfig::OfType(Type());
        Start(config);
        ASSERT_FALSE(HasFailure());
        ASSERT_NO_FATAL_FAILURE(References());
    }

    // Every place's job burnt alone on the first window's plate on a line without faults: the
    // reference of what that job burns; the plate emptied after.
    void References() {
        Plate p;
        p.window = frame->GetActiveGraverFrame();
        p.doc = &p.window->GetDocument();
        p.name = "Plate 1";
        plates.push_back(p);
        for (size_t place = 0; place < kPlaces.size(); ++place)
            ASSERT_NO_FATAL_FAILURE(PlaceJob(plates[0], place));
        Pace(0, 0);
        const size_t before = Logged().size();
        ForgetExecuted();
        ASSERT_NO_FATAL_FAILURE(StartPlate(plates[0]));
        ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
        const kxsim::SimBurnDecoder decoded = Executed();
        for (int i = 0; i < plates[0].doc->GetJobCount(); ++i) {
            const KX_Job& job = *plates[0].doc->GetJobs().GetAt(i);
            const size_t place = m_placeOf.at(job.GetName());
            m_references[place] = {Crop(Picture(decoded), job), LinesOf(decoded, job)};
            ASSERT_GT(m_references[place]->lines, 0) << job.GetName();
        }
        ASSERT_EQ(Logged().size(), before + kPlaces.size());
        plates[0].doc->SelectAllJobs(true, false);
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_DELETE_JOB));
        ASSERT_EQ(plates[0].doc->GetJobCount(), 0);
        ASSERT_NO_FATAL_FAILURE(AskedToDelete());
        ASSERT_TRUE(boxes.empty()) << boxes.front();
        if (!m_day.fixture.empty()) {
            ASSERT_NO_FATAL_FAILURE(FixtureOfTheDay());
        }
        Pace(m_day.speed, m_day.holds ? kHighWater : 0);
    }

    // The day begins with the fixture on for a workpiece: the first window closed, the Rotary
    // page with no plate open sets the settings' fixture, and a new window opens.
    void FixtureOfTheDay() {
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_CLOSE));
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->GetPlatteTemplate().GetDocuments().empty(); },
                                    kDeadlineMs));
        // The emptied plate is not saved.
        ASSERT_EQ(boxes, std::vector<std::string>{"Save changes to Plate1?"});
        boxes.clear();
        ASSERT_TRUE(kxtest::OptionsOk(*frame, [&](KX_PropertySheet& sheet) {
            kxtest::SwitchRotaryFixture(sheet, m_day.fixture.c_str());
        }));
        const KX_Settings& settings = app->GetSettings();
        ASSERT_EQ(settings.GetUseRotaryFixture(), 1);
        ASSERT_NEAR(settings.GetRotaryDiameter(), std::stod(m_day.fixture), 0.0005);
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_NEW));
        plates[0].window = frame->GetActiveGraverFrame();
        plates[0].doc = &plates[0].window->GetDocument();
        ASSERT_FALSE(plates[0].doc->IsRotaryPlate()) << "a new plate is flat";
        ASSERT_TRUE(boxes.empty()) << boxes.front();
    }

    // The job of that place spooled under a name of its own and placed on the plate from the
    // queue through Add job.
    void PlaceJob(Plate& p, size_t place) {
        const std::string name = "J" + std::to_string(++m_jobsMade);
        std::string spool;
        app->GetSettings().GetSpoolPath(spool);
        kxfix::WriteJobFile(spool + name + ".tsf", JobOfPlace(place, name));
        KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
        queue.ScanSpoolDirectory(false);
        queue.ScanSpoolDirectory(false);
        ASSERT_EQ(queue.GetJobs().GetSize(), 1 + int(m_queued.size())) << name;
        ASSERT_NO_FATAL_FAILURE(SelectInQueue(name));
        ASSERT_NO_FATAL_FAILURE(Activate(p));
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_ADD_JOB)) << name;
        KX_Job* job = Job(p, name);
        ASSERT_NE(job, nullptr) << name << (boxes.empty() ? "" : ": " + boxes.back());
        job->SetPosition(CornerOf(place));
        m_placeOf[name] = place;
        if (const auto& ref = m_references[place])
            reference[name] = *ref;
    }

    // Delete job asks before it deletes; the question is answered Yes.
    void AskedToDelete() {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes.front(), "Delete the selected jobs and their files?");
        boxes.clear();
    }

    // The places free on that plate.
    std::vector<size_t> FreePlaces(const Plate& p) const {
        std::vector<size_t> free;
        for (size_t place = 0; place < kPlaces.size(); ++place) {
            bool taken = false;
            for (int i = 0; i < p.doc->GetJobCount(); ++i)
                taken = taken || m_placeOf.at(p.doc->GetJobs().GetAt(i)->GetName()) == place;
            if (!taken)
                free.push_back(place);
        }
        return free;
    }
    // Jobs whose data file was moved away while their plate was closed: they cannot burn.
    std::set<std::string> m_missing;
    bool HasJobsToBurn(const Plate& p) const {
        for (int i = 0; i < p.doc->GetJobCount(); ++i) {
            const KX_Job& job = *p.doc->GetJobs().GetAt(i);
            if (!job.IsRasterDone() && m_missing.count(job.GetName()) == 0)
                return true;
        }
        return false;
    }
    Plate& Active() { return plates[m_active]; }

    // The steps the operator can take now, as the walk sees the day (not as the timing of the
    // program does, so that a seed takes the same steps each time).
    std::vector<std::pair<Step, int>> Choices() {
        std::vector<std::pair<Step, int>> choices; // a step and its weight
        const Plate& p = Active();
        const bool running = m_run.has_value();
        const bool onTheRunningPlate = running && m_run->plate == m_active;
        if (plates.size() < kMostWindows)
            choices.push_back({Step::OpenWindow, 1});
        if (plates.size() > 1)
            choices.push_back({Step::OtherWindow, 2});
        // The walk's jobs are flat: they go on flat plates.
        if (!onTheRunningPlate && !p.doc->IsRotaryPlate() && !FreePlaces(p).empty() &&
            StampsUpright(p))
            choices.push_back({Step::PlaceJob, 6});
        // Delete job waits for the engraver's run to end.
        if (!running && p.doc->GetJobCount() > 0)
            choices.push_back({Step::DeleteJob, 2});
        if (!onTheRunningPlate)
            choices.push_back({Step::PlateSetupUntouched, 1});
        choices.push_back({Step::OptionsUntouched, 1});
        if (!running) {
            choices.push_back({Step::SaveCloseReopen, 1});
            // The Rotary page turns an empty plate or lays it flat; a flat plate with jobs stays
            // flat (the page's fixture is not to be switched there).
            if (p.doc->GetJobCount() == 0 || p.doc->IsRotaryPlate())
                choices.push_back({Step::RotaryPage, 2});
            if (p.doc->GetJobCount() > 0)
                choices.push_back({Step::ResetJobs, 1});
            if (HasJobsToBurn(p))
                choices.push_back({Step::Start, 6});
            choices.push_back({Step::StopKeyWhileIdle, 1});
            if (!onTheRunningPlate)
                choices.push_back({Step::PlateSetupChanged, 2});
            if (p.doc->GetJobCount() == 0 || p.doc->IsRotaryPlate())
                choices.push_back({Step::RotaryPageInches, 1});
            if (!JobsToGiveBack(p).empty())
                choices.push_back({Step::ReturnJobs, 2});
            if (!QueuedThatFit(p).empty())
                choices.push_back({Step::PlaceAgain, 3});
            if (p.doc->GetJobCount() > 1)
                choices.push_back({Step::DeleteSeveral, 1});
            if (plates.size() > 1)
                choices.push_back({Step::DamagedReopen, 1});
            return choices;
        }
        // Protocol type 4 answers a frame it holds without its status: paused while it holds
        // the host, the engraver would never tell its pause.
        if (!m_run->paused && !m_run->stopped && m_day.speed != 0 && !(Type() == 4 && m_day.holds))
            choices.push_back({Step::Pause, 2});
        if (m_run->paused)
            choices.push_back({Step::Resume, 4});
        else
            choices.push_back({Step::UntilTheEnd, 3});
        choices.push_back({Step::BarsStop, 2});
        choices.push_back({Step::StopKey, 2});
        if (!m_run->paused)
            choices.push_back({Step::AWhile, 2});
        if (!onTheRunningPlate) {
            choices.push_back({Step::PlateSetupChanged, 1});
            if (!QueuedThatFit(p).empty())
                choices.push_back({Step::PlaceAgain, 2});
        }
        return choices;
    }
    Step Choose() {
        const std::vector<std::pair<Step, int>> choices = Choices();
        int total = 0;
        for (const auto& c : choices)
            total += c.second;
        int at = int(m_random.Below(uint32_t(total)));
        for (const auto& c : choices) {
            if (at < c.second)
                return c.first;
            at -= c.second;
        }
        return choices.back().first;
    }
    Fault ChooseFault() {
        static const std::vector<Fault> faults{
            Fault::None,       Fault::None, Fault::None,        Fault::FrameLost,
            Fault::AnswerLost, Fault::Late, Fault::BusyMissing, Fault::StopKeyAtFrame,
        };
        return m_random.Pick(faults);
    }
    // The fault on the line from now on, for this step; its place among the next job's frames
    // of job data drawn too.
    void PutFault(Fault fault) {
        const int place = 1 + int(m_random.Below(4));
        Sim([&](kxsim::SimEngraver& e) {
            kxsim::SimFaults& f = e.faults();
            f = kxsim::SimFaults{};
            switch (fault) {
            case Fault::None:
                break;
            case Fault::FrameLost:
                f.loseJobFrame = place;
                break;
            case Fault::AnswerLost:
                f.dropJobAnswer = place;
                break;
            case Fault::Late:
                f.answerDelayMs = kxstop::kLateMs;
                break;
            case Fault::BusyMissing:
                f.busyMissingEvery = kBusyMissingEvery;
                break;
            case Fault::StopKeyAtFrame:
                f.stopKey = kxsim::SimStopKey::JobFrame;
                f.stopFrame = place;
                break;
            }
        });
    }

    // What a dialog closed untouched must leave as it was: the active plate's size, turns and
    // fixture, its jobs' places, and the settings' fixture.
    using Snapshot = std::tuple<float, float, int, int, int32_t, int32_t, bool, int32_t, float,
                                std::vector<std::pair<int32_t, int32_t>>, float>;
    Snapshot Look() {
        const CPlatteDoc& doc = *Active().doc;
        const KX_Settings& settings = app->GetSettings();
        std::vector<std::pair<int32_t, int32_t>> places;
        for (int i = 0; i < doc.GetJobCount(); ++i) {
            KX_JobRect r;
            doc.GetJobs().GetAt(i)->GetRect(r);
            places.push_back({int32_t(r.left), int32_t(r.top)});
        }
        const KX_Platte& plate = doc.GetPlatte();
        return {plate.GetWidth(),
                plate.GetHeight(),
                plate.GetOrientation(),
                plate.GetStampOrientation(),
                plate.GetWidthUm(),
                plate.GetHeightUm(),
                doc.IsRotaryPlate(),
                settings.GetUseRotaryFixture(),
                settings.GetRotaryDiameter(),
                places,
                doc.GetFixtureToBurn().diameterMm};
    }
    static std::string Describe(const Snapshot& s) {
        std::ostringstream text;
        text << "plate " << std::get<0>(s) << " x " << std::get<1>(s) << " mm, orientation "
             << std::get<2>(s) << ", stamps " << std::get<3>(s) << ", " << std::get<4>(s) << " x "
             << std::get<5>(s) << " um"
             << (std::get<6>(s) ? ", rotary for " + std::to_string(std::get<10>(s)) + " mm"
                                : ", flat")
             << "; settings' fixture " << std::get<7>(s) << " for " << std::get<8>(s)
             << " mm; jobs at";
        for (const auto& [x, y] : std::get<9>(s))
            text << " (" << x << ", " << y << ")";
        return text.str();
    }
    void PlateSetupUntouched() {
        const Snapshot before = Look();
        {
            kxtest::Answer<KX_PlatteSetupDlg> answer(
                [](KX_PlatteSetupDlg& dialog) { dialog.findChild<QPushButton*>("1")->click(); });
            frame->UpdateCommandUI();
            ASSERT_TRUE(frame->RunCommand(ID_PLATE_SETUP));
            ASSERT_TRUE(answer.Answered());
        }
        const Snapshot after = Look();
        EXPECT_EQ(before, after) << "Plate setup closed untouched with OK changed\n  "
                                 << Describe(before) << "\nto\n  " << Describe(after);
    }
    void OptionsUntouched() {
        const Snapshot before = Look();
        ASSERT_TRUE(kxtest::OptionsOk(*frame, [](KX_PropertySheet&) {}));
        const Snapshot after = Look();
        EXPECT_EQ(before, after) << "Options closed untouched with OK changed\n  "
                                 << Describe(before) << "\nto\n  " << Describe(after);
    }
    // The active plate saved, closed and opened again; it holds the same jobs in the same
    // places, and what was burnt of them.
    void SaveCloseReopen() {
        Plate& p = Active();
        // Named by its window's number, which no other window of the day has.
        const std::string file =
            dir.str() + "plate" + p.name.substr(p.name.rfind(' ') + 1) + ".plt";
        frame->GetPlateFileCommands().SetChooser([file](bool, const std::string&, std::string& to) {
            to = file;
            return true;
        });
        std::vector<std::tuple<std::string, int32_t, int32_t, bool>> jobs;
        for (int i = 0; i < p.doc->GetJobCount(); ++i) {
            const KX_Job& job = *p.doc->GetJobs().GetAt(i);
            KX_JobRect r;
            job.GetRect(r);
            jobs.push_back({job.GetName(), int32_t(r.left), int32_t(r.top), job.IsRasterDone()});
        }
        const KX_RotaryFixture fixture = PlateFileFixture(*p.doc);
        // Now and then a job's data file is moved away while the plate is closed.
        std::string moved;
        std::vector<std::string> present;
        for (int i = 0; i < p.doc->GetJobCount(); ++i)
            if (m_missing.count(p.doc->GetJobs().GetAt(i)->GetName()) == 0)
                present.push_back(p.doc->GetJobs().GetAt(i)->GetName());
        if (!present.empty() && m_random.Chance(1, 3))
            moved = m_random.Pick(present);
        std::string movedFile;
        if (!moved.empty())
            movedFile = Job(p, moved)->GetDataFileName();
        ASSERT_NO_FATAL_FAILURE(Activate(p));
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_SAVE));
        const size_t open = app->GetPlatteTemplate().GetDocuments().size();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_CLOSE));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return app->GetPlatteTemplate().GetDocuments().size() == open - 1; },
            kDeadlineMs));
        if (!moved.empty()) {
            std::string archive;
            app->GetSettings().GetArchivePath(archive);
            if (m_random.Chance(1, 2)) {
                // Or it is cut short: what is left of it cannot burn the job.
                std::string data = kxtest::ReadFile(archive + movedFile);
                data.resize(m_random.Below(uint32_t(data.size())));
                kxtest::WriteFile(archive + movedFile, data);
                m_taken.back() +=
                    ", the file of " + moved + " cut to " + std::to_string(data.size()) + " bytes";
            } else {
                std::filesystem::rename(archive + movedFile, archive + movedFile + ".away");
                m_taken.back() += ", the file of " + moved + " moved away";
            }
            m_missing.insert(moved);
        }
        ASSERT_NE(frame->OpenPlate(file), nullptr);
        p.window = frame->GetActiveGraverFrame();
        p.doc = &p.window->GetDocument();
        std::vector<std::tuple<std::string, int32_t, int32_t, bool>> reopened;
        for (int i = 0; i < p.doc->GetJobCount(); ++i) {
            const KX_Job& job = *p.doc->GetJobs().GetAt(i);
            KX_JobRect r;
            job.GetRect(r);
            reopened.push_back(
                {job.GetName(), int32_t(r.left), int32_t(r.top), job.IsRasterDone()});
        }
        EXPECT_EQ(reopened, jobs) << "the plate opened again";
        // Opened again, the plate tells the same workpiece, as far as its file can.
        const KX_RotaryFixture again = p.doc->GetFixtureToBurn();
        EXPECT_EQ(again.inUse, fixture.inUse) << "the plate's fixture opened again";
        if (fixture.inUse) {
            EXPECT_NEAR(again.diameterMm, fixture.diameterMm, 0.0005) << "its workpiece";
        }
    }

    // The Options sheet's Rotary page: the fixture on for a workpiece of a diameter typed in mm,
    // or off. The change is the active plate's own: it is turned for the workpiece typed, or laid
    // flat; no other plate and not the settings' fixture change (that is confirmed at a Start).
    void RotaryPage(bool inches = false) {
        const bool on = m_random.Chance(2, 3);
        const std::pair<std::string, double> inInches =
            inches && on ? m_random.Pick(kDiametersInInches) : std::pair<std::string, double>{};
        const std::string diameter = inches ? inInches.first : on ? m_random.Pick(kDiameters) : "";
        m_taken.back() += on ? ", on for " + diameter + (inches ? " in" : " mm") : ", off";
        // The page shows and takes the diameter in the display unit.
        KX_Settings& unit = app->GetSettings();
        const int32_t unitBefore = unit.GetCurrentUnit();
        if (inches)
            unit.SetCurrentUnit(KX_UNIT_INCH);
        std::vector<KX_RotaryFixture> others;
        for (size_t i = 0; i < plates.size(); ++i)
            if (i != m_active)
                others.push_back(plates[i].doc->GetFixtureToBurn());
        const KX_RotaryFixture settingsBefore = app->GetSettings().GetRotaryFixture();
        const bool answered = kxtest::OptionsOk(*frame, [&](KX_PropertySheet& sheet) {
            kxtest::SwitchRotaryFixture(sheet, on ? diameter.c_str() : nullptr);
        });
        unit.SetCurrentUnit(unitBefore);
        ASSERT_TRUE(answered);
        const KX_RotaryFixture settings = app->GetSettings().GetRotaryFixture();
        EXPECT_EQ(settings.inUse, settingsBefore.inUse) << "the settings' fixture kept";
        EXPECT_EQ(settings.diameterMm, settingsBefore.diameterMm) << "the settings' workpiece";
        const KX_RotaryFixture plate = Active().doc->GetFixtureToBurn();
        EXPECT_EQ(Active().doc->IsRotaryPlate(), on) << "the plate turned or laid flat";
        EXPECT_EQ(plate.inUse, on) << "the plate's fixture";
        if (on) {
            EXPECT_NEAR(plate.diameterMm, inches ? inInches.second : std::stod(diameter), 0.0005)
                << "the diameter typed";
        }
        for (size_t i = 0, k = 0; i < plates.size(); ++i) {
            if (i == m_active)
                continue;
            const KX_RotaryFixture other = plates[i].doc->GetFixtureToBurn();
            EXPECT_EQ(other.inUse, others[k].inUse) << plates[i].name << " kept its fixture";
            EXPECT_EQ(other.diameterMm, others[k].diameterMm) << plates[i].name;
            ++k;
        }
    }

    // The run of a plate, from its Start to its end, as the walk judges it.
    struct Run {
        size_t plate;
        std::vector<KX_Job*> asked;      // not done at the Start
        std::vector<KX_Job*> doneBefore; // done before it: burn nothing now
        size_t logged;                   // job log records before it
        uint64_t begun;                  // jobs the engraver had begun before it
        uint64_t stopKeys;               // presses of the engraver's Stop key before it
        bool paused = false;
        bool stopped = false; // the bar's Stop
    };
    std::optional<Run> m_run;

    void Take(Step step);
    void StartRun();
    void UntilTheRunEnds();
    bool Stopped(const Run& run);
    void Judge(const Run& run);
    void AfterEveryStep();
    void OwesNothingBeforeTheRun();

    Day m_day;
    WalkRandom m_random;
    std::vector<std::string> m_taken; // the steps so far, as a failure lists them
    int m_okCancel = platform::IDOK;  // the answer to the next OK/Cancel question
    size_t m_active = 0;
    int m_jobsMade = 0;
    std::map<std::string, size_t> m_placeOf;
    std::array<std::optional<Reference>, kPlaces.size()> m_references;

    // Jobs given back to the queue from a plate, by name, in the order given back.
    std::vector<std::string> m_queued;
    int m_damaged = 0;       // plate files damaged so far
    int m_windowsOpened = 1; // plate windows opened in the day, the first among them

    // Placed on a plate whose stamps are turned a job is turned too: it burns another picture
    // than its place's reference, and the walk places none there.
    static bool StampsUpright(const Plate& p) {
        return p.doc->GetPlatte().GetStampOrientation() != 1;
    }
    // The queue's line of that job selected alone, as a click on it selects it.
    void SelectInQueue(const std::string& name) {
        KX_JobQueue& queue = frame->GetQueueBar()->GetQueue();
        const std::vector<KX_JobQueue::Line>& lines = queue.GetLines();
        for (size_t line = 0; line < lines.size(); ++line)
            if (lines[line].job && lines[line].job->GetName() == name) {
                queue.SelectOnly(int(line));
                return;
            }
        FAIL() << name << " is not in the queue";
    }
    bool Queued(const std::string& name) {
        const KX_JobArray& queued = frame->GetQueueBar()->GetQueue().GetJobs();
        for (int i = 0; i < queued.GetSize(); ++i)
            if (queued.GetAt(i)->GetName() == name)
                return true;
        return false;
    }
    // The plate's jobs whose files are there to go back to the spool folder.
    std::vector<KX_Job*> JobsToGiveBack(const Plate& p) const {
        std::vector<KX_Job*> jobs;
        for (int i = 0; i < p.doc->GetJobCount(); ++i)
            if (m_missing.count(p.doc->GetJobs().GetAt(i)->GetName()) == 0)
                jobs.push_back(p.doc->GetJobs().GetAt(i));
        return jobs;
    }
    // The jobs in the queue that can go on that plate again at their own place.
    std::vector<std::string> QueuedThatFit(const Plate& p) const {
        std::vector<std::string> fit;
        if (p.doc->IsRotaryPlate() || !StampsUpright(p))
            return fit;
        const std::vector<size_t> free = FreePlaces(p);
        for (const std::string& name : m_queued)
            if (std::find(free.begin(), free.end(), m_placeOf.at(name)) != free.end())
                fit.push_back(name);
        return fit;
    }
    // One of the jobs, or several of them (at least two), drawn from the seed.
    std::vector<KX_Job*> SomeOf(std::vector<KX_Job*> jobs, bool several) {
        const size_t count = several ? 2 + m_random.Below(uint32_t(jobs.size() - 1)) : size_t(1);
        std::vector<KX_Job*> chosen;
        while (chosen.size() < count) {
            const size_t at = m_random.Below(uint32_t(jobs.size()));
            chosen.push_back(jobs[at]);
            jobs.erase(jobs.begin() + std::ptrdiff_t(at));
        }
        return chosen;
    }
    // The places of the plate's jobs, by name.
    static std::map<std::string, std::pair<int32_t, int32_t>> PlacesOf(const Plate& p) {
        std::map<std::string, std::pair<int32_t, int32_t>> places;
        for (int i = 0; i < p.doc->GetJobCount(); ++i) {
            KX_JobRect r;
            p.doc->GetJobs().GetAt(i)->GetRect(r);
            places[p.doc->GetJobs().GetAt(i)->GetName()] = {int32_t(r.left), int32_t(r.top)};
        }
        return places;
    }
    // What a step on one plate must leave as it was: every other plate (size, turns, fixture,
    // jobs and their places) and the settings' fixture.
    std::string OthersAndSettings() {
        std::ostringstream text;
        text.precision(9);
        for (size_t i = 0; i < plates.size(); ++i) {
            if (i == m_active)
                continue;
            const CPlatteDoc& doc = *plates[i].doc;
            const KX_Platte& plate = doc.GetPlatte();
            const KX_RotaryFixture fixture = doc.GetFixtureToBurn();
            text << plates[i].name << ": " << plate.GetWidth() << " x " << plate.GetHeight()
                 << " mm, orientation " << plate.GetOrientation() << ", stamps "
                 << plate.GetStampOrientation() << ", fixture " << fixture.inUse << " "
                 << fixture.diameterMm << ", jobs";
            for (const auto& [name, at] : PlacesOf(plates[i]))
                text << " " << name << "(" << at.first << ", " << at.second << ")";
            text << "\n";
        }
        const KX_Settings& settings = app->GetSettings();
        text << "settings: fixture " << settings.GetUseRotaryFixture() << " for "
             << settings.GetRotaryDiameter() << " mm, unit " << settings.GetCurrentUnit();
        return text.str();
    }

    // Plate setup with OK after changes: a width or a height typed, portrait or landscape, the
    // stamps turned or upright. The plate takes what was set; the stamps no longer turned take
    // a rotary plate off the fixture (to a height that fits the engraver), turned stamps put no
    // flat plate on it; its jobs keep their places; no other plate and not the settings change.
    void PlateSetupChanged() {
        Plate& p = Active();
        const KX_Platte& plate = p.doc->GetPlatte();
        const bool wasRotary = p.doc->IsRotaryPlate();
        const KX_RotaryFixture fixture = p.doc->GetFixtureToBurn();
        const float widthBefore = plate.GetWidth();
        const float heightBefore = plate.GetHeight();
        const std::map<std::string, std::pair<int32_t, int32_t>> places = PlacesOf(p);
        const std::string others = OthersAndSettings();
        // On the fixture the plate is at most as high as the circumference, and the
        // circumference runs along its height: a rotary plate stays as it is turned.
        std::vector<std::string> heights;
        for (const std::string& size : kPlateSizes)
            if (!wasRotary || std::stof(size) <= heightBefore)
                heights.push_back(size);
        std::string width = m_random.Chance(1, 2) ? m_random.Pick(kPlateSizes) : "";
        const std::string height =
            !heights.empty() && m_random.Chance(1, 2) ? m_random.Pick(heights) : "";
        const int orientation = wasRotary ? plate.GetOrientation() : int(m_random.Chance(1, 2));
        const bool turned = m_random.Chance(1, 2);
        // Landscape, the width runs along the engraver's height: a wider plate is cut to it
        // (and told so), which this step does not ask for.
        const bool tooWide =
            orientation == 1 && widthBefore > float(app->GetSettings().GetUsableHeight());
        if ((width.empty() && height.empty()) || (width.empty() && tooWide))
            width = m_random.Pick(kPlateSizes);
        m_taken.back() += (width.empty() ? "" : ", width " + width) +
                          (height.empty() ? "" : ", height " + height) +
                          (orientation ? ", landscape" : ", portrait") +
                          (turned ? ", stamps turned" : ", stamps upright");
        {
            kxtest::Answer<KX_PlatteSetupDlg> answer([&](KX_PlatteSetupDlg& dialog) {
                const auto control = [&dialog](int id) {
                    return dialog.findChild<QWidget*>(QString::number(id));
                };
                const auto type = [&](int id, const std::string& text) {
                    auto* edit = qobject_cast<QLineEdit*>(control(id));
                    ASSERT_NE(edit, nullptr) << id;
                    edit->setFocus();
                    edit->selectAll();
                    QTest::keyClicks(edit, QString::fromStdString(text));
                };
                if (!width.empty())
                    type(KX_PlatteSetupDlg::IdWidth, width);
                if (!height.empty())
                    type(KX_PlatteSetupDlg::IdHeight, height);
                qobject_cast<QAbstractButton*>(control(orientation ? KX_PlatteSetupDlg::IdLandscape
                                                                   : KX_PlatteSetupDlg::IdPortrait))
                    ->click();
                qobject_cast<QAbstractButton*>(control(turned ? KX_PlatteSetupDlg::IdStampTurned
                                                              : KX_PlatteSetupDlg::IdStampUpright))
                    ->click();
                dialog.findChild<QPushButton*>("1")->click();
            });
            ASSERT_NO_FATAL_FAILURE(Activate(p));
            frame->UpdateCommandUI();
            ASSERT_TRUE(frame->RunCommand(ID_PLATE_SETUP));
            ASSERT_TRUE(answer.Answered());
        }
        EXPECT_NEAR(plate.GetWidth(), width.empty() ? widthBefore : std::stof(width), 0.005)
            << "the width";
        const bool leftTheFixture = wasRotary && !turned;
        if (!height.empty()) {
            EXPECT_NEAR(plate.GetHeight(), std::stof(height), 0.005) << "the height typed";
        } else if (leftTheFixture) {
            EXPECT_LE(plate.GetHeight(), float(app->GetSettings().GetUsableHeight()))
                << "off the fixture the plate fits the engraver";
        } else {
            EXPECT_NEAR(plate.GetHeight(), heightBefore, wasRotary ? 0 : 0.005) << "the height";
        }
        EXPECT_EQ(plate.GetOrientation(), orientation) << "the orientation";
        EXPECT_EQ(plate.GetStampOrientation(), turned ? 1 : 0) << "the stamps";
        EXPECT_EQ(p.doc->IsRotaryPlate(), wasRotary && turned) << "the plate on the fixture";
        const KX_RotaryFixture after = p.doc->GetFixtureToBurn();
        EXPECT_EQ(after.inUse, wasRotary && turned) << "the plate's fixture";
        if (after.inUse) {
            EXPECT_EQ(after.diameterMm, fixture.diameterMm) << "the plate's workpiece";
        }
        EXPECT_EQ(PlacesOf(p), places) << "the jobs keep their places";
        EXPECT_EQ(OthersAndSettings(), others) << "Plate setup changed another plate";
    }

    // Jobs given back to the queue: one, or several selected at once. They leave the plate and
    // stand in the queue, their files in the spool folder again; the other jobs stay where
    // they are.
    void ReturnJobs() {
        Plate& p = Active();
        const std::vector<KX_Job*> all = JobsToGiveBack(p);
        const bool several = all.size() > 1 && m_random.Chance(1, 2);
        const std::vector<KX_Job*> chosen = SomeOf(all, several);
        std::vector<std::string> names;
        for (KX_Job* job : chosen)
            names.push_back(job->GetName());
        std::map<std::string, std::pair<int32_t, int32_t>> places = PlacesOf(p);
        for (const std::string& name : names) {
            m_taken.back() += ", " + name;
            places.erase(name);
        }
        const std::string others = OthersAndSettings();
        std::map<std::string, std::string> files;
        for (KX_Job* job : chosen)
            files[job->GetName()] = job->GetDataFileName();
        ASSERT_NO_FATAL_FAILURE(Activate(p));
        Select(chosen);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                frame->UpdateCommandUI();
                return frame->GetCommandAction(ID_REMOVE_JOB)->isEnabled();
            },
            kxstop::kDeadlineMs))
            << "Remove job never enabled between runs";
        ASSERT_TRUE(frame->RunCommand(ID_REMOVE_JOB));
        std::string spool;
        app->GetSettings().GetSpoolPath(spool);
        for (const std::string& name : names) {
            EXPECT_EQ(Job(p, name), nullptr) << name << " left the plate";
            EXPECT_TRUE(Queued(name)) << name << " is in the queue";
            EXPECT_TRUE(std::filesystem::exists(spool + files[name]))
                << name << ": its file in the spool folder";
            m_queued.push_back(name);
        }
        EXPECT_EQ(frame->GetQueueBar()->GetQueue().GetJobs().GetSize(), int(m_queued.size()));
        EXPECT_EQ(PlacesOf(p), places) << "the other jobs keep their places";
        EXPECT_FALSE(p.doc->IsRotaryPlate());
        EXPECT_EQ(OthersAndSettings(), others);
    }

    // A job given back placed again from the queue at its own place; from now on it burns as
    // it burnt there alone.
    void PlaceAgain() {
        Plate& p = Active();
        const std::string name = m_random.Pick(QueuedThatFit(p));
        m_taken.back() += ", " + name;
        ASSERT_NO_FATAL_FAILURE(SelectInQueue(name));
        ASSERT_NO_FATAL_FAILURE(Activate(p));
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_ADD_JOB)) << name;
        KX_Job* job = Job(p, name);
        ASSERT_NE(job, nullptr) << name << (boxes.empty() ? "" : ": " + boxes.back());
        job->SetPosition(CornerOf(m_placeOf.at(name)));
        m_queued.erase(std::find(m_queued.begin(), m_queued.end(), name));
        EXPECT_FALSE(Queued(name)) << "placed, it left the queue";
        EXPECT_EQ(frame->GetQueueBar()->GetQueue().GetJobs().GetSize(), int(m_queued.size()));
    }

    // Several jobs selected and deleted with one Delete job.
    void DeleteSeveral() {
        Plate& p = Active();
        std::vector<KX_Job*> all;
        for (int i = 0; i < p.doc->GetJobCount(); ++i)
            all.push_back(p.doc->GetJobs().GetAt(i));
        const std::vector<KX_Job*> chosen = SomeOf(all, true);
        std::map<std::string, std::pair<int32_t, int32_t>> places = PlacesOf(p);
        std::vector<std::string> names;
        for (KX_Job* job : chosen) {
            names.push_back(job->GetName());
            m_taken.back() += ", " + job->GetName();
            places.erase(job->GetName());
        }
        ASSERT_NO_FATAL_FAILURE(Activate(p));
        Select(chosen);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                frame->UpdateCommandUI();
                return frame->GetCommandAction(ID_DELETE_JOB)->isEnabled();
            },
            kxstop::kDeadlineMs))
            << "Delete job never enabled between runs";
        ASSERT_TRUE(frame->RunCommand(ID_DELETE_JOB));
        ASSERT_NO_FATAL_FAILURE(AskedToDelete());
        for (const std::string& name : names)
            EXPECT_EQ(Job(p, name), nullptr) << name << " deleted";
        EXPECT_EQ(PlacesOf(p), places) << "the other jobs keep their places";
        EXPECT_EQ(frame->GetQueueBar()->GetQueue().GetJobs().GetSize(), int(m_queued.size()))
            << "the queue kept its jobs";
    }

    // The active plate saved under a name of its own and closed; its file is then cut short or
    // garbled. Opened, it is refused with a clear message, nothing else opens, and the file is
    // as the damage left it. The walk goes on without that plate.
    void DamagedReopen() {
        const std::string file = dir.str() + "damaged" + std::to_string(++m_damaged) + ".plt";
        frame->GetPlateFileCommands().SetChooser([file](bool, const std::string&, std::string& to) {
            to = file;
            return true;
        });
        ASSERT_NO_FATAL_FAILURE(Activate(Active()));
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_SAVE_AS));
        ASSERT_EQ(Active().doc->GetPathName(), file);
        const size_t open = app->GetPlatteTemplate().GetDocuments().size();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_CLOSE));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return app->GetPlatteTemplate().GetDocuments().size() == open - 1; },
            kDeadlineMs));
        plates.erase(plates.begin() + std::ptrdiff_t(m_active));
        m_active = 0;
        std::string bytes = kxtest::ReadFile(file);
        ASSERT_FALSE(bytes.empty());
        if (m_random.Chance(1, 2)) {
            bytes.resize(m_random.Below(uint32_t(bytes.size())));
            m_taken.back() += ", cut to " + std::to_string(bytes.size()) + " bytes";
        } else {
            const size_t at = Garble(bytes);
            m_taken.back() += ", garbled at byte " + std::to_string(at);
        }
        kxtest::WriteFile(file, bytes);
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_OPEN));
        EXPECT_EQ(app->GetPlatteTemplate().GetDocuments().size(), open - 1) << "a plate opened";
        ASSERT_EQ(boxes.size(), 1u) << "the damaged plate told once";
        const std::string told = kDamagedPlate + "\n" + file + ": ";
        EXPECT_EQ(boxes.front().substr(0, told.size()), told);
        EXPECT_GT(boxes.front().size(), told.size()) << "what was wrong with it";
        boxes.clear();
        EXPECT_EQ(kxtest::ReadFile(file), bytes) << "the damaged file changed";
        ASSERT_NO_FATAL_FAILURE(Activate(Active()));
    }
    // The fixture a plate's file tells when it is opened again. The file holds no workpiece: a
    // plate on the fixture tells it by its turned stamps and its height, the workpiece's
    // circumference (the walk's plates on the fixture hold no jobs that could tell it); a height
    // typed in Plate setup that is no circumference leaves it flat.
    static KX_RotaryFixture PlateFileFixture(const CPlatteDoc& doc) {
        const KX_RotaryFixture fixture = doc.GetFixtureToBurn();
        if (fixture.inUse &&
            doc.GetPlatte().GetHeight() != KX_RotaryFixture::CircumferenceMm(fixture.diameterMm))
            return KX_RotaryFixture{};
        return fixture;
    }
    // Bytes garbled so that nothing can read them: the class name of the plate's first job, or
    // the count of its markers (the file's last field; the walk's plates have none) made one
    // though no marker follows. Where, in bytes.
    size_t Garble(std::string& bytes) {
        const size_t job = bytes.find("KX_Job");
        if (job != std::string::npos && m_random.Chance(1, 2)) {
            bytes[job] = 'Q';
            return job;
        }
        const size_t count = bytes.size() - 2;
        EXPECT_EQ(bytes.substr(count), std::string(2, '\0')) << "no markers";
        bytes[count] = 1;
        return count;
    }
};

void DayWalk::StartRun() {
    Plate& p = Active();
    Run run;
    run.plate = m_active;
    for (int i = 0; i < p.doc->GetJobCount(); ++i) {
        KX_Job* job = p.doc->GetJobs().GetAt(i);
        (job->IsRasterDone() ? run.doneBefore : run.asked).push_back(job);
    }
    run.logged = Logged().size();
    run.begun = Sim([](kxsim::SimEngraver& e) { return e.jobsBegun(); });
    run.stopKeys = Sim([](kxsim::SimEngraver& e) { return e.stopKeyPresses(); });
    ForgetExecuted();
    // Start may wait for the busy of the last run's answers to fall.
    ASSERT_NO_FATAL_FAILURE(Activate(p));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            frame->UpdateCommandUI();
            return frame->GetCommandAction(ID_START)->isEnabled();
        },
        kxstop::kDeadlineMs))
        << "Start never enabled; state " << int(frame->GetTransState());
    // The fault for this run is set before the Start. The engraver owes nothing before it.
    ASSERT_NO_FATAL_FAILURE(OwesNothingBeforeTheRun());
    sim->With([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
    // Where the settings' fixture is not the plate's own, Start asks first; OK or Cancel. The
    // walk's plates that burn are flat: the question is the flat table's.
    ASSERT_FALSE(p.doc->IsRotaryPlate());
    const float diameter = app->GetSettings().GetRotaryDiameter();
    const bool asks = !app->GetSettings().HoldsFixture(p.doc->GetFixtureToBurn());
    const bool cancel = asks && m_random.Chance(1, 4);
    if (asks)
        m_taken.back() += cancel ? ", asked: Cancel" : ", asked: OK";
    boxes.clear();
    m_okCancel = cancel ? platform::IDCANCEL : platform::IDOK;
    frame->UpdateCommandUI();
    const bool ran = frame->RunCommand(ID_START);
    m_okCancel = platform::IDOK;
    ASSERT_TRUE(ran);
    if (asks) {
        ASSERT_FALSE(boxes.empty()) << "Start on the flat table asks while the fixture is on";
        // The settings take the answer only for a run that begins.
        EXPECT_EQ(boxes.front(), "This plate is for the flat table, but the rotary fixture is "
                                 "switched on. Burn the plate on the flat table?");
        EXPECT_EQ(boxes.front().find(" 0 mm"), std::string::npos) << boxes.front();
        boxes.erase(boxes.begin());
        EXPECT_NEAR(app->GetSettings().GetRotaryDiameter(), diameter, 0.0005)
            << "the fixture keeps its workpiece";
        EXPECT_EQ(app->GetSettings().GetUseRotaryFixture(), cancel ? 1 : 0);
    }
    if (cancel) {
        EXPECT_FALSE(frame->GetCommands().IsLogPending()) << "Cancel started the run";
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        // Nothing goes out: a few ticks of the frame's timer, and the engraver has had nothing.
        EXPECT_EQ(StatesDuringTicks(*frame, 5, kDeadlineMs),
                  std::set<int>{int(KX_TransState::Idle)});
        EXPECT_TRUE(Sim([](kxsim::SimEngraver& e) { return e.delivered().empty(); }))
            << "Cancel sent job data";
        for (KX_Job* job : run.asked)
            EXPECT_FALSE(job->IsRasterDone()) << job->GetName();
        return;
    }
    ASSERT_TRUE(frame->GetCommands().IsLogPending()) << (boxes.empty() ? "" : boxes.back());
    // The operator is told which jobs cannot burn, and only those.
    std::vector<std::string> missing;
    for (KX_Job* job : run.asked)
        if (m_missing.count(job->GetName()))
            missing.push_back(job->GetName());
    if (!missing.empty()) {
        ASSERT_EQ(boxes.size(), 1u) << "the jobs whose files are missing told";
        for (const std::string& name : missing)
            EXPECT_NE(boxes.front().find(name), std::string::npos) << boxes.front();
        EXPECT_EQ(boxes.front().rfind("The job files of these jobs are missing", 0), 0u)
            << boxes.front();
        boxes.clear();
    }
    m_run = run;
}

// Until the run's log is written, the controller idle and the engraver owing nothing; a run that
// the engraver's stale stop left paused at the host goes on.
void DayWalk::UntilTheRunEnds() {
    // A stop that ends the run ends it also while it is paused; only a stale one leaves the
    // pause for the operator to end.
    if (Stopped(*m_run)) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kRunDeadlineMs))
            << "a stop never ended the run; state " << int(frame->GetTransState());
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return frame->GetTransState() == KX_TransState::Paused ||
                   !frame->GetCommands().IsLogPending();
        },
        kRunDeadlineMs))
        << "the run never ended; state " << int(frame->GetTransState());
    if (frame->GetTransState() == KX_TransState::Paused) {
        ASSERT_NO_FATAL_FAILURE(GoOn());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !frame->GetCommands().IsLogPending(); }, kRunDeadlineMs))
            << "the run never ended; state " << int(frame->GetTransState());
    }
    Sim([](kxsim::SimEngraver& e) { e.faults() = kxsim::SimFaults{}; });
    ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
}

// The run was stopped: by the bar's Stop, or by the engraver's Stop key once it had begun the
// plate (a key pressed before could not stop it).
bool DayWalk::Stopped(const Run& run) {
    return run.stopped || Sim([&](kxsim::SimEngraver& e) {
               return e.stopKeyPresses() > run.stopKeys && e.jobsBegunAtStopKey() > run.begun;
           });
}

// What the engraver executed in the run against each job burnt alone: every job asked for burns
// whole, unless a stop ended the run, and then the jobs burnt whole are exactly those marked done
// and recorded in the job log; a job done before burns nothing; nothing burns outside the jobs.
void DayWalk::Judge(const Run& run) {
    const Plate& p = plates[run.plate];
    const bool stopped = Stopped(run);
    const kxsim::SimBurnDecoder executed = Executed();
    QImage outside = Picture(executed);
    std::vector<KX_Job*> whole;
    for (KX_Job* job : run.doneBefore) {
        SCOPED_TRACE(job->GetName() + " done before the run");
        EXPECT_EQ(BurnOf(executed, *job), Burn::None) << "burnt twice";
        KX_JobRect r;
        job->GetRect(r);
        outside = Without(outside, r);
    }
    for (KX_Job* job : run.asked) {
        const Burn burn = BurnOf(executed, *job);
        SCOPED_TRACE(job->GetName() + " burnt " + Text(burn) +
                     (stopped ? " in a stopped run" : ""));
        if (m_missing.count(job->GetName())) {
            EXPECT_EQ(burn, Burn::None) << "its file is missing";
        } else if (!stopped) {
            EXPECT_EQ(burn, Burn::Whole) << "a run without a stop burns every job whole";
        }
        if (burn == Burn::Whole)
            whole.push_back(job);
        EXPECT_EQ(job->IsRasterDone(), burn == Burn::Whole) << "the done mark";
        KX_JobRect r;
        job->GetRect(r);
        outside = Without(outside, r);
    }
    EXPECT_TRUE(Blank(outside)) << "the run burnt outside its jobs";
    EXPECT_EQ(LoggedSince(run.logged), Names(whole)) << "the job log of the run";
    EXPECT_EQ(frame->GetTransState(), KX_TransState::Idle);
    if (HasJobsToBurn(p)) {
        // Answers the engraver gave before the run's end may still wait at the host's end, and
        // their busy holds Start back until the status timer's busy falls.
        ASSERT_NO_FATAL_FAILURE(Activate(p));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                frame->UpdateCommandUI();
                return frame->GetCommandAction(ID_START)->isEnabled();
            },
            kxstop::kDeadlineMs))
            << "Start after the run";
        ASSERT_NO_FATAL_FAILURE(Activate(Active()));
    }
}

void DayWalk::Take(Step step) {
    Plate& p = Active();
    switch (step) {
    case Step::OpenWindow: {
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_NEW));
        Plate opened;
        opened.window = frame->GetActiveGraverFrame();
        opened.doc = &opened.window->GetDocument();
        opened.name = "Plate " + std::to_string(++m_windowsOpened);
        plates.push_back(opened);
        m_active = plates.size() - 1;
        break;
    }
    case Step::OtherWindow: {
        size_t other = m_random.Below(uint32_t(plates.size() - 1));
        m_active = other >= m_active ? other + 1 : other;
        ASSERT_NO_FATAL_FAILURE(Activate(Active()));
        break;
    }
    case Step::PlaceJob:
        ASSERT_NO_FATAL_FAILURE(PlaceJob(p, m_random.Pick(FreePlaces(p))));
        break;
    case Step::DeleteJob: {
        KX_Job* job = p.doc->GetJobs().GetAt(int(m_random.Below(uint32_t(p.doc->GetJobCount()))));
        ASSERT_NO_FATAL_FAILURE(Activate(p));
        Select({job});
        frame->UpdateCommandUI();
        const std::string name = job->GetName();
        // Delete waits for the busy of the last run's answers to fall.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                frame->UpdateCommandUI();
                return frame->GetCommandAction(ID_DELETE_JOB)->isEnabled();
            },
            kxstop::kDeadlineMs))
            << "Delete job never enabled between runs";
        ASSERT_TRUE(frame->RunCommand(ID_DELETE_JOB));
        ASSERT_NO_FATAL_FAILURE(AskedToDelete());
        EXPECT_EQ(Job(p, name), nullptr) << "deleted";
        break;
    }
    case Step::ResetJobs:
        ASSERT_NO_FATAL_FAILURE(ResetJobs(p));
        break;
    case Step::Start:
        ASSERT_NO_FATAL_FAILURE(StartRun());
        break;
    case Step::StopKeyWhileIdle:
        ASSERT_NO_FATAL_FAILURE(kxstop::StopKeyWhileIdle(*sim, Type()));
        break;
    case Step::Pause:
        // The run may have ended meanwhile: the key is then not there to press.
        frame->UpdateCommandUI();
        if (!frame->GetCommandAction(ID_BUTTON_PAUSE_START)->isEnabled()) {
            ASSERT_FALSE(frame->GetCommands().IsLogPending() &&
                         frame->GetTransState() == KX_TransState::Sending)
                << "no pause key while the plate is sent";
            break;
        }
        ASSERT_NO_FATAL_FAILURE(PauseStartKey());
        // The run may end before the engraver tells its pause.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return frame->GetTransState() == KX_TransState::Paused ||
                       !frame->GetCommands().IsLogPending();
            },
            kRunDeadlineMs));
        m_run->paused = frame->GetTransState() == KX_TransState::Paused;
        break;
    case Step::Resume:
        ASSERT_NO_FATAL_FAILURE(GoOn());
        m_run->paused = false;
        break;
    case Step::BarsStop:
        frame->UpdateCommandUI();
        if (frame->GetCommandAction(ID_STOP)->isEnabled()) {
            ASSERT_TRUE(frame->RunCommand(ID_STOP));
            m_run->stopped = true;
        }
        ASSERT_NO_FATAL_FAILURE(UntilTheRunEnds());
        ASSERT_NO_FATAL_FAILURE(Judge(*m_run));
        m_run.reset();
        break;
    case Step::StopKey:
        Sim([](kxsim::SimEngraver& e) { e.PressStopKey(); });
        ASSERT_NO_FATAL_FAILURE(UntilTheRunEnds());
        ASSERT_NO_FATAL_FAILURE(Judge(*m_run));
        m_run.reset();
        break;
    case Step::AWhile: {
        const auto lines = [this] {
            return Sim([](kxsim::SimEngraver& e) { return e.burner().RasterLines(); });
        };
        const uint64_t before = lines();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return lines() >= before + kLinesAWhile ||
                       frame->GetTransState() == KX_TransState::Paused ||
                       !frame->GetCommands().IsLogPending();
            },
            kRunDeadlineMs));
        // A pause key that came as the engraver went idle may pause it only now.
        m_run->paused = frame->GetTransState() == KX_TransState::Paused;
        break;
    }
    case Step::UntilTheEnd:
        ASSERT_NO_FATAL_FAILURE(UntilTheRunEnds());
        ASSERT_NO_FATAL_FAILURE(Judge(*m_run));
        m_run.reset();
        break;
    case Step::PlateSetupUntouched:
        ASSERT_NO_FATAL_FAILURE(PlateSetupUntouched());
        break;
    case Step::OptionsUntouched:
        ASSERT_NO_FATAL_FAILURE(OptionsUntouched());
        break;
    case Step::SaveCloseReopen:
        ASSERT_NO_FATAL_FAILURE(SaveCloseReopen());
        break;
    case Step::RotaryPage:
        ASSERT_NO_FATAL_FAILURE(RotaryPage());
        break;
    case Step::PlateSetupChanged:
        ASSERT_NO_FATAL_FAILURE(PlateSetupChanged());
        break;
    case Step::RotaryPageInches:
        ASSERT_NO_FATAL_FAILURE(RotaryPage(true));
        break;
    case Step::ReturnJobs:
        ASSERT_NO_FATAL_FAILURE(ReturnJobs());
        break;
    case Step::PlaceAgain:
        ASSERT_NO_FATAL_FAILURE(PlaceAgain());
        break;
    case Step::DeleteSeveral:
        ASSERT_NO_FATAL_FAILURE(DeleteSeveral());
        break;
    case Step::DamagedReopen:
        ASSERT_NO_FATAL_FAILURE(DamagedReopen());
        break;
    }
}

// What holds after every step: no message box came (none names 0 mm); outside a run the
// controller is idle.
void DayWalk::AfterEveryStep() {
    for (const std::string& box : boxes) {
        EXPECT_EQ(box.find(" 0 mm"), std::string::npos) << box;
        ADD_FAILURE() << "a message box: " << box;
    }
    boxes.clear();
    if (!m_run) {
        EXPECT_EQ(frame->GetTransState(), KX_TransState::Idle);
    }
}

// Until the engraver has read all the host wrote and owes no answer, its answers on time
// meanwhile: answers late are the run's fault, and they begin at its Start. While they are late,
// the engraver of protocol type 4 owes one without end: the host polls it on every tick of its
// timer, and writes a poll again when its answer has not come within the line's time for a full
// window, so the answer to that copy is still to come when the host, answered by the first,
// polls again; the host never needs it. An answer made late before (this step's fault, or the
// last step's still on its way) is paid meanwhile.
void DayWalk::OwesNothingBeforeTheRun() {
    const int late =
        Sim([](kxsim::SimEngraver& e) { return std::exchange(e.faults().answerDelayMs, 0); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->Owes(); }, kDeadlineMs))
        << "the engraver still owes answers before the Start";
    Sim([late](kxsim::SimEngraver& e) { e.faults().answerDelayMs = late; });
}

TEST_P(DayWalk, EveryStepKeepsTheInvariants) {
    const int steps = StepsOf(GetParam());
    std::vector<std::string>& taken = m_taken;
    for (int i = 0; i < steps && !HasFailure(); ++i) {
        const Step step = Choose();
        const Fault fault = step == Step::Start ? ChooseFault() : Fault::None;
        std::string text = std::to_string(i + 1) + ". " + NameOf(step) + NameOf(fault) + " (" +
                           Active().name + ")";
        taken.push_back(text);
        SCOPED_TRACE(text);
        PutFault(fault);
        Take(step);
        if (!HasFailure())
            AfterEveryStep();
    }
    // The day's end: a run still going is waited for and judged.
    if (!HasFailure() && m_run) {
        taken.push_back("end of the day: until the end");
        SCOPED_TRACE(taken.back());
        UntilTheRunEnds();
        if (!HasFailure())
            Judge(*m_run);
        m_run.reset();
    }
    std::printf("seed %u: protocol type %d, timer %d ms, speed %u, %s, fixture %s; %zu steps\n",
                GetParam(), m_day.type, m_day.timerInterval, m_day.speed,
                m_day.holds ? "holds" : "no hold",
                m_day.fixture.empty() ? "off" : (m_day.fixture + " mm").c_str(), taken.size());
    if (std::getenv("KORVEX_WALK_VERBOSE"))
        for (const std::string& t : taken)
            std::printf("  %s\n", t.c_str());
    if (HasFailure()) {
        std::printf(
            "FAILING SEED %u after %zu steps (KORVEX_WALK_SEED=%u KORVEX_WALK_STEPS=%zu):\n",
            GetParam(), taken.size(), GetParam(), taken.size());
        for (const std::string& t : taken)
            std::printf("  %s\n", t.c_str());
    }
    std::fflush(stdout);
}

INSTANTIATE_TEST_SUITE_P(Seeds, DayWalk, ::testing::ValuesIn(Seeds()),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

} // namespace
