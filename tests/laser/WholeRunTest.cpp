// The whole road of a plate: placed jobs, the raster output engine and the command stream of
// the laser output, the transmission controller and the transport, to the simulated engraver,
// whose interpreter burns what arrived. The picture must be the one the engine produces when
// it writes straight into a stream, with and without faults on the line, and a plate on the
// rotary fixture the one of its own workpiece.
#include "ControllerRun.h"
#include "jobs/KX_Job.h"
#include "laser/KX_TransState.h"
#include "tests/sim/SimBurnDecoder.h"

#include <QImage>
#include <gtest/gtest.h>

#include <functional>

namespace {

using kxtest::ControllerRun;

constexpr int kPictureSize = 120;
constexpr uint32_t kFaultSeed = 1214;

struct Case {
    const char* name;
    int type;
    unsigned faultPercent;
    int runs;
};

class WholeRun : public ::testing::TestWithParam<Case> {
protected:
    // The engine writing straight into one stream, burnt by the interpreter.
    QImage Reference(int type) {
        kxsim::SimBurnDecoder burner(type);
        m_run.BurnReference(type, burner);
        m_referenceLines = burner.RasterLines();
        return burner.Picture(m_run.PixelSteps(), kPictureSize, kPictureSize);
    }

    // One plate through the controller; the picture the engraver burnt from what arrived.
    QImage Burn(int type, int& lines) {
        m_run.Sim([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
        EXPECT_TRUE(m_run.SendPlate());
        kxsim::SimBurnDecoder burner(type);
        m_run.BurnDelivered(burner);
        lines = burner.RasterLines();
        m_run.ClearJobStates(); // the same jobs go again
        return burner.Picture(m_run.PixelSteps(), kPictureSize, kPictureSize);
    }

    ControllerRun m_run;
    int m_referenceLines = 0;
};

TEST_P(WholeRun, TheEngraverBurnsWhatTheEngineProduced) {
    const Case& c = GetParam();
    m_run.AddJob(1, 30, 20, 4, 6);
    m_run.AddJob(2, 24, 14, 12, 4);
    m_run.AddJob(3, 16, 10, 3, 14);
    const QImage expected = Reference(c.type);
    ASSERT_GT(m_referenceLines, 0);
    int burntPixels = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            burntPixels += expected.constScanLine(y)[x] != 0;
    ASSERT_GT(burntPixels, 100); // the three jobs' pixels, not an empty plate
    ASSERT_NO_FATAL_FAILURE(m_run.Connect(c.type, c.faultPercent, kFaultSeed));
    for (int run = 0; run < c.runs; ++run) {
        int lines = 0;
        const QImage burnt = Burn(c.type, lines);
        ASSERT_EQ(lines, m_referenceLines) << "run " << run;
        ASSERT_TRUE(burnt == expected) << "run " << run;
    }
    EXPECT_TRUE(m_run.Host().errors.empty());
    if (c.faultPercent) {
        EXPECT_GT(m_run.Sim([](kxsim::SimEngraver& e) { return e.randomFaults(); }), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Plates, WholeRun,
                         ::testing::Values(Case{"Type2", 2, 0, 1}, Case{"Type4", 4, 0, 1},
                                           Case{"Type2Faults", 2, 1, 20},
                                           Case{"Type4Faults", 4, 1, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plate on the rotary fixture for a workpiece of 50 mm burns with that workpiece's diameter
// whatever the settings say when it starts (the fixture off, or set for another workpiece) and
// whatever they come to say while it runs.
class RotaryRun : public WholeRun {
protected:
    // One plate through the controller; `meanwhile` changes the settings a few ticks into it.
    QImage BurnWhile(int type, int& lines, const std::function<void()>& meanwhile) {
        m_run.Sim([](kxsim::SimEngraver& e) { e.ClearDelivered(); });
        m_run.Trans()->BeginSendPlate(&m_run.Doc());
        int ticks = 0;
        bool changed = false;
        EXPECT_TRUE(m_run.TickWhile([&] {
            const bool sending = m_run.Trans()->GetState() == KX_TransState::Sending;
            if (++ticks == 3 && sending) {
                meanwhile();
                changed = true;
            }
            return sending;
        }));
        EXPECT_TRUE(changed) << "the settings changed while the plate was sent";
        kxsim::SimBurnDecoder burner(type);
        m_run.BurnDelivered(burner);
        lines = burner.RasterLines();
        m_run.ClearJobStates();
        return burner.Picture(m_run.PixelSteps(), kPictureSize, kPictureSize);
    }
    void SetFixture(bool on, float diameterMm) {
        m_run.Settings().SetUseRotaryFixture(on ? 1 : 0);
        m_run.Settings().SetRotaryDiameter(diameterMm);
    }
};

TEST_P(RotaryRun, APlateOnTheFixtureBurnsWithItsOwnWorkpiece) {
    const Case& c = GetParam();
    m_run.AddJob(1, 30, 20, 4, 6);
    m_run.AddJob(2, 24, 14, 12, 40);
    ASSERT_NO_FATAL_FAILURE(m_run.Connect(c.type));
    int lines = 0;
    const QImage flat = Burn(c.type, lines);

    // The plate as placing a job for a workpiece of 50 mm leaves it: turned for the fixture.
    CPlatteDoc& doc = m_run.Doc();
    doc.SetRotaryPlate(50);
    for (int i = 0; i < doc.GetJobs().GetSize(); ++i) {
        doc.GetJobs().GetAt(i)->GetWerkstueck().SetUseRotary(true);
        doc.GetJobs().GetAt(i)->GetWerkstueck().SetRotaryValue(50);
    }
    SetFixture(true, 50);
    int rotaryLines = 0;
    const QImage rotary = Burn(c.type, rotaryLines);
    ASSERT_EQ(rotaryLines, lines);
    ASSERT_FALSE(rotary == flat) << "the fixture turns the plate's rows";

    struct Settings {
        const char* what;
        bool on;
        float diameter;
        float meanwhile; // the diameter the settings get while the plate runs; 0: switched off
    };
    for (const Settings& s :
         {Settings{"fixture off", false, 50, 50}, Settings{"another diameter", true, 80, 80},
          Settings{"changed while it runs", true, 50, 30},
          Settings{"switched off while it runs", true, 50, 0}}) {
        SCOPED_TRACE(s.what);
        SetFixture(s.on, s.diameter);
        int burntLines = 0;
        const QImage burnt = BurnWhile(c.type, burntLines, [&] {
            SetFixture(s.meanwhile > 0, s.meanwhile > 0 ? s.meanwhile : s.diameter);
        });
        EXPECT_EQ(burntLines, rotaryLines);
        EXPECT_TRUE(burnt == rotary);
    }
    EXPECT_TRUE(m_run.Host().errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Plates, RotaryRun,
                         ::testing::Values(Case{"Type2", 2, 0, 1}, Case{"Type4", 4, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
