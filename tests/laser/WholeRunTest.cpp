// The whole road of a plate: placed jobs, the raster output engine and the command stream of
// the laser output, the transmission controller and the transport, to the simulated engraver,
// whose interpreter burns what arrived. The picture must be the one the engine produces when
// it writes straight into a stream, with and without faults on the line.
#include "ControllerRun.h"
#include "tests/sim/SimBurnDecoder.h"

#include <QImage>
#include <gtest/gtest.h>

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

} // namespace
