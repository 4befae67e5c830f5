// A day at the engraver as a seeded random walk: the operator's steps (windows, jobs placed (flat
// or for the rotary fixture), deleted, given back to the queue and placed again, Plate setup and
// Options closed untouched or Plate setup changed, the Rotary page in mm or inches, plates saved,
// closed and opened again with a job's file now and then moved away or cut short, a plate file
// damaged, Start with its question answered OK or Cancel, pause, the bar's Stop, the engraver's
// Stop key, waiting for the end, the manager restarted between runs, a window closed during a run,
// selected jobs burnt first) and the line's faults at a Start and at steps during a run (a frame
// or an answer lost, answers late, the busy flag missing, the engraver holding the host) through
// the whole manager on the simulated engraver, the invariants checked after every step. The seed
// decides the protocol type, the frame timer's interval, the engraver's speed, each step, each
// fault and where it falls. What a run must burn is what its plate, as it stood at its Start,
// burns sent alone to a second engraver without faults.
//
// Seeds come from KORVEX_WALK_SEEDS (a list) or KORVEX_WALK_SEED (one); KORVEX_WALK_STEPS sets
// the steps a seed walks; KORVEX_WALK_VERBOSE prints them also when the seed passes. A failing
// seed prints itself and its steps, to be walked again alone; KORVEX_WALK_TYPE and
// KORVEX_WALK_TIMER walk it with another protocol type or timer interval.
#include "OptionsSheet.h"
#include "SecondEngraver.h"
#include "SmallRotaryEngraver.h"
#include "StoppedPlates.h"
#include "WalkRandom.h"

#include "jobsui/KX_PlatteSetupDlg.h"
#include "platform/KX_ResultCodes.h"
#include "platform/NumericLocale.h"
#include "shell/KX_PlateFileCommands.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_EngraverStatus.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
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
// On the rotary fixture a plate's jobs are turned: their width makes their lines, and they are
// narrower.
constexpr int kRotaryJobWidth = 60;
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

kxfix::JobContent JobOfPlace(size_t place, const std::string& name, int width = kJobWidth) {
    kxfix::JobContent content =
        kxfix::StripedJob(int(place) + 1, width, kPlaces[place].rows, kPitchUm);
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
    // Found on a day with jobs for the rotary fixture; the seeds found before the walk had them
    // walk their day without, as they were found.
    bool rotaryJobs = false;
    // Found while the walk placed jobs for the rotary fixture on flat plates with jobs too; the
    // seeds found before walk their day without, as they were found.
    bool rotaryOnFlatPlates = false;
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
    // Type 2: the pause key reached the engraver after its own Stop key; it took the pause while
    // stopped, and the host, seeing the pause outside a run, passed it over; the next Start
    // then sent into the paused engraver, Sending without end and no key to go on.
    {5025, 11, "a pause taken by a stopped engraver holding the next run unseen"},
    // Type 4, no hold: the engraver's Stop key right after a resume; the host's start key, on a
    // poll written before its first answer came, reached the engraver after the key and ended
    // its stop unreported, and the run ended as finished, its first job burnt in part logged.
    {2048, 25, "a Stop key that the resume's start key read again ended unreported"},
    // Type 4: the run's second frame lost and sent again with the resume's start key; the Stop
    // key, then the start key read again from the run's last frame, whose data the engraver took
    // and burnt alone, home at their end: taken for the plate's end, the jobs burnt in part were
    // marked done and logged.
    {5058, 35, "a Stop key that a start key read again with the run's data ended unreported"},
    // Type 4, no hold, speed 20000: paused and resumed; the start key rode on a second frame
    // written before the first one's answer and was read again, the engraver by then past the
    // blocks before that frame, never seen short of them: the run ended as a stop in doubt and
    // the two jobs it burnt whole were neither marked done nor logged.
    {8073, 36, "a start key read again past the blocks before its frame taken for a stop", true},
    // Type 4, holding the host, speed 6000: jobs asked to burn first during a run, then the
    // bar's Stop; between the run's one busy answer and the stop's, the engraver burnt a job whole
    // and came home. No answer told it, and a run judged with jobs asked first took no note of
    // that.
    {9376, 9, "a job burnt whole unseen in a run with jobs asked first", true, true},
    // Type 2 at once, the manager restarted after the engraver's Stop key left the head in the
    // plate: the next run burnt whole between an answer where the head stood and the stop's
    // answer at home, where the plate's start sends it too. No answer told it; the walk took
    // home for news, as it knew home only as the place the head stood before a run.
    {9600, 12, "a job burnt whole unseen from a head left in the plate", true, true},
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
    // The workpieces the day's jobs for the rotary fixture are for (what each place burns on a
    // plate turned for them is burnt at the day's start).
    std::vector<std::string> rotary;
    // Jobs for the rotary fixture go on flat plates with jobs too.
    bool rotaryOnFlatPlates = true;
};
Day DayOf(uint32_t seed) {
    WalkRandom random(seed ^ 0x5eedda75u);
    Day day;
    day.type = random.Chance(1, 2) ? 4 : 2;
    day.timerInterval = random.Pick(kTimerIntervals);
    day.speed = random.Pick(kSpeeds);
    day.holds = day.speed != 0 && random.Chance(1, 2);
    day.fixture = random.Chance(1, 2) ? random.Pick(kDiameters) : "";
    const uint32_t first = random.Below(uint32_t(kDiameters.size()));
    day.rotary = {kDiameters[first]};
    if (random.Chance(1, 2))
        day.rotary.push_back(
            kDiameters[(first + 1 + random.Below(uint32_t(kDiameters.size() - 1))) %
                       kDiameters.size()]);
    for (const FoundSeed& found : kFound)
        if (found.seed == seed && !found.rotaryJobs)
            day.rotary.clear();
    for (const FoundSeed& found : kFound)
        if (found.seed == seed && !found.rotaryOnFlatPlates)
            day.rotaryOnFlatPlates = false;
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
    PlaceRotaryJob,
    RestartManager,
    CloseWindowInRun,
    BurnFirst,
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
                                        "save, close, damage, open",
                                        "place a job for the rotary fixture",
                                        "restart the manager",
                                        "close a window during a run",
                                        "burn selected jobs first"};
    return names[int(s)];
}

// The line's faults of one step.
enum class Fault {
    None,
    FrameLost,
    AnswerLost,
    Late,
    BusyMissing,
    StopKeyAtFrame,
    RunFrameLost,
    RunAnswerLost,
};
const char* NameOf(Fault f) {
    static const char* const names[] = {"",
                                        ", a data frame lost",
                                        ", an answer lost",
                                        ", answers late",
                                        ", busy flag missing",
                                        ", Stop key at a frame",
                                        ", a data frame of the run lost",
                                        ", an answer of the run lost"};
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
        ASSERT_EQ(kxwalk::SecondEngraver::Install(dir.path(), dir.path() / "second"), "");
        kxsim::SimConfig config = kxsim::SimConfig::OfType(Type());
        Start(config);
        ASSERT_FALSE(HasFailure());
        ASSERT_NO_FATAL_FAILURE(StartSecondEngraver());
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
        ASSERT_NO_FATAL_FAILURE(RotaryReferences());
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
    void PlaceJob(Plate& p, size_t place, const std::string& diameter = "") {
        const std::string name = "J" + std::to_string(++m_jobsMade);
        std::string spool;
        app->GetSettings().GetSpoolPath(spool);
        // A job for the fixture turns an empty plate.
        const bool onFixture =
            p.doc->IsRotaryPlate() || (!diameter.empty() && p.doc->GetJobCount() == 0);
        kxfix::JobContent content =
            JobOfPlace(place, name, onFixture ? kRotaryJobWidth : kJobWidth);
        if (!diameter.empty())
            content.rotaryAttachment = diameter;
        kxfix::WriteJobFile(spool + name + ".tsf", content);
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
        ASSERT_EQ(p.doc->IsRotaryPlate(), onFixture) << name;
        job->SetPosition(CornerOf(place));
        m_placeOf[name] = place;
        if (const Reference* ref = ReferenceOf(p, place))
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
        // Jobs go on plates whose fixture's burns the day knows; placed on a flat plate whose
        // stamps are turned, a job is turned too and burns another picture than its reference.
        if (!onTheRunningPlate && HasReferences(p) && !FreePlaces(p).empty() &&
            (p.doc->IsRotaryPlate() || StampsUpright(p)))
            choices.push_back({Step::PlaceJob, 6});
        // Delete job waits for the engraver's run to end.
        if (!running && p.doc->GetJobCount() > 0)
            choices.push_back({Step::DeleteJob, 2});
        if (!onTheRunningPlate)
            choices.push_back({Step::PlateSetupUntouched, 1});
        choices.push_back({Step::OptionsUntouched, 1});
        // A job for the rotary fixture turns an empty plate for its workpiece; on a plate with
        // jobs it is placed as any job is. On a flat plate only with its stamps upright, as the
        // walk keeps every flat plate with jobs: the file tells such a plate by its stamp word 0.
        // With the stamps turned the file could not tell it from a plate on the fixture for the
        // job's workpiece whose height was typed (stamp word 1, a height that is no circumference,
        // the job's rotary byte set), and it would open again on the fixture.
        if (!m_day.rotary.empty() && !onTheRunningPlate &&
            (p.doc->GetJobCount() == 0 ||
             (HasReferences(p) &&
              (p.doc->IsRotaryPlate() || (m_day.rotaryOnFlatPlates && StampsUpright(p))))) &&
            !FreePlaces(p).empty())
            choices.push_back({Step::PlaceRotaryJob, 3});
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
            if (!onTheRunningPlate && !TurnedWithJobs(p))
                choices.push_back({Step::PlateSetupChanged, 2});
            // The workpieces in inches are no day's: typed only where no job must burn on them.
            if (p.doc->GetJobCount() == 0)
                choices.push_back({Step::RotaryPageInches, 1});
            if (!JobsToGiveBack(p).empty())
                choices.push_back({Step::ReturnJobs, 2});
            if (!QueuedThatFit(p).empty())
                choices.push_back({Step::PlaceAgain, 3});
            if (p.doc->GetJobCount() > 1)
                choices.push_back({Step::DeleteSeveral, 1});
            if (plates.size() > 1)
                choices.push_back({Step::DamagedReopen, 1});
            // A restart takes its time: once between two Starts is enough.
            if (!m_restarted)
                choices.push_back({Step::RestartManager, 1});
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
        if (!onTheRunningPlate && !TurnedWithJobs(p)) {
            choices.push_back({Step::PlateSetupChanged, 1});
            if (!QueuedThatFit(p).empty())
                choices.push_back({Step::PlaceAgain, 2});
        }
        choices.push_back({Step::CloseWindowInRun, 1});
        if (!m_run->stopped && !m_run->askedFirst && !p.doc->IsRotaryPlate() &&
            !plates[m_run->plate].doc->IsRotaryPlate() && !FirstCandidates(p).empty())
            choices.push_back({Step::BurnFirst, 3});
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
            case Fault::RunFrameLost:
                f.loseFrames = 1;
                f.which = [](const std::vector<unsigned char>&,
                             const std::vector<unsigned char>& data) { return !data.empty(); };
                break;
            case Fault::RunAnswerLost:
                f.dropAck = 1;
                f.dataFramesOnly = true;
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
        ASSERT_NO_FATAL_FAILURE(Save(m_active));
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
        ASSERT_NO_FATAL_FAILURE(ReopenSaved(m_active));
    }

    // The Options sheet's Rotary page: the fixture on for a workpiece of a diameter typed in mm,
    // or off. The change is the active plate's own: it is turned for the workpiece typed, or laid
    // flat; no other plate and not the settings' fixture change (that is confirmed at a Start).
    void RotaryPage(bool inches = false) {
        // A plate with jobs is turned for another workpiece whose burns the day knows (in mm).
        const bool withJobs = Active().doc->GetJobCount() > 0;
        const bool on = withJobs || m_random.Chance(2, 3);
        const std::pair<std::string, double> inInches =
            inches && on ? m_random.Pick(kDiametersInInches) : std::pair<std::string, double>{};
        const std::string diameter = inches ? inInches.first
                                     : on   ? m_random.Pick(withJobs ? m_day.rotary : kDiameters)
                                            : "";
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
        bool stopped = false;   // the bar's Stop
        double acrossScale = 1; // the plate's rotary divisor (1: flat)
        // Jobs of another plate asked to burn first during the run (Burn selected jobs first),
        // and that plate.
        std::vector<KX_Job*> first;
        size_t firstPlate = 0;
        bool askedFirst = false;
        // The jobs of a plate whose window closed during the run, as they were then: the run's
        // own (its asked and done before are then empty) or those asked first.
        struct Gone {
            std::string name;
            KX_JobRect rect;
            bool doneBefore;
            bool first;
        };
        std::vector<Gone> gone;
        bool runningClosed = false;
        // Where the engraver's head stood before the Start, and the commands it had executed.
        std::pair<uint32_t, uint32_t> standing;
        uint64_t executedBefore = 0;
    };
    std::optional<Run> m_run;

    void Take(Step step);
    void StartRun();
    void UntilTheRunEnds();
    bool Stopped(const Run& run);
    void Judge(const Run& run);
    void AfterEveryStep();
    void OwesNothingBeforeTheRun();
    bool HasReferences(const Plate& p) const;
    const Reference* ReferenceOf(const Plate& p, size_t place) const;
    void RotaryReferences();
    void RunReferences(const Plate& p, Run& run);
    void PlaceRotaryJob(Plate& p);
    void StartSecondEngraver();
    void SendAlone(const Plate& p);
    void SentAlone(const Run& run);
    bool PartOfAlone(const kxsim::SimBurnDecoder& executed, const KX_Job& job);
    void TearDown() override;
    static std::string Question(const KX_RotaryFixture& own, const KX_RotaryFixture& settings);
    double Divisor(const KX_RotaryFixture& fixture);
    static long DiameterKey(float mm) { return std::lround(mm * 1000); }

    // A job as a plate holds it: its name, place and done mark.
    using Held = std::tuple<std::string, int32_t, int32_t, bool>;
    static std::vector<Held> HeldOn(const Plate& p);
    std::string FileOf(size_t plate) const;
    void Remember(size_t plate);
    void ReopenSaved(size_t plate);
    void RestartTheManager();
    void CloseInRun();
    std::vector<KX_Job*> FirstCandidates(const Plate& p) const;
    void BurnFirst();
    Fault StepFault(Step step);
    void JudgeWide(const Run& run);
    bool ToldNothing(const Run& run);
    bool Unseen(const Run& run, bool stopped, Burn burn, const KX_Job& job);
    bool ForTheFixture(const std::string& queued) const;
    void ChooseFileOf(size_t plate);
    void Save(size_t plate);
    // The command is offered within the deadline (the busy of the last run's answers may hold it
    // back for a while).
    bool Offered(int command) {
        return QTest::qWaitFor(
            [&] {
                frame->UpdateCommandUI();
                return frame->GetCommandAction(command)->isEnabled();
            },
            kxstop::kDeadlineMs);
    }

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
    // Plate setup does not change a plate on the fixture that holds jobs: its jobs, turned and
    // of their own width, would then lie on a plate whose burns the day does not know.
    static bool TurnedWithJobs(const Plate& p) {
        return p.doc->IsRotaryPlate() && p.doc->GetJobCount() > 0;
    }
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
    // Jobs on the fixture are of their own width: they are not given back to go on a flat plate.
    std::vector<KX_Job*> JobsToGiveBack(const Plate& p) const {
        std::vector<KX_Job*> jobs;
        if (p.doc->IsRotaryPlate())
            return jobs;
        for (int i = 0; i < p.doc->GetJobCount(); ++i)
            if (m_missing.count(p.doc->GetJobs().GetAt(i)->GetName()) == 0)
                jobs.push_back(p.doc->GetJobs().GetAt(i));
        return jobs;
    }
    // The jobs in the queue that can go on that plate again at their own place. A job for the
    // rotary fixture (given back from a flat plate) would turn an empty plate: it goes back only
    // beside other jobs.
    std::vector<std::string> QueuedThatFit(const Plate& p) const {
        std::vector<std::string> fit;
        if (p.doc->IsRotaryPlate() || !StampsUpright(p))
            return fit;
        const std::vector<size_t> free = FreePlaces(p);
        for (const std::string& name : m_queued)
            if (std::find(free.begin(), free.end(), m_placeOf.at(name)) != free.end() &&
                (p.doc->GetJobCount() > 0 || !ForTheFixture(name)))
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
        // Turned stamps turn the jobs a plate holds: their burns are none the day knows, and a
        // flat plate with jobs keeps its stamps upright.
        const bool turned = m_random.Chance(1, 2) && p.doc->GetJobCount() == 0;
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
        ASSERT_TRUE(Offered(ID_REMOVE_JOB)) << "Remove job never enabled between runs";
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
        ASSERT_TRUE(Offered(ID_DELETE_JOB)) << "Delete job never enabled between runs";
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
    // What each place burns on a plate turned for a workpiece of the day, by DiameterKey.
    std::map<long, std::array<std::optional<Reference>, kPlaces.size()>> m_rotaryReferences;
    std::unique_ptr<kxwalk::SecondEngraver> m_second;
    // What each plate's file holds as the walk last saved it, by the plate's place in `plates`.
    struct Saved {
        std::vector<Held> jobs;
        KX_RotaryFixture fixture;
    };
    std::map<std::string, Saved> m_saved; // by the plate's name
    bool m_restarted = false;             // the manager restarted since the last Start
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
    std::tie(run.standing, run.executedBefore) = Sim([](kxsim::SimEngraver& e) {
        return std::make_pair(e.head(), e.burner().CommandsExecuted());
    });
    // Start may wait for the busy of the last run's answers to fall.
    ASSERT_NO_FATAL_FAILURE(Activate(p));
    ASSERT_TRUE(Offered(ID_START)) << "Start never enabled; state " << int(frame->GetTransState());
    // The fault for this run is set before the Start. The engraver owes nothing before it.
    ASSERT_NO_FATAL_FAILURE(OwesNothingBeforeTheRun());
    sim->With([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
    // Where the settings' fixture is not the plate's own, Start asks first; OK or Cancel.
    const KX_RotaryFixture own = p.doc->GetFixtureToBurn();
    const KX_RotaryFixture settingsBefore = app->GetSettings().GetRotaryFixture();
    ASSERT_NO_FATAL_FAILURE(RunReferences(p, run));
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
        ASSERT_FALSE(boxes.empty()) << "Start asks where the settings' fixture is another";
        // The settings take the answer only for a run that begins.
        EXPECT_EQ(boxes.front(), Question(own, settingsBefore));
        EXPECT_EQ(boxes.front().find(" 0 mm"), std::string::npos) << boxes.front();
        boxes.erase(boxes.begin());
        if (!own.inUse) {
            EXPECT_NEAR(app->GetSettings().GetRotaryDiameter(), diameter, 0.0005)
                << "the fixture keeps its workpiece";
            EXPECT_EQ(app->GetSettings().GetUseRotaryFixture(), cancel ? 1 : 0);
        } else {
            const KX_RotaryFixture now = app->GetSettings().GetRotaryFixture();
            EXPECT_TRUE(now.SameAs(cancel ? settingsBefore : own))
                << "the settings' fixture " << now.inUse << " for " << now.diameterMm << " mm";
        }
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
        ASSERT_EQ(m_second->Burnt(), "") << "the plate sent alone to the second engraver";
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
    ASSERT_NO_FATAL_FAILURE(SentAlone(run));
    if (run.askedFirst || run.runningClosed)
        return JudgeWide(run);
    const Plate& p = plates[run.plate];
    const bool stopped = Stopped(run);
    const kxsim::SimBurnDecoder executed = Executed();
    acrossScale = run.acrossScale;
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
        const bool unseen = Unseen(run, stopped, burn, *job);
        if (burn == Burn::Whole && !unseen)
            whole.push_back(job);
        if (burn == Burn::Part) {
            EXPECT_TRUE(PartOfAlone(executed, *job))
                << "a job cut short burns a part of what it burns alone, never another picture";
        }
        EXPECT_EQ(job->IsRasterDone(), burn == Burn::Whole && !unseen) << "the done mark";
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
        EXPECT_TRUE(Offered(ID_START)) << "Start after the run";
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
        ASSERT_TRUE(Offered(ID_DELETE_JOB)) << "Delete job never enabled between runs";
        ASSERT_TRUE(frame->RunCommand(ID_DELETE_JOB));
        ASSERT_NO_FATAL_FAILURE(AskedToDelete());
        EXPECT_EQ(Job(p, name), nullptr) << "deleted";
        break;
    }
    case Step::ResetJobs:
        ASSERT_NO_FATAL_FAILURE(ResetJobs(p));
        break;
    case Step::Start:
        m_restarted = false;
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
        // A stop may have ended the run while it was paused: the key is then not there to press.
        ASSERT_NO_FATAL_FAILURE(UntilTheKeyIsFree());
        frame->UpdateCommandUI();
        if (!frame->GetCommandAction(ID_BUTTON_PAUSE_START)->isEnabled()) {
            ASSERT_NE(frame->GetTransState(), KX_TransState::Paused) << "no key to go on";
            EXPECT_TRUE(Stopped(*m_run)) << "a paused run ended without a stop";
            m_taken.back() += ", the run ended by its stop";
            m_run->paused = false;
            break;
        }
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
            kRunDeadlineMs))
            << "the run stands still: state " << int(frame->GetTransState()) << ", status word "
            << TP_GetStatus() << ", lines " << lines() - before << ", engraver "
            << Sim([](kxsim::SimEngraver& e) {
                   return std::string(e.stopped() ? "stopped" : "not stopped") +
                          (e.paused() ? ", paused" : ", not paused") + ", last header flags " +
                          std::to_string(int(e.lastHeaderFlags())) +
                          (e.busy() ? ", busy" : ", idle") + ", " +
                          std::to_string(e.deliveredCount()) + " bytes delivered, " +
                          std::to_string(e.jobsBegun()) + " jobs begun";
               });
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
    case Step::PlaceRotaryJob:
        ASSERT_NO_FATAL_FAILURE(PlaceRotaryJob(p));
        break;
    case Step::RestartManager:
        m_restarted = true;
        ASSERT_NO_FATAL_FAILURE(RestartTheManager());
        break;
    case Step::CloseWindowInRun:
        ASSERT_NO_FATAL_FAILURE(CloseInRun());
        break;
    case Step::BurnFirst:
        ASSERT_NO_FATAL_FAILURE(BurnFirst());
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

// A plate's fixture whose burns the day knows: the flat table, or a workpiece of the day.
bool DayWalk::HasReferences(const Plate& p) const {
    const KX_RotaryFixture own = p.doc->GetFixtureToBurn();
    return !own.inUse || m_rotaryReferences.count(DiameterKey(own.diameterMm)) > 0;
}

// What the job of that place burns sent alone on the plate's own fixture; none where the day did
// not burn it.
const StoppedPlates::Reference* DayWalk::ReferenceOf(const Plate& p, size_t place) const {
    const KX_RotaryFixture own = p.doc->GetFixtureToBurn();
    if (!own.inUse)
        return m_references[place] ? &*m_references[place] : nullptr;
    const auto at = m_rotaryReferences.find(DiameterKey(own.diameterMm));
    if (at == m_rotaryReferences.end() || !at->second[place])
        return nullptr;
    return &*at->second[place];
}

// The rotary fixture divides the plate's height by this for the engraver's steps (1: flat).
double DayWalk::Divisor(const KX_RotaryFixture& fixture) {
    return fixture.inUse ? app->GetSettings().GetRotaryDivisor(fixture) : 1;
}

// Every place's job burnt alone on the first window's plate turned for each workpiece of the
// day by its jobs for the fixture, on a line without faults; the settings' fixture confirmed at
// each Start, and set back as installed after. The plate emptied is flat again.
void DayWalk::RotaryReferences() {
    Plate& p = plates[0];
    const KX_RotaryFixture installed = app->GetSettings().GetRotaryFixture();
    for (const std::string& diameter : m_day.rotary) {
        SCOPED_TRACE("the jobs alone for a workpiece of " + diameter + " mm");
        for (size_t place = 0; place < kPlaces.size(); ++place)
            ASSERT_NO_FATAL_FAILURE(PlaceJob(p, place, diameter));
        const KX_RotaryFixture own = p.doc->GetFixtureToBurn();
        ASSERT_TRUE(own.inUse) << "the first job turned the plate";
        ASSERT_NEAR(own.diameterMm, std::stod(diameter), 0.0005);
        const KX_RotaryFixture settings = app->GetSettings().GetRotaryFixture();
        const bool asks = !app->GetSettings().HoldsFixture(own);
        const size_t before = Logged().size();
        ForgetExecuted();
        ASSERT_NO_FATAL_FAILURE(StartPlate(p));
        EXPECT_EQ(boxes, asks ? std::vector<std::string>{Question(own, settings)}
                              : std::vector<std::string>{});
        boxes.clear();
        ASSERT_NO_FATAL_FAILURE(UntilTheRunHasEnded());
        acrossScale = Divisor(own);
        const kxsim::SimBurnDecoder decoded = Executed();
        auto& references = m_rotaryReferences[DiameterKey(own.diameterMm)];
        for (int i = 0; i < p.doc->GetJobCount(); ++i) {
            const KX_Job& job = *p.doc->GetJobs().GetAt(i);
            const size_t place = m_placeOf.at(job.GetName());
            references[place] = Reference{Crop(Picture(decoded), job), LinesOf(decoded, job)};
            ASSERT_GT(references[place]->lines, 0) << job.GetName();
        }
        acrossScale = 1;
        ASSERT_EQ(Logged().size(), before + kPlaces.size());
        p.doc->SelectAllJobs(true, false);
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_DELETE_JOB));
        ASSERT_EQ(p.doc->GetJobCount(), 0);
        ASSERT_NO_FATAL_FAILURE(AskedToDelete());
        ASSERT_TRUE(boxes.empty()) << boxes.front();
        ASSERT_FALSE(p.doc->IsRotaryPlate()) << "the emptied plate is flat";
    }
    frame->SetRotaryFixture(installed);
}

// The run's jobs burn as the day burnt them alone on the plate's own fixture, as it stands at
// the Start.
void DayWalk::RunReferences(const Plate& p, Run& run) {
    const KX_RotaryFixture own = p.doc->GetFixtureToBurn();
    run.acrossScale = Divisor(own);
    for (const std::vector<KX_Job*>* list : {&run.asked, &run.doneBefore})
        for (KX_Job* job : *list) {
            const Reference* ref = ReferenceOf(p, m_placeOf.at(job->GetName()));
            ASSERT_NE(ref, nullptr)
                << job->GetName() << " on a plate for " << own.diameterMm << " mm";
            reference[job->GetName()] = *ref;
        }
    ASSERT_NO_FATAL_FAILURE(SendAlone(p));
}

// A job for the rotary fixture from the queue: on an empty plate it turns the plate for its
// workpiece, on a plate with jobs the plate keeps its fixture; the settings' fixture waits for
// a Start.
void DayWalk::PlaceRotaryJob(Plate& p) {
    const std::string diameter = m_random.Pick(m_day.rotary);
    const size_t place = m_random.Pick(FreePlaces(p));
    m_taken.back() += ", for " + diameter + " mm";
    const bool empty = p.doc->GetJobCount() == 0;
    const KX_RotaryFixture before = p.doc->GetFixtureToBurn();
    if (!empty && !before.inUse)
        m_taken.back() += ", beside flat jobs";
    const KX_RotaryFixture settings = app->GetSettings().GetRotaryFixture();
    ASSERT_NO_FATAL_FAILURE(PlaceJob(p, place, diameter));
    const KX_RotaryFixture now = p.doc->GetFixtureToBurn();
    if (empty) {
        EXPECT_TRUE(now.inUse) << "the empty plate turned for the job's workpiece";
        EXPECT_NEAR(now.diameterMm, std::stod(diameter), 0.0005);
    } else {
        EXPECT_TRUE(now.SameAs(before)) << "a plate with jobs keeps its fixture";
    }
    const KX_RotaryFixture after = app->GetSettings().GetRotaryFixture();
    EXPECT_EQ(after.inUse, settings.inUse) << "the settings' fixture";
    EXPECT_EQ(after.diameterMm, settings.diameterMm) << "the settings' workpiece";
    EXPECT_NE(ReferenceOf(p, place), nullptr);
}

// What Start asks where the settings' fixture is not the plate's own.
std::string DayWalk::Question(const KX_RotaryFixture& own, const KX_RotaryFixture& settings) {
    if (!own.inUse)
        return "This plate is for the flat table, but the rotary fixture is switched on. Burn the "
               "plate on the flat table?";
    const std::string mm = platform::FormatDecimal("%g", own.diameterMm);
    if (!settings.inUse)
        return "This plate is for a workpiece of " + mm +
               " mm on the rotary fixture, but the rotary fixture is switched off. Burn the "
               "plate on the rotary fixture for that workpiece?";
    return "This plate is for a workpiece of " + mm +
           " mm on the rotary fixture, but the fixture is set for a workpiece of " +
           platform::FormatDecimal("%g", settings.diameterMm) +
           " mm. Burn the plate for the workpiece of " + mm + " mm?";
}

// The second engraver, on a line without faults, with the installation's settings as the walk
// gives them.
void DayWalk::StartSecondEngraver() {
    m_second = std::make_unique<kxwalk::SecondEngraver>();
    const std::string why = m_second->Start(Type(), dir.path() / "second");
    ASSERT_EQ(why, "") << "the second engraver";
}

void DayWalk::TearDown() {
    if (m_second) {
        EXPECT_EQ(m_second->End(), "") << "the second engraver";
        m_second.reset();
    }
    StoppedPlates::TearDown();
}

// The plate as it stands at its Start (the jobs asked for, on its own fixture) sent alone to the
// second engraver, which burns it while the walk goes on.
void DayWalk::SendAlone(const Plate& p) {
    const std::string plate = dir.str() + "sent-alone.plt";
    ASSERT_TRUE(p.doc->WritePlateCopy(plate));
    std::string archive, work;
    app->GetSettings().GetArchivePath(archive);
    app->GetSettings().GetWorkPath(work);
    ASSERT_EQ(m_second->Burn(plate, dir.str() + "sent-alone.bin", {archive, work}), "")
        << "the plate sent alone to the second engraver";
}

// What the second engraver burnt of each job the run asked for is the reference of the run; a
// job burns there as it burnt alone at the day's start.
void DayWalk::SentAlone(const Run& run) {
    ASSERT_EQ(m_second->Burnt(), "") << "the plate sent alone to the second engraver";
    const std::string bytes = kxtest::ReadFile(dir.str() + "sent-alone.bin");
    kxsim::SimBurnDecoder alone(Type());
    ASSERT_TRUE(alone.Execute(std::vector<unsigned char>(bytes.begin(), bytes.end())))
        << alone.Error();
    acrossScale = run.acrossScale;
    const QImage picture = Picture(alone);
    for (KX_Job* job : run.asked) {
        const std::string& name = job->GetName();
        if (m_missing.count(name))
            continue;
        Reference sent{Crop(picture, *job), LinesOf(alone, *job)};
        const Reference& day = reference.at(name);
        EXPECT_EQ(sent.lines, day.lines) << name << " on the second engraver";
        EXPECT_TRUE(sent.picture == day.picture) << name << " on the second engraver";
        reference[name] = std::move(sent);
    }
    acrossScale = 1;
}

// The job burnt no more lines than alone, and every pixel it burnt as it burns alone.
bool DayWalk::PartOfAlone(const kxsim::SimBurnDecoder& executed, const KX_Job& job) {
    const Reference& alone = reference.at(job.GetName());
    const QImage crop = Crop(Picture(executed), job);
    if (LinesOf(executed, job) > alone.lines || crop.size() != alone.picture.size())
        return false;
    for (int y = 0; y < crop.height(); ++y)
        for (int x = 0; x < crop.width(); ++x)
            if (const uint8_t v = crop.constScanLine(y)[x];
                v != 0 && v != alone.picture.constScanLine(y)[x])
                return false;
    return true;
}

std::vector<DayWalk::Held> DayWalk::HeldOn(const Plate& p) {
    std::vector<Held> held;
    for (int i = 0; i < p.doc->GetJobCount(); ++i) {
        const KX_Job& job = *p.doc->GetJobs().GetAt(i);
        KX_JobRect r;
        job.GetRect(r);
        held.push_back({job.GetName(), int32_t(r.left), int32_t(r.top), job.IsRasterDone()});
    }
    return held;
}

// The file a plate is saved to, by its window's own number (as Save, close, reopen names it):
// a window closed for good hands its file on to none.
std::string DayWalk::FileOf(size_t plate) const {
    const std::string& name = plates[plate].name;
    return dir.str() + "plate" + name.substr(name.rfind(' ') + 1) + ".plt";
}

// The plate was saved to its file as it stands.
void DayWalk::Remember(size_t plate) {
    m_saved[plates[plate].name] = {HeldOn(plates[plate]), PlateFileFixture(*plates[plate].doc)};
}

// The plate's file opened in a window of its own, in the place of the plate in `plates`: it
// holds what was saved, the same jobs in the same places with their done marks, for the same
// fixture. A job whose data file went since cannot burn.
void DayWalk::ReopenSaved(size_t plate) {
    Plate& p = plates[plate];
    const Saved& saved = m_saved.at(p.name);
    ASSERT_NE(frame->OpenPlate(FileOf(plate)), nullptr) << p.name;
    p.window = frame->GetActiveGraverFrame();
    p.doc = &p.window->GetDocument();
    p.job = nullptr;
    EXPECT_EQ(HeldOn(p), saved.jobs) << p.name << " opened again";
    const KX_RotaryFixture again = p.doc->GetFixtureToBurn();
    EXPECT_EQ(again.inUse, saved.fixture.inUse) << p.name << ": the plate's fixture opened again";
    if (saved.fixture.inUse) {
        EXPECT_NEAR(again.diameterMm, saved.fixture.diameterMm, 0.0005) << "its workpiece";
    }
    std::string work;
    app->GetSettings().GetWorkPath(work);
    for (int i = 0; i < p.doc->GetJobCount(); ++i) {
        const KX_Job& job = *p.doc->GetJobs().GetAt(i);
        if (!std::filesystem::exists(work + job.GetDataFileName()))
            m_missing.insert(job.GetName());
    }
}

// Every plate saved, the manager ended and started again with its settings read again from the
// files, the plates opened again: the settings' fixture (as the settings file keeps it, to a
// tenth of a millimetre), each plate's fixture, jobs and done marks, and the job log are what
// they were.
void DayWalk::RestartTheManager() {
    for (size_t i = 0; i < plates.size(); ++i)
        ASSERT_NO_FATAL_FAILURE(Save(i));
    const KX_RotaryFixture settings = app->GetSettings().GetRotaryFixture();
    const size_t logged = Logged().size();
    ASSERT_NO_FATAL_FAILURE(RestartManager());
    const KX_RotaryFixture read = app->GetSettings().GetRotaryFixture();
    EXPECT_EQ(read.inUse, settings.inUse) << "the settings' fixture read again";
    if (settings.inUse) {
        EXPECT_EQ(std::lround(read.diameterMm * 10), std::lround(settings.diameterMm * 10))
            << "the settings' workpiece read again";
    }
    EXPECT_EQ(Logged().size(), logged) << "the job log read again";
    // The manager begins with a new plate of its own; the walk's plates take its place.
    const QPointer<KX_GraverFrame> begun = frame->GetActiveGraverFrame();
    for (size_t i = 0; i < plates.size(); ++i)
        ASSERT_NO_FATAL_FAILURE(ReopenSaved(i));
    if (begun) {
        frame->GetMdiArea()->setActiveSubWindow(begun);
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_CLOSE));
        ASSERT_TRUE(QTest::qWaitFor([&] { return begun.isNull(); }, kDeadlineMs));
    }
    ASSERT_NO_FATAL_FAILURE(Activate(Active()));
}

// The active window closed while a run goes on, the running plate's or another's. The running
// plate's run stops with it (what it asked for goes with the window) unless all was sent; the
// jobs another plate asked to burn first go with their window; what was saved of the plate opens
// again in its place (or a new plate does). The question whether to save the plate is answered
// No for the running plate and the plate whose jobs burn first, Yes or No for another.
void DayWalk::CloseInRun() {
    Plate& p = Active();
    Run& run = *m_run;
    const bool running = run.plate == m_active;
    const bool first = run.askedFirst && run.firstPlate == m_active;
    const auto gone = [](const KX_Job* job, bool doneBefore, bool isFirst) {
        KX_JobRect r;
        job->GetRect(r);
        return Run::Gone{job->GetName(), r, doneBefore, isFirst};
    };
    if (running) {
        for (const KX_Job* job : run.asked)
            run.gone.push_back(gone(job, false, false));
        for (const KX_Job* job : run.doneBefore)
            run.gone.push_back(gone(job, true, false));
        run.asked.clear();
        run.doneBefore.clear();
        run.runningClosed = true;
    }
    if (first) {
        for (const KX_Job* job : run.first)
            run.gone.push_back(gone(job, false, true));
        run.first.clear();
    }
    const bool save = !running && !first && m_random.Chance(1, 2);
    m_taken.back() += save ? ", Yes to save" : ", No to save";
    const Saved held{HeldOn(p), PlateFileFixture(*p.doc)};
    ChooseFileOf(m_active);
    ASSERT_NO_FATAL_FAILURE(Activate(p));
    const QPointer<KX_GraverFrame> window = p.window;
    saveAnswer = save ? platform::IDYES : platform::IDNO;
    frame->UpdateCommandUI();
    const bool closed = frame->RunCommand(ID_FILE_CLOSE);
    const bool went = QTest::qWaitFor([&] { return window.isNull(); }, kDeadlineMs);
    saveAnswer = platform::IDNO;
    ASSERT_TRUE(closed && went) << "the window did not close";
    p.doc = nullptr;
    p.job = nullptr;
    // A changed plate is asked about.
    if (!boxes.empty() && boxes.front().rfind("Save changes to ", 0) == 0) {
        boxes.erase(boxes.begin());
        if (save)
            m_saved[p.name] = held;
    }
    if (m_saved.count(p.name)) {
        ASSERT_NO_FATAL_FAILURE(ReopenSaved(m_active));
    } else {
        frame->UpdateCommandUI();
        ASSERT_TRUE(frame->RunCommand(ID_FILE_NEW));
        p.window = frame->GetActiveGraverFrame();
        p.doc = &p.window->GetDocument();
    }
}

// The jobs of that plate that can burn first: not done, their data files there; of the running
// plate, those its run was asked for (their done marks change as the run goes).
std::vector<KX_Job*> DayWalk::FirstCandidates(const Plate& p) const {
    std::vector<KX_Job*> jobs;
    if (m_run && !m_run->runningClosed && &p == &plates[m_run->plate]) {
        for (KX_Job* job : m_run->asked)
            if (m_missing.count(job->GetName()) == 0)
                jobs.push_back(job);
        return jobs;
    }
    // Another plate's job burns in its place on the plate: where a job of the run lies, the two
    // could not be told apart.
    std::set<size_t> taken;
    if (m_run) {
        for (const KX_Job* job : m_run->asked)
            taken.insert(m_placeOf.at(job->GetName()));
        for (const KX_Job* job : m_run->doneBefore)
            taken.insert(m_placeOf.at(job->GetName()));
        for (const Run::Gone& g : m_run->gone)
            taken.insert(m_placeOf.at(g.name));
    }
    for (int i = 0; i < p.doc->GetJobCount(); ++i) {
        KX_Job* job = p.doc->GetJobs().GetAt(i);
        if (!job->IsRasterDone() && m_missing.count(job->GetName()) == 0 &&
            taken.count(m_placeOf.at(job->GetName())) == 0)
            jobs.push_back(job);
    }
    return jobs;
}

// Some jobs of the active plate selected and asked to burn first. The command is there while the
// run is sent or paused; the run may have been sent whole meanwhile, or have begun some of the
// jobs selected on its own plate: the operator is told which are left out, or that no plate was
// prepared.
void DayWalk::BurnFirst() {
    Plate& p = Active();
    const std::vector<KX_Job*> candidates = FirstCandidates(p);
    std::vector<KX_Job*> chosen;
    for (KX_Job* job : candidates)
        if (m_random.Chance(1, 2))
            chosen.push_back(job);
    if (chosen.empty())
        chosen.push_back(candidates[m_random.Below(uint32_t(candidates.size()))]);
    m_taken.back() += ":";
    for (const KX_Job* job : chosen)
        m_taken.back() += " " + job->GetName();
    m_run->askedFirst = true;
    ASSERT_NO_FATAL_FAILURE(Activate(p));
    Select(chosen);
    frame->UpdateCommandUI();
    const KX_TransState state = frame->GetTransState();
    if (!frame->GetCommandAction(ID_INTERMEDIATE)->isEnabled()) {
        EXPECT_TRUE(state != KX_TransState::Sending && state != KX_TransState::Paused)
            << "Burn selected jobs first not offered during the run; state " << int(state);
        m_taken.back() += ", not offered (state " + std::to_string(int(state)) + ")";
        return;
    }
    boxes.clear();
    ASSERT_TRUE(frame->RunCommand(ID_INTERMEDIATE));
    std::vector<KX_Job*> first = chosen;
    if (!boxes.empty()) {
        const std::string told = boxes.front();
        boxes.erase(boxes.begin());
        m_taken.back() += ", told: " + told;
        if (told.find(kxstop::Text("I_INTERMEDIATE_NOT_PREPARED")) != std::string::npos) {
            first.clear();
        } else {
            // Each reason a line of its own, its jobs behind ": ", ", " between them.
            std::set<std::string> leftOut;
            for (size_t at = 0; at < told.size();) {
                size_t end = told.find("\n\n", at);
                if (end == std::string::npos)
                    end = told.size();
                const std::string line = told.substr(at, end - at);
                if (const size_t colon = line.rfind(": "); colon != std::string::npos) {
                    std::istringstream names(line.substr(colon + 2));
                    for (std::string name; std::getline(names, name, ',');)
                        leftOut.insert(name.substr(name.find_first_not_of(' ')));
                }
                at = end + 2;
            }
            EXPECT_FALSE(leftOut.empty()) << told;
            // Only the running plate begins jobs.
            EXPECT_TRUE(m_run->plate == m_active && !m_run->runningClosed) << told;
            std::erase_if(first, [&](KX_Job* job) { return leftOut.count(job->GetName()) > 0; });
        }
    }
    m_run->first = first;
    m_run->firstPlate = m_active;
    // Of the running plate, the jobs that go first are no longer the rest of its run.
    if (m_run->plate == m_active && !m_run->runningClosed)
        std::erase_if(m_run->asked, [&](KX_Job* job) {
            return std::find(first.begin(), first.end(), job) != first.end();
        });
}

// A step during a run may bring a fault of its own on the line; Burn selected jobs first one of
// the faults a Start draws, on the plate it sends.
Fault DayWalk::StepFault(Step step) {
    if (step == Step::BurnFirst)
        return ChooseFault();
    if (step != Step::AWhile && step != Step::Pause && step != Step::Resume)
        return Fault::None;
    static const std::vector<Fault> faults{
        Fault::None,          Fault::None, Fault::None,        Fault::RunFrameLost,
        Fault::RunAnswerLost, Fault::Late, Fault::BusyMissing,
    };
    return m_random.Pick(faults);
}

// The judgement of a run with jobs of another plate asked to burn first, or whose plate's window
// closed during it. The jobs of open windows are judged as every run's: asked, each burns whole
// unless a stop ended the run, and then its done mark tells whether it did; done before, it
// burns nothing. The jobs asked first burn whole once, together, not between lines of the rest.
// A closed window's jobs burn nothing or a part or the whole, and are recorded in the job log
// only if they burnt whole. Nothing burns outside the jobs.
void DayWalk::JudgeWide(const Run& run) {
    // The running plate's window closed stops the run unless it was sent whole, as the window
    // goes, which the walk does not see.
    const bool stopped = Stopped(run) || run.runningClosed;
    const kxsim::SimBurnDecoder executed = Executed();
    acrossScale = run.acrossScale;
    QImage outside = Picture(executed);
    std::vector<KX_Job*> whole;
    std::set<std::string> goneWhole;
    const auto judge = [&](KX_Job* job, bool doneBefore, const char* what) {
        const Burn burn = BurnOf(executed, *job);
        SCOPED_TRACE(job->GetName() + what + " burnt " + Text(burn) +
                     (stopped ? " in a stopped run" : ""));
        KX_JobRect r;
        job->GetRect(r);
        outside = Without(outside, r);
        if (doneBefore) {
            EXPECT_EQ(burn, Burn::None) << "burnt twice";
            return;
        }
        if (m_missing.count(job->GetName())) {
            EXPECT_EQ(burn, Burn::None) << "its file is missing";
        } else if (!stopped) {
            EXPECT_EQ(burn, Burn::Whole) << "a run without a stop burns every job whole";
        }
        const bool unseen = Unseen(run, stopped, burn, *job);
        if (burn == Burn::Whole && !unseen)
            whole.push_back(job);
        if (burn == Burn::Part) {
            EXPECT_TRUE(PartOfAlone(executed, *job))
                << "a job cut short burns a part of what it burns alone, never another picture";
        }
        EXPECT_EQ(job->IsRasterDone(), burn == Burn::Whole && !unseen) << "the done mark";
    };
    for (KX_Job* job : run.doneBefore)
        judge(job, true, " done before the run");
    for (KX_Job* job : run.asked)
        judge(job, false, "");
    for (KX_Job* job : run.first)
        judge(job, false, " asked first");
    for (const Run::Gone& g : run.gone) {
        const Burn burn = BurnOf(executed, g.name, g.rect);
        SCOPED_TRACE(g.name + " of a window closed during the run burnt " + Text(burn));
        outside = Without(outside, g.rect);
        if (g.doneBefore) {
            EXPECT_EQ(burn, Burn::None) << "burnt twice";
        } else if (burn == Burn::Whole) {
            goneWhole.insert(g.name);
        }
    }
    EXPECT_TRUE(Blank(outside)) << "the run burnt outside its jobs";
    // The job log: every job of an open window burnt whole, and of the closed window's jobs
    // only some burnt whole.
    const std::vector<std::string> logged = LoggedSince(run.logged);
    const std::vector<std::string> open = Names(whole);
    std::vector<std::string> ofOpen;
    for (const std::string& name : logged) {
        if (goneWhole.count(name) == 0) {
            ofOpen.push_back(name);
        } else {
            goneWhole.erase(name); // recorded once
        }
    }
    EXPECT_EQ(ofOpen, open) << "the job log of the run";
    // The jobs asked first burnt one after the other, no line of another job between.
    std::vector<KX_JobRect> firstRects;
    for (const KX_Job* job : run.first) {
        KX_JobRect r;
        job->GetRect(r);
        firstRects.push_back(r);
    }
    const double step = StepUm();
    int runs = 0;
    bool inFirst = false;
    for (const kxsim::SimBurn& b : executed.Burns()) {
        bool isFirst = false;
        for (const KX_JobRect& r : firstRects)
            isFirst =
                isFirst || (b.alongX && b.cross * step >= r.top && b.cross * step < r.bottom &&
                            b.to * step > r.left && b.from * step < r.right);
        if (isFirst && !inFirst)
            ++runs;
        inFirst = isFirst;
    }
    EXPECT_LE(runs, 1) << "the jobs asked first burnt between lines of other jobs";
    EXPECT_EQ(frame->GetTransState(), KX_TransState::Idle);
    if (!run.runningClosed && HasJobsToBurn(plates[run.plate])) {
        ASSERT_NO_FATAL_FAILURE(Activate(plates[run.plate]));
        EXPECT_TRUE(Offered(ID_START)) << "Start after the run";
        ASSERT_NO_FATAL_FAILURE(Activate(Active()));
    }
}

// Whether the engraver's answers in a stopped run told the host nothing of what it burnt: the
// host knows a job burnt whole from a head position past the job's end, or from answers neither
// busy nor stopped for KX_EngraverStatus::kBusyQuietMs once the engraver had begun the run (one
// such answer may be one without its busy flag). Where every answer put the head where it stood
// before the Start or at home (where the plate's start sends it and where the run's path ends)
// and no quiet lasted that long up to the answer that told the stop, the engraver burnt the plate
// between two answers and came home unseen: a job it burnt whole then stays unmarked, and the
// next Start burns it again.
bool DayWalk::ToldNothing(const Run& run) {
    const auto [answers, executed] = Sim([](kxsim::SimEngraver& e) {
        return std::make_pair(e.answers(), e.burner().CommandsExecuted());
    });
    const auto quiet = std::chrono::milliseconds(KX_EngraverStatus::kBusyQuietMs);
    std::optional<std::chrono::steady_clock::time_point> quietSince;
    // Home: where the engraver stands once it has executed all of the run.
    std::optional<std::pair<uint32_t, uint32_t>> home;
    for (const kxsim::SimAnswer& a : answers)
        if (!home && a.executed == executed)
            home = std::make_pair(a.headX, a.headY);
    for (const kxsim::SimAnswer& a : answers) {
        const auto head = std::make_pair(a.headX, a.headY);
        if (head != run.standing && head != home)
            return false;
        if (a.executed > run.executedBefore && !a.busy && !a.stopped) {
            if (!quietSince)
                quietSince = a.written;
            else if (a.written - *quietSince >= quiet)
                return false;
        } else {
            quietSince.reset();
        }
        // The stop's answer: the engraver burnt nothing after it.
        if (a.stopped && a.executed == executed)
            return true;
    }
    return false;
}

// A job burnt whole where the engraver's answers never told it: the host cannot know, and the
// walk says so.
bool DayWalk::Unseen(const Run& run, bool stopped, Burn burn, const KX_Job& job) {
    const bool unseen = stopped && burn == Burn::Whole && !job.IsRasterDone() && ToldNothing(run);
    if (unseen) {
        m_taken.back() += ", " + job.GetName() + " burnt whole unseen";
        std::printf("seed %u: %s burnt whole in a stopped run, which no answer told\n", GetParam(),
                    job.GetName().c_str());
    }
    return unseen;
}

TEST_P(DayWalk, EveryStepKeepsTheInvariants) {
    const int steps = StepsOf(GetParam());
    std::vector<std::string>& taken = m_taken;
    for (int i = 0; i < steps && !HasFailure(); ++i) {
        const Step step = Choose();
        const Fault fault = step == Step::Start ? ChooseFault() : StepFault(step);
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
    std::string rotary;
    for (const std::string& d : m_day.rotary)
        rotary += (rotary.empty() ? "" : ", ") + d;
    std::printf("seed %u: protocol type %d, timer %d ms, speed %u, %s, fixture %s, rotary jobs "
                "for %s mm; %zu steps\n",
                GetParam(), m_day.type, m_day.timerInterval, m_day.speed,
                m_day.holds ? "holds" : "no hold",
                m_day.fixture.empty() ? "off" : (m_day.fixture + " mm").c_str(), rotary.c_str(),
                taken.size());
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

// Save and Save as write a plate to its own file (as Save, close, reopen names it).
void DayWalk::ChooseFileOf(size_t plate) {
    const std::string file = FileOf(plate);
    frame->GetPlateFileCommands().SetChooser([file](bool, const std::string&, std::string& to) {
        to = file;
        return true;
    });
}

// The plate saved to its file, and what the file then holds remembered.
void DayWalk::Save(size_t plate) {
    ChooseFileOf(plate);
    ASSERT_NO_FATAL_FAILURE(Activate(plates[plate]));
    frame->UpdateCommandUI();
    ASSERT_TRUE(frame->RunCommand(ID_FILE_SAVE));
    Remember(plate);
}

// Whether that job in the queue was spooled for the rotary fixture.
bool DayWalk::ForTheFixture(const std::string& queued) const {
    const KX_JobArray& jobs = frame->GetQueueBar()->GetQueue().GetJobs();
    for (int i = 0; i < jobs.GetSize(); ++i)
        if (jobs.GetAt(i)->GetName() == queued)
            return jobs.GetAt(i)->GetWerkstueck().GetUseRotary();
    return false;
}

INSTANTIATE_TEST_SUITE_P(Seeds, DayWalk, ::testing::ValuesIn(Seeds()),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

} // namespace
