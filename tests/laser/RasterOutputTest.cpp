#include "laser/KX_LaserStream.h"
#include "laser/KX_RasterOutput.h"
#include "laser/KX_RasterOutputHost.h"
#include "laser/KX_RasterPassState.h"
#include "link/KX_ProtocolType.h"

#include "JobFileFixture.h"
#include "OutputEnv.h"
#include "PlateEnvironment.h"
#include "TempDir.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobLoader.h"
#include "matlib/ZD_Process.h"
#include "tests/sim/SimBurnDecoder.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using kxtest::Bytes;

// Plate pixels of 500 dpi on 1-micrometre steps: 50.8 steps a pixel. Jobs lie on whole
// multiples of 254 micrometres (five pixels), so that their pixels fall on the plate's grid.
constexpr double kPitch = 50.8;
constexpr int32_t kGrid = 254;
constexpr int kPictureSize = 200; // pixels each way: the part of the plate the tests look at

const char* const kLimits = "[LaserLimits]\nPowerGravMin=0\nPowerGravMax=100\nVelocityGravMin=0\n"
                            "VelocityGravMax=100\nPowerCutMin=0\nPowerCutMax=100\n"
                            "VelocityCutMin=0\nVelocityCutMax=100\nPPIMin=1\nPPIMax=5000\n";

ZD_Process Process(int16_t kind, float power, float velocity, int32_t ppi) {
    ZD_Process p;
    p.SetKind(kind);
    p.SetFrequencyUnit(ZD_Process::UnitPPI);
    p.SetFrequency(ppi);
    p.SetPower(power);
    p.SetVelocity(velocity);
    p.SetCorrLimit(50);
    return p;
}

struct JobLayout {
    int bpp = 1;
    const char* mode = "Standard";
    int32_t w = 30, h = 20;         // pixels
    int32_t cellX = 10, cellY = 10; // place in grid units of 254 micrometres
    bool rotated = false;
    int32_t offX = 0, offY = 0; // pixels beyond the grid place
};

// A plate document with jobs placed from spooled files, the settings and the engine.
class PlateRun : public ::testing::Test {
protected:
    kxtest::OutputEnv settingsEnv{std::string("FotoOptimized=0\n") + kLimits};
    kxtest::TempDir dir;
    PlateEnvironment env;
    CPlatteDoc doc;
    RecordingView view;
    std::vector<kxfix::BitmapContent> bitmaps;
    std::vector<JobLayout> layouts;
    std::vector<KX_Job*> jobs;
    double pitch = kPitch; // micrometres a pixel of the jobs and the plate

    void SetUp() override {
        KX_Settings& s = settingsEnv.Settings();
        s.SetMaxGraveVelocity(2000000);
        s.SetMaxCutVelocity(1000000);
        env.spoolPath = env.workPath = dir.str() + "/";
        env.usableWidthMm = s.GetUsableWidth();
        env.usableHeightMm = s.GetUsableHeight();
        ZD_Material standard;
        standard.SetName("Standard");
        standard.AddProcess(Process(ZD_Process::KindCO2Engrave, 100, 50, 500));
        standard.AddProcess(Process(ZD_Process::KindCO2Cut, 80, 10, 500));
        standard.AddProcess(Process(ZD_Process::KindCO2Engrave, 60, 40, 500));
        standard.AddProcess(Process(ZD_Process::KindCO2Engrave, 30, 30, 500));
        env.materials = {standard};
        env.layerCount = 3;
        doc.AddView(&view);
        *doc.GetPlatte().GetWidthPtr() = float(env.usableWidthMm);
        *doc.GetPlatte().GetHeightPtr() = float(env.usableHeightMm);
        TheRasterPassState() = KX_RasterPassState{};
    }
    void TearDown() override { doc.DeleteContents(); }

    KX_Job* Add(const JobLayout& layout) {
        const std::string name = "j" + std::to_string(jobs.size() + 1) + ".tsf";
        kxfix::JobContent content;
        content.processMode = layout.mode;
        if (std::string(layout.mode) == "Layer")
            content.layerParameter = "3;0.5";
        content.resolution = std::to_string(std::lround(25400.0 / pitch));
        char size[64];
        std::snprintf(size, sizeof size, "%.6f;%.6f", layout.w * pitch / 1000,
                      layout.h * pitch / 1000);
        content.size = size;
        kxfix::BitmapContent bitmap;
        bitmap.bitsPerPixel = layout.bpp;
        bitmap.width = layout.w;
        bitmap.height = layout.h;
        content.bitmap = bitmap;
        kxfix::WriteJobFile(dir.file(name), content);
        auto* job = new KX_Job;
        KX_JobLoader loader(dir.str(), name);
        EXPECT_TRUE(loader.LoadJob(*job));
        job->InitGeometry();
        if (layout.rotated)
            *doc.GetPlatte().GetStampOrientationPtr() = 1;
        if (doc.CheckJobForPlatte(job, {.askAboutOtherMaterial = false}) != 1) {
            ADD_FAILURE() << "not placed: " << name;
            delete job;
            return nullptr;
        }
        *doc.GetPlatte().GetStampOrientationPtr() = 0;
        job->SetPosition(
            KX_COORD(layout.cellX * kGrid + int32_t(std::lround(layout.offX * pitch)),
                     layout.cellY * kGrid + int32_t(std::lround(layout.offY * pitch))));
        bitmaps.push_back(bitmap);
        layouts.push_back(layout);
        jobs.push_back(job);
        return job;
    }

    // What the jobs put on the plate, pixel by pixel; 8-bit Standard pixels fire when their
    // process (colour index % 16 + 1) is one of `processes`. Values: 1 for a fired pixel of the
    // pulse-gap form, the level otherwise.
    QImage Reference(std::vector<int> processes = {1}) const {
        QImage image(kPictureSize, kPictureSize, QImage::Format_Grayscale8);
        image.fill(0);
        for (size_t j = 0; j < layouts.size(); ++j) {
            const JobLayout& s = layouts[j];
            const int32_t iw = s.rotated ? s.h : s.w, ih = s.rotated ? s.w : s.h;
            const int32_t cell = int32_t(std::lround(kGrid / pitch));
            const int32_t px = s.cellX * cell + s.offX, py = s.cellY * cell + s.offY;
            for (int32_t iy = 0; iy < ih; ++iy) {
                for (int32_t ix = 0; ix < iw; ++ix) {
                    // A turned job shows its columns upwards.
                    const int32_t x = s.rotated ? s.w - 1 - iy : ix;
                    const int32_t row = s.rotated ? ix : iy;
                    const uint8_t v = kxfix::PixelOf(bitmaps[j], x, row);
                    uint8_t out = 0;
                    if (std::string(s.mode) == "Relief") {
                        out = uint8_t((255 - v) / 4);
                    } else if (s.bpp == 1) {
                        out = v == 0 ? 1 : 0;
                    } else if (s.bpp == 4) {
                        out = v != 0 ? 1 : 0;
                    } else {
                        const int process = v % 16 + 1;
                        out = v < 17 && std::count(processes.begin(), processes.end(), process) ? 1
                                                                                                : 0;
                    }
                    image.scanLine(py + iy)[px + ix] = out;
                }
            }
        }
        return image;
    }

    // Runs the engine over the plate to its end; the job bytes go to the burner.
    struct Result {
        std::unique_ptr<kxsim::SimBurnDecoder> burner;
        std::vector<size_t> refills;
        size_t immediateBytes = 0;
        int produceCalls = 0;
    };
    Result Send(int type, KX_RasterOutput& engine) {
        SetProtocolType(KX_ProtocolType(type));
        Result r;
        r.burner = std::make_unique<kxsim::SimBurnDecoder>(type);
        KX_LaserStream stream(settingsEnv.Settings());
        stream.Init();
        stream.SetStepSize(1.0);
        engine.InitAndStart(doc.GetJobs(), &doc, stream, nullptr);
        auto drain = [&] {
            size_t n = 0;
            const unsigned char* data = stream.GetJobData(n);
            EXPECT_TRUE(r.burner->Execute(data, n)) << r.burner->Error();
            r.refills.push_back(n);
            r.immediateBytes += stream.GetImmediateLength();
            stream.Reset();
        };
        drain();
        for (int guard = 0; guard < 100000 && !engine.IsFinished(); ++guard) {
            engine.Produce(stream);
            ++r.produceCalls;
            drain();
        }
        EXPECT_TRUE(engine.IsFinished());
        return r;
    }

    static int Differences(const QImage& a, const QImage& b, std::string& first) {
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.scanLine(y)[x] != b.scanLine(y)[x]) {
                    if (count++ == 0)
                        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") burnt " +
                                std::to_string(a.scanLine(y)[x]) + " expected " +
                                std::to_string(b.scanLine(y)[x]);
                }
        return count;
    }
};

struct BurnCase {
    const char* name;
    int type;
    int direction;
    std::vector<JobLayout> jobs;
    // Engraving processes of the material: a Standard plate of more than one bit per pixel
    // has a pass for each.
    int engravingProcesses = 3;
    int dpi = 500; // of the jobs and so of the plate
};

class BurnTest : public PlateRun, public ::testing::WithParamInterface<BurnCase> {};

TEST_P(BurnTest, TheBurntPictureIsTheJobsPixelsOnThePlate) {
    const BurnCase& c = GetParam();
    if (c.engravingProcesses == 1) {
        ZD_Material single;
        single.SetName("Standard");
        single.AddProcess(Process(ZD_Process::KindCO2Engrave, 100, 50, 500));
        env.materials = {single};
    }
    pitch = 25400.0 / c.dpi;
    for (const JobLayout& s : c.jobs)
        ASSERT_NE(Add(s), nullptr);
    *doc.GetPlatte().GetGraveDirectionPtr() = static_cast<int16_t>(c.direction);
    KX_RasterOutput engine(settingsEnv.Settings());
    Result r = Send(c.type, engine);
    const QImage burnt = r.burner->Picture(pitch, kPictureSize, kPictureSize);
    // Lines along y count their pixels down from the usable height (444000 um, 8740.16
    // pixels), so their burns lie 8 um below the rows: well inside each pixel.
    const QImage expected = Reference();
    std::string first;
    EXPECT_EQ(Differences(burnt, expected, first), 0) << first;
    EXPECT_EQ(r.burner->Overlaps(), 0);
    if (::testing::Test::HasFailure())
        burnt.save(QString::fromStdString(dir.str() + "/burnt.png"));
    // The plate ends at the origin with the air switched off.
    EXPECT_EQ(r.burner->HeadX(), 0);
    EXPECT_EQ(r.burner->HeadY(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Plates, BurnTest,
    ::testing::Values(
        BurnCase{"OneBit2", 2, 1, {{1, "Standard", 30, 20, 4, 6}}},
        BurnCase{"OneBit4", 4, 1, {{1, "Standard", 30, 20, 4, 6}}},
        BurnCase{"OneBitAlongY4", 4, 0, {{1, "Standard", 30, 20, 4, 6}}},
        BurnCase{"OneBitAlongY2", 2, 0, {{1, "Standard", 30, 20, 4, 6}}},
        BurnCase{"FourBit4", 4, 1, {{4, "Standard", 25, 22, 2, 3}}, 1},
        BurnCase{"FourBitAlongY2", 2, 0, {{4, "Standard", 25, 22, 2, 3}}, 1},
        BurnCase{"ReliefEightBit2", 2, 1, {{8, "Relief", 28, 21, 5, 5}}},
        BurnCase{"ReliefEightBitAlongY4", 4, 0, {{8, "Relief", 28, 21, 5, 5}}},
        BurnCase{"RotatedOneBit4", 4, 1, {{1, "Standard", 30, 17, 4, 6, true}}},
        // Two jobs side by side share their lines; a third below starts after a gap of lines.
        BurnCase{"ThreeJobs2",
                 2,
                 1,
                 {{1, "Standard", 20, 30, 2, 2},
                  {1, "Standard", 24, 14, 7, 4},
                  {1, "Standard", 16, 10, 3, 20}}},
        BurnCase{"ThreeJobsAlongY4",
                 4,
                 0,
                 {{1, "Standard", 20, 30, 2, 2},
                  {1, "Standard", 24, 14, 7, 4},
                  {1, "Standard", 16, 10, 3, 20}}},
        // Jobs no wider than the next-job search's slack (25 um, one pixel at 1000 dpi), alone
        // and touching each other and a wider job, along and across: each is filled once a
        // line and the run ends.
        BurnCase{"OnePixelWide1000dpi2", 2, 1, {{1, "Standard", 1, 6, 2, 2}}, 3, 1000},
        BurnCase{"OnePixelHigh1000dpiAlongY4", 4, 0, {{1, "Standard", 6, 1, 2, 2}}, 3, 1000},
        BurnCase{"TinyJobsTouchingInARow4",
                 4,
                 1,
                 {{1, "Standard", 1, 5, 2, 2},
                  {1, "Standard", 1, 5, 2, 2, false, 1, 0},
                  {1, "Standard", 2, 5, 2, 2, false, 2, 0},
                  {1, "Standard", 8, 5, 2, 2, false, 4, 0},
                  {1, "Standard", 1, 5, 2, 2, false, 12, 0}},
                 3,
                 1000},
        BurnCase{"TinyJobsTouchingInAColumnAlongY2",
                 2,
                 0,
                 {{1, "Standard", 5, 1, 2, 2},
                  {1, "Standard", 5, 1, 2, 2, false, 0, 1},
                  {1, "Standard", 5, 2, 2, 2, false, 0, 2},
                  {1, "Standard", 5, 8, 2, 2, false, 0, 4},
                  {1, "Standard", 5, 1, 2, 2, false, 0, 12}},
                 3,
                 1000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlateRun, ThreeJobsOfThreeProcessesBurnEachInItsOwnPass) {
    // 8-bit jobs: each colour index picks a process; the material has three engraving
    // processes (1, 3 and 4) and a cut (2), so the plate runs three passes.
    ASSERT_NE(Add({8, "Standard", 30, 20, 2, 2}), nullptr);
    ASSERT_NE(Add({8, "Standard", 22, 26, 9, 3}), nullptr);
    ASSERT_NE(Add({8, "Standard", 18, 12, 4, 13}), nullptr);
    for (int type : {2, 4}) {
        SCOPED_TRACE(type);
        for (KX_Job* job : jobs)
            job->ClearState();
        KX_RasterOutput engine(settingsEnv.Settings());
        Result r = Send(type, engine);
        EXPECT_EQ(engine.GetPassCount(), 3);
        std::string first;
        EXPECT_EQ(Differences(r.burner->Picture(kPitch, kPictureSize, kPictureSize),
                              Reference({1, 3, 4}), first),
                  0)
            << first;
        EXPECT_EQ(r.burner->Overlaps(), 0);
        // The last pass ran with process 4's power: 30 % of 255 in single precision is 76.
        const std::vector<uint16_t> last = r.burner->PowerLevels();
        ASSERT_EQ(last.size(), 2u);
        EXPECT_EQ(last[1], type == 2 ? 76 : 76 * 10000 / 255);
        // Three pulse tables, one per pass; the plate end twice (vectors, then the end itself).
        EXPECT_EQ(r.burner->Count(type == 2 ? 0x71 : 0xAC), 3);
        EXPECT_EQ(doc.GetProcessSelection(), 0);
        for (KX_Job* job : jobs) {
            EXPECT_TRUE(job->IsProcessed());
            EXPECT_TRUE(job->IsVectorOutputDone());
        }
    }
}

TEST_F(PlateRun, TheRampShiftsForwardLinesBackAndBackwardLinesOn) {
    // K1 = K2 = K3 = 0 leaves the correction at the base of the ramp, UKS / step: 254 steps,
    // five pixels. A change fires that much earlier in the direction of travel.
    KX_Settings& s = settingsEnv.Settings();
    s.GetOvertookTable().Append(std::make_unique<KX_OvertookEntry>(0.0f, 3.0f, 0.254f, 0.254f));
    ASSERT_EQ(s.GetUksXUm(1000000), 254);
    ASSERT_NE(Add({1, "Standard", 30, 20, 8, 6}), nullptr);
    KX_RasterOutput engine(s);
    Result r = Send(4, engine);
    const QImage burnt = r.burner->Picture(kPitch, kPictureSize, kPictureSize);
    const QImage plain = Reference();
    QImage expected(plain.size(), plain.format());
    expected.fill(0);
    bool forward = true;
    for (int y = 0; y < plain.height(); ++y) {
        const uint8_t* row = plain.scanLine(y);
        if (std::none_of(row, row + plain.width(), [](uint8_t v) { return v != 0; }))
            continue;
        const int shift = forward ? -5 : 5;
        for (int x = 0; x < plain.width(); ++x)
            if (x + shift >= 0 && x + shift < plain.width())
                expected.scanLine(y)[x + shift] = row[x];
        forward = !forward;
    }
    std::string first;
    EXPECT_EQ(Differences(burnt, expected, first), 0) << first;
}

TEST_F(PlateRun, APlateWithoutEngravingProcessGoesStraightToTheEnd) {
    ZD_Material cutOnly;
    cutOnly.SetName("Standard");
    cutOnly.AddProcess(Process(ZD_Process::KindCO2Cut, 80, 10, 500));
    env.materials = {cutOnly};
    ASSERT_NE(Add({1, "Standard", 30, 20, 4, 6}), nullptr);
    KX_RasterOutput engine(settingsEnv.Settings());
    Result r = Send(4, engine);
    EXPECT_EQ(engine.GetPassCount(), 0);
    EXPECT_TRUE(r.burner->Burns().empty());
    EXPECT_EQ(r.burner->Count(0xAC), 0); // no pass settings
    // The vector output writes the plate end, then the end of the plate writes it again.
    EXPECT_EQ(r.burner->Count(0x9E), 2);
    EXPECT_TRUE(jobs[0]->IsVectorOutputDone());
}

TEST_F(PlateRun, TheLayersOfALayerPlateCrossAndStepDown) {
    KX_Settings& s = settingsEnv.Settings();
    s.SetLayerCount(3);
    s.SetCrosswise(1);
    s.SetZProgress(0.5f);
    ASSERT_NE(Add({8, "Layer", 20, 20, 4, 4}), nullptr);
    *doc.GetPlatte().GetGraveDirectionPtr() = 1;
    SetProtocolType(KX_ProtocolType::Type2);
    KX_LaserStream stream(s);
    stream.Init();
    stream.SetStepSize(1.0);
    KX_RasterOutput engine(s);
    engine.InitAndStart(doc.GetJobs(), &doc, stream, nullptr);
    EXPECT_EQ(engine.GetPassCount(), 3);
    std::vector<int> directions{engine.GetDirection()};
    kxsim::SimBurnDecoder burner(2);
    auto execute = [&] {
        size_t n = 0;
        const unsigned char* data = stream.GetJobData(n);
        return burner.Execute(data, n);
    };
    ASSERT_TRUE(execute());
    int lastPass = engine.GetCurrentPass();
    for (int guard = 0; guard < 10000 && !engine.IsFinished(); ++guard) {
        stream.Reset();
        engine.Produce(stream);
        ASSERT_TRUE(execute()) << burner.Error();
        if (engine.GetCurrentPass() != lastPass && engine.GetCurrentPass() <= 3) {
            lastPass = engine.GetCurrentPass();
            directions.push_back(engine.GetDirection());
        }
    }
    EXPECT_EQ(directions, (std::vector<int>{1, 0, 1}));
    // A Z step of 500 um (666 Z units) before passes 2 and 3: the table ends two layers down.
    EXPECT_EQ(burner.Count(0x61), 2);
    EXPECT_EQ(burner.HeadZ(), -2 * int32_t(500 / 0.75));
    // Every pass burnt: along x, then along y, then along x again.
    bool alongX = false, alongY = false;
    for (const kxsim::SimBurn& b : burner.Burns())
        (b.alongX ? alongX : alongY) = true;
    EXPECT_TRUE(alongX && alongY);
}

TEST_F(PlateRun, ClosingTheDocumentStopsTheRunAndForgetsItsJobs) {
    ASSERT_NE(Add({1, "Standard", 30, 60, 4, 6}), nullptr);
    SetProtocolType(KX_ProtocolType::Type4);
    KX_LaserStream stream(settingsEnv.Settings());
    stream.Init();
    stream.SetStepSize(1.0);
    KX_RasterOutput engine(settingsEnv.Settings());
    engine.InitAndStart(doc.GetJobs(), &doc, stream, nullptr);
    stream.Reset();
    EXPECT_NE(engine.Produce(stream), 0);
    ASSERT_FALSE(engine.IsFinished());
    CPlatteDoc other;
    EXPECT_EQ(engine.ReleaseDocument(&other), 0);
    EXPECT_EQ(engine.ReleaseDocument(&doc), 1);
    EXPECT_EQ(engine.GetJobs().GetSize(), 0);
    doc.DeleteContents(); // the jobs are gone
    jobs.clear();
    stream.Reset();
    EXPECT_EQ(engine.Produce(stream), 0);
    EXPECT_TRUE(engine.IsFinished());
    EXPECT_EQ(stream.GetJobLength(), 0u);
    engine.SendPassSettings(stream);
    EXPECT_EQ(stream.GetJobLength(), 0u);
}

TEST_F(PlateRun, LaserTablesFollowTheProcessPower) {
    ASSERT_NE(Add({1, "Standard", 10, 10, 4, 6}), nullptr);
    SetProtocolType(KX_ProtocolType::Type2);
    KX_LaserStream stream(settingsEnv.Settings());
    stream.Init();
    KX_RasterOutput engine(settingsEnv.Settings());
    engine.Init(doc.GetJobs(), &doc, nullptr);
    doc.GetPlatte().SetCurrentProcess(1); // 100 %: 254
    auto table = [&](auto send) {
        stream.Reset();
        send();
        size_t n = 0;
        const unsigned char* d = stream.GetJobData(n);
        return Bytes(d, d + n);
    };
    Bytes grey = table([&] { engine.SendGrayLaserTable(stream, false); });
    ASSERT_EQ(grey.size(), 2u + 64u);
    EXPECT_EQ(grey[2 + 0], 0);
    EXPECT_EQ(grey[2 + 1], 4);
    EXPECT_EQ(grey[2 + 32], 129);
    EXPECT_EQ(grey[2 + 62], 249);
    EXPECT_EQ(grey[2 + 63], 254);
    struct Stamp {
        int32_t l1, l2;
        std::vector<int> ramp;
    } stamps[] = {
        {100, 0, {203, 203, 203, 203, 203, 203, 203, 203, 203, 203}},
        {50, 100, {10, 20, 30, 40, 50, 60, 71, 81, 91, 101}},
        {50, 50, {20, 40, 60, 81, 101, 121, 142, 162, 182, 203}},
    };
    for (const Stamp& st : stamps) {
        SCOPED_TRACE(st.l1 * 1000 + st.l2);
        settingsEnv.Settings().SetRubberLevels(st.l1, st.l2);
        Bytes stamp = table([&] { engine.SendStampLaserTable(stream, false); });
        ASSERT_EQ(stamp.size(), 2u + 20u + 1u); // table, then the end of group
        EXPECT_EQ(stamp[2], 0);
        EXPECT_EQ(stamp[3], 0);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(stamp[size_t(4 + k)], st.ramp[size_t(k)]) << k;
        for (int k = 14; k < 22; ++k)
            EXPECT_EQ(stamp[size_t(k)], 254);
    }
    doc.GetPlatte().SetCurrentProcess(3); // 60 %: 152
    EXPECT_EQ(kxtest::ToHex(table([&] { engine.SendSingleLevelTable(152, stream, false); })),
              "06 02 00 98 0A");
}

TEST_F(PlateRun, PhotoOptimisedLinesPlaceEachJobByThePhotoMapping) {
    settingsEnv.Settings().GetAdvancedSetup().SetFotoOptimized(true);
    const JobLayout layout{1, "Standard", 30, 20, 30, 6};
    KX_Job* job = Add(layout);
    ASSERT_NE(job, nullptr);
    KX_RasterOutput engine(settingsEnv.Settings());
    Result r = Send(2, engine);
    // The job's pixels (start s, length l in 50.8 um pixels) move to f(s) + (f(l) - l) / 2 with
    // f(x) = trunc(x + (x s / 25p - x / (25.4 p / s)) 25p / s) for steps s = 1 um and p = 2,
    // and a buffer index i burns from step trunc(i x 25 x p / s) = 50 i: 50-step pixels.
    auto f = [](double x) { return int32_t(std::trunc(x + (x / 50.0 - x / 50.8) * 50.0)); };
    const int32_t s0 = int32_t(std::trunc(layout.cellX * kGrid / kPitch + 0.5));
    const int32_t l = layout.w;
    const int32_t dest = f(s0) + (f(l) - l) / 2;
    const QImage plain = Reference();
    QImage expected(plain.size(), plain.format());
    expected.fill(0);
    for (int y = 0; y < plain.height(); ++y)
        for (int k = 0; k < l; ++k)
            expected.scanLine(y)[dest + k] = plain.scanLine(y)[s0 + k];
    std::string first;
    EXPECT_EQ(
        Differences(r.burner->Picture(50.0, kPictureSize, kPictureSize, kPitch), expected, first),
        0)
        << first;
    EXPECT_NE(dest, s0); // the mapping moved the job
}

TEST_F(PlateRun, HighQualityLinesAllSpanTheOutputRectangle) {
    settingsEnv.Settings().GetAdvancedSetup().SetHQMode(true);
    ASSERT_NE(Add({1, "Standard", 30, 20, 12, 6}), nullptr);
    ASSERT_NE(Add({1, "Standard", 10, 8, 30, 9}), nullptr);
    KX_RasterOutput engine(settingsEnv.Settings());
    Result r = Send(4, engine);
    // Every raster line starts and ends at the output rectangle widened by the run-out; the
    // burnt picture is unchanged.
    const int32_t runOut = engine.GetLineEmitter().GetRunOut();
    const KX_JobRect& rect = engine.GetOutputRect();
    std::string first;
    EXPECT_EQ(
        Differences(r.burner->Picture(kPitch, kPictureSize, kPictureSize), Reference(), first), 0)
        << first;
    ASSERT_FALSE(r.burner->LineExtents().empty());
    for (const auto& [from, to] : r.burner->LineExtents()) {
        EXPECT_EQ(std::min(from, to), rect.left - runOut);
        EXPECT_EQ(std::max(from, to), rect.right + runOut);
    }
}

TEST_F(PlateRun, PassSettingsAgainGoToTheImmediateBufferWithProtocolType4) {
    ASSERT_NE(Add({1, "Standard", 30, 20, 4, 6}), nullptr);
    SetProtocolType(KX_ProtocolType::Type4);
    KX_LaserStream stream(settingsEnv.Settings());
    stream.Init();
    stream.SetStepSize(1.0);
    KX_RasterOutput engine(settingsEnv.Settings());
    engine.InitAndStart(doc.GetJobs(), &doc, stream, nullptr);
    stream.Reset();
    engine.SendPassSettings(stream);
    // Process 1: 50 % of 200 cm/s with the single-precision 0.01 is 999999 (1/10000 cm/s), as
    // many 1 um steps; power 254, sent as 254 x 10000 / 255 = 9960.
    size_t n = 0;
    const unsigned char* imm = stream.GetImmediateData(n);
    EXPECT_EQ(kxtest::ToHex(Bytes(imm, imm + n)),
              kxtest::ToHex(kxtest::Hex("1A DD 000F423F 44 02 0000 26E8")));
    const unsigned char* job = stream.GetJobData(n);
    // Correction on, limit 50 % (5000), end of group; the table's end of group.
    EXPECT_EQ(kxtest::ToHex(Bytes(job, job + n)),
              kxtest::ToHex(kxtest::Hex("94 1C D8 1388 86 86")));
}

} // namespace
