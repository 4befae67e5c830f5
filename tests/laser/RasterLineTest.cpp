#include "laser/KX_AccelRamp.h"
#include "laser/KX_LaserStream.h"
#include "laser/KX_LineEmitter.h"
#include "laser/KX_RasterLine.h"
#include "laser/KX_RasterPassState.h"
#include "link/KX_ProtocolType.h"

#include "OutputEnv.h"
#include "foundation/KX_Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using kxtest::Bytes;
using kxtest::Hex;
using kxtest::ToHex;

// A ramp computed on steps of `step` micrometres; `speed` in 1/10000 cm/s, that is micrometres
// per second.
KX_AccelRamp Ramp(double accel, int32_t speed, int32_t power, int32_t k1, int32_t k2, int32_t k3,
                  int32_t uks, double step = 25.4) {
    KX_AccelRamp ramp;
    ramp.SetStepSize(step);
    ramp.Compute(accel, speed, power, k1, k2, k3, uks);
    return ramp;
}

std::vector<int32_t> Profile(const int32_t* table, const KX_AccelRamp& ramp) {
    return std::vector<int32_t>(table, table + ramp.GetLastProfileIndex() + 1);
}

// The speed profile worked out by hand. 200000 um/s on 25.4 um steps is 7.87 steps/ms, target 7:
// the first constant millisecond (speed 55, 55 + 45 + 5 >= 7) already ends the speed-up. 3000000
// um/s is 118.1, target 118: the constant part runs to speed 75 (65 + 50 < 118 <= 75 + 50).
TEST(AccelRamp, TheSpeedProfileRampsUpHoldsAndRampsDown) {
    struct Case {
        int32_t speed;
        std::vector<int32_t> increments, speeds, distances;
    } cases[] = {
        {200000,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
         {0, 1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 64, 72, 79, 85, 90, 94, 97, 99, 100, 100},
         {0,   1,   4,   10,  20,  35,  56,  84,  120,  165, 220,
          284, 356, 435, 520, 610, 704, 801, 900, 1000, 1100}},
        {3000000,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
         {0,  1,  3,  6,  10,  15,  21,  28,  36,  45,  55, 65,
          75, 84, 92, 99, 105, 110, 114, 117, 119, 120, 120},
         {0,   1,   4,   10,  20,  35,  56,  84,   120,  165,  220, 285,
          360, 444, 536, 635, 740, 850, 964, 1081, 1200, 1320, 1440}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        const KX_AccelRamp ramp = Ramp(1.0, c.speed, 255, 1, 0, 0, 0);
        EXPECT_EQ(Profile(ramp.GetIncrements(), ramp), c.increments);
        EXPECT_EQ(Profile(ramp.GetSpeeds(), ramp), c.speeds);
        EXPECT_EQ(Profile(ramp.GetDistances(), ramp), c.distances);
    }
}

// Properties of every profile: the speed-up and the slow-down take the same steps in mirror
// order, the speed never falls, and the head ends near the target speed, unless the constant part
// is cut off at its longest.
TEST(AccelRamp, TheProfileEndsMirrorEachOtherAndReachTheTarget) {
    struct Case {
        double step;
        int32_t speed;
        int32_t target; // steps per millisecond: speed / step / 1000, truncated
    } cases[] = {
        {25.4, 200000, 7},  {25.4, 2700000, 106},  {25.4, 3000000, 118},
        {6.35, 500000, 78}, {6.35, 6400000, 1007}, {2.54, 50000000, 19685},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.step << " " << c.speed);
        const KX_AccelRamp ramp = Ramp(1.0, c.speed, 255, 1, 0, 0, 0, c.step);
        const int e = ramp.GetLastProfileIndex();
        ASSERT_LE(e, KX_AccelRamp::kProfileSize - 1);
        const int32_t* t0 = ramp.GetIncrements();
        const int32_t* t1 = ramp.GetSpeeds();
        const int32_t* t2 = ramp.GetDistances();
        for (int k = 0; k <= 9; ++k) {
            EXPECT_EQ(t0[k], k) << k;     // speeding up by 0, 1, ..., 9
            EXPECT_EQ(t0[e - k], k) << k; // slowing down by 9, ..., 1, then holding
        }
        for (int i = 10; i <= e - 10; ++i)
            EXPECT_EQ(t0[i], 10) << i;
        for (int i = 1; i <= e; ++i) {
            EXPECT_EQ(t1[i], t1[i - 1] + t0[i]) << i;
            EXPECT_EQ(t2[i], t2[i - 1] + t1[i]) << i;
        }
        const int constants = e - 19;
        EXPECT_GE(constants, 1);
        const int32_t top = t1[e];
        EXPECT_EQ(top, 90 + 10 * constants);
        if (constants == KX_AccelRamp::kLastConstant - 9) {
            EXPECT_LT(top + 5, c.target); // cut off before the target
        } else {
            EXPECT_GE(top + 5, c.target);
            if (constants > 1)
                EXPECT_LT(top - 5, c.target); // one constant millisecond less fell short
        }
    }
}

// n by hand. Target 7: x = 0.7 - 9 = -8.3, ((x + 30) x + 200) x 5 = 99.45. Target 118: x = 2.8,
// (32.8 x 2.8 + 200) x 5 = 1459.2. With K3 the whole speed-up's distance counts instead, which
// for the longest profile (target 19685 on 2.54 um steps) is 165 over the first 9 ms, 180 x 45 +
// 10 x (1 + ... + 180) = 171000 over the constant part, 16890 over the slow-down and 1890 in the
// last millisecond.
TEST(AccelRamp, TheRampLengthFollowsTheTargetOrTheWholeSpeedUp) {
    struct Case {
        double step;
        int32_t speed, k1, k3;
        int32_t length;
    } cases[] = {
        {25.4, 200000, 1, 0, 99},       {25.4, 3000000, 1, 0, 1459},
        {25.4, 200000, 1, 2, 1100},     {25.4, 3000000, 3, 9, 1440},
        {2.54, 50000000, 1, 1, 189945}, {25.4, 3000000, 0, 9, 0}, // K1 = 0: the ramp is off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.speed << " K1 " << c.k1 << " K3 " << c.k3);
        const KX_AccelRamp ramp = Ramp(1.0, c.speed, 255, c.k1, 0, c.k3, 0, c.step);
        EXPECT_EQ(ramp.GetLength(), c.length);
        EXPECT_EQ(ramp.GetP().size(), size_t(c.length) + 1);
        EXPECT_EQ(ramp.GetQ().size(), size_t(c.length) + 1);
    }
}

// P and Q by hand on the target-7 profile. UKS 254 um is 10 steps and power 200 with K2 10 takes
// 10 off again, so P is the root term alone: N(100 x sqrt(k x A x 1.962e-5)), with A = 0.5 that
// is 100 x sqrt(k x 9.81e-6): k = 1: 0.31, 5: 0.70, 25: 1.57, 100: 3.13, 1000: 9.90, 1100: 10.39.
// Q is K3 / 10 times the increment of the millisecond in which the head passes step k: with
// K3 = 10 the increment itself, with K3 = 5 half of it, halves rounded up.
TEST(AccelRamp, PGrowsWithTheRootOfTheDistanceAndQFollowsTheIncrements) {
    const KX_AccelRamp ramp = Ramp(0.5, 200000, 200, 100, 10, 10, 254);
    ASSERT_EQ(ramp.GetLength(), 1100);
    const auto& P = ramp.GetP();
    const auto& Q = ramp.GetQ();
    const std::pair<size_t, int32_t> p[] = {{0, 0},   {1, 0},     {5, 1},    {25, 2},
                                            {100, 3}, {1000, 10}, {1100, 10}};
    for (auto [k, value] : p)
        EXPECT_EQ(P[k], value) << k;
    for (size_t k = 1; k < P.size(); ++k)
        EXPECT_GE(P[k], P[k - 1]) << k;
    // Distances 0, 1, 4, 10, 20, ... close the milliseconds with increments 0, 1, 2, 3, 4, ...;
    // 165 closes the one with 9, 220 the one with 10, 1000 the last with 1, and none follows.
    const std::pair<size_t, int32_t> q[] = {
        {0, 0},    {1, 1},    {2, 2},   {4, 2},   {5, 3},   {10, 3},   {11, 4},   {165, 9},
        {166, 10}, {220, 10}, {221, 9}, {900, 2}, {901, 1}, {1000, 1}, {1001, 0}, {1100, 0}};
    for (auto [k, value] : q)
        EXPECT_EQ(Q[k], value) << k;

    const KX_AccelRamp half = Ramp(0.5, 200000, 200, 100, 10, 5, 254);
    const std::pair<size_t, int32_t> halves[] = {{1, 1}, {2, 1}, {5, 2}, {166, 5}, {1001, 0}};
    for (auto [k, value] : halves)
        EXPECT_EQ(half.GetQ()[k], value) << k;

    // An acceleration below 0.2 counts as 0.2: 100 x sqrt(1000 x 0.2 x 1.962e-5) = 6.26, where
    // 0.1 would give 4.43.
    EXPECT_EQ(Ramp(0.1, 200000, 200, 100, 10, 10, 254).GetP()[1000], 6);
    EXPECT_EQ(Ramp(0.2, 200000, 200, 100, 10, 10, 254).GetP()[1000], 6);
}

// Both ends of a line take the same P at the same distance, Q pulls a change at the start back
// and pushes one at the end on; past the ramp length the line is flat.
TEST(AccelRamp, TheEndsOfALineAreCorrectedAlike) {
    KX_AccelRamp ramp = Ramp(0.5, 200000, 200, 100, 10, 10, 254);
    const int32_t n = ramp.GetLength();
    ramp.SetLine(5000, 5000 + 3 * n);
    // 5 steps in: P 1, Q 3.
    EXPECT_EQ(ramp.Lookup(5005), -2);
    EXPECT_EQ(ramp.Lookup(5000 + 3 * n - 5), 4);
    for (int32_t d : {0, 1, 11, 165, 900, 1000, 1100}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(ramp.Lookup(5000 + d) + ramp.Lookup(5000 + 3 * n - d),
                  2 * ramp.GetP()[size_t(d)]);
    }
    // The middle: P 10, Q 0 whichever end is nearer.
    for (int32_t q : {5000 + n, 5000 + 3 * n / 2, 5000 + 2 * n})
        EXPECT_EQ(ramp.Lookup(q), 10) << q;
}

// Without K1 the ramp is off: one entry, so a row is corrected by the same steps everywhere,
// with no shoulder at its ends. UKS 300 um on 25.4 um steps is 11.8, so 12 steps; power 100
// leaves K2 out.
TEST(AccelRamp, WithoutK1EveryPositionOfARowTakesTheSameCorrection) {
    KX_AccelRamp ramp = Ramp(1.0, 3000000, 100, 0, 20, 9, 300);
    ASSERT_EQ(ramp.GetLength(), 0);
    ramp.SetLine(1000, 9000);
    for (int32_t q : {1000, 1001, 1050, 5000, 8950, 8999, 9000})
        EXPECT_EQ(ramp.Lookup(q), 12) << q;
    // Power 0 adds (100 - 0) x 20 x 0.01 = 20 steps.
    ramp.Compute(1.0, 3000000, 0, 0, 20, 9, 300);
    EXPECT_EQ(ramp.Lookup(1000), 32);
    EXPECT_EQ(ramp.Lookup(5000), 32);
}

TEST(AccelRamp, LookupTakesTheNearerEndAndStopsAtTheRampLength) {
    KX_AccelRamp ramp;
    ramp.SetStepSize(25.4);
    ramp.Compute(2.0, 200000, 0, 1, 5, 2, 50);
    const auto& P = ramp.GetP();
    const auto& Q = ramp.GetQ();
    const int32_t n = ramp.GetLength();
    ASSERT_GT(n, 20);
    ramp.SetLine(1000, 1000 + 4 * n);
    EXPECT_EQ(ramp.Lookup(1003), P[3] - Q[3]);                         // near the start
    EXPECT_EQ(ramp.Lookup(1000 + 4 * n - 5), P[5] + Q[5]);             // near the end
    EXPECT_EQ(ramp.Lookup(1000 + 2 * n), P[size_t(n)] + Q[size_t(n)]); // middle: equally near
    const size_t before = size_t(std::min(n, 100));                    // 100 steps before the start
    EXPECT_EQ(ramp.Lookup(900), P[before] - Q[before]);
    // Reversed line ends give the same corrections by distance.
    ramp.SetLine(1000 + 4 * n, 1000);
    EXPECT_EQ(ramp.Lookup(1003), P[3] + Q[3]);
    // Without tables the correction is 0.
    KX_AccelRamp none;
    EXPECT_EQ(none.Lookup(5), 0);
}

// A line of 1-micrometre-per-pixel... here 25.4 um pixels on 25.4 um steps: one step a pixel.
struct LineFixture {
    KX_RasterLine line;
    std::vector<uint8_t> buffer;
    explicit LineFixture(int32_t length, int32_t unit, double step = 25.4, float res = 1.0f,
                         int direction = 1) {
        buffer.assign(size_t(length), 0);
        line.Configure(1, res, unit, step, direction, 0, length);
    }
    void Scan(int32_t position = 0, bool forward = true) {
        KX_RasterLine::ScanOptions o;
        o.usableHeightUm = 444000;
        line.Scan(buffer.data(), int32_t(buffer.size()), position, forward, o);
    }
};

TEST(RasterLine, RunsAreEncodedInTheShortestForm) {
    struct Case {
        bool level;
        int32_t unit, length;
        const char* run; // the bytes of the run of `length` steps that ends the line
    } cases[] = {
        {true, 4, 4, "00"},          {true, 4, 8, "40 01"},    {true, 4, 1016, "40 FD"},
        {true, 4, 1020, "80 03 FC"}, {true, 4, 5, "80 00 05"}, {true, 1, 65535, "C0 00 FF FF"},
        {false, 3, 3, "00"},         {false, 3, 189, "3E"},    {false, 3, 192, "40 C0"},
        {false, 5, 320, "80 01 40"}, {false, 5, 7, "40 07"},   {false, 1, 70000, "C0 01 11 70"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.level ? "level " : "gap ") << c.unit << " " << c.length);
        const int32_t first = 100;
        LineFixture f(first + c.length + 10, c.unit);
        std::fill(f.buffer.begin() + first, f.buffer.begin() + first + c.length, 9);
        f.Scan();
        ASSERT_EQ(f.line.GetChangeCount(), 2);
        // Written from one unit before the first change to the line's end.
        const int32_t a = int32_t(std::ceil((first - c.unit) * 25.4)),
                      b = int32_t((first + c.length + 5) * 25.4);
        f.line.Encode(a, b, c.level);
        const Bytes got(f.line.GetEncoded(), f.line.GetEncoded() + f.line.GetEncodedLength());
        const Bytes lead = c.level ? Hex("09") : Hex("00"); // one unit to the first change
        Bytes expected = lead;
        const Bytes tail = Hex(c.run);
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(ToHex(got), ToHex(expected));
    }
}

TEST(RasterLine, BackwardLinesWalkTheChangesFromTheEnd) {
    LineFixture f(40, 1);
    std::fill(f.buffer.begin() + 10, f.buffer.begin() + 14, 5);
    std::fill(f.buffer.begin() + 14, f.buffer.begin() + 20, 7);
    f.Scan(0, false);
    ASSERT_EQ(f.line.GetChangeCount(), 3); // 10:5, 14:7, 20:0
    // From step 25 back to step 0: 5 steps to 20 (then 7), 6 to 14 (then 5), 4 to 10 (then 0).
    f.line.Encode(int32_t(25 * 25.4), 0, true);
    EXPECT_EQ(ToHex(Bytes(f.line.GetEncoded(), f.line.GetEncoded() + f.line.GetEncodedLength())),
              "47 04 45 05 40 03");
    // Pulse-gap form, same line.
    f.line.Encode(int32_t(25 * 25.4), 0, false);
    EXPECT_EQ(ToHex(Bytes(f.line.GetEncoded(), f.line.GetEncoded() + f.line.GetEncodedLength())),
              "04 05 03");
}

TEST(RasterLine, ScanDropsRunsNarrowerThanAStepAndBlankLines) {
    // Two pixels a step (50.8 um steps): pixels 11 and 12 land on step 6 together.
    LineFixture f(64, 1, 50.8);
    f.buffer[11] = 1;
    f.Scan();
    EXPECT_EQ(f.line.GetChangeCount(), 0);
    EXPECT_FALSE(f.line.HasData());
    // A run of three pixels keeps both ends.
    f.buffer[12] = 1;
    f.buffer[13] = 1;
    f.Scan();
    ASSERT_EQ(f.line.GetChangeCount(), 2);
    EXPECT_EQ(f.line.GetChanges()[0].position, 6);
    EXPECT_EQ(f.line.GetChanges()[1].position, 7);
    // Blank.
    std::fill(f.buffer.begin(), f.buffer.end(), 0);
    f.Scan();
    EXPECT_FALSE(f.line.HasData());
    // The run-out of a line never falls below 1000 um.
    EXPECT_EQ(f.line.GetRunOut(), 1000);
}

TEST(RasterLine, LinesAlongYCountDownFromTheUsableHeight) {
    LineFixture f(64, 1, 25.4, 1.0f, 0);
    f.buffer[3] = 1;
    f.buffer[4] = 1;
    f.Scan(5000, true);
    ASSERT_EQ(f.line.GetChangeCount(), 2);
    // (444000 - 3 x 25.4) / 25.4 = 17477; start adds the run-out, end takes it off.
    EXPECT_EQ(f.line.GetChanges()[0].position, 17477);
    EXPECT_EQ(f.line.GetChanges()[1].position, 17475);
    EXPECT_EQ(f.line.GetStart(), int32_t(17477 * 25.4 + 1000));
    EXPECT_EQ(f.line.GetEnd(), int32_t(17475 * 25.4 - 1000));
    EXPECT_EQ(f.line.GetLineNumber(), 5000);
}

class EmitterTest : public ::testing::Test {
protected:
    kxtest::OutputEnv env;
    void SetUp() override {
        TheRasterPassState() = KX_RasterPassState{};
        TheRasterPassState().speed = 200000;
        TheRasterPassState().power = 255;
    }
};

TEST_F(EmitterTest, ALineTooLongForTheEngraverFailsBeforeAnyOfItsCommands) {
    SetProtocolType(KX_ProtocolType::Type4);
    KX_LaserStream stream(env.Settings());
    stream.Init();
    stream.SetStepSize(25.4);
    KX_LineEmitter emitter(env.Settings());
    // Relief: the level form. Alternating levels one step apart are not a multiple of the unit
    // of 2 steps, so every run takes 3 bytes: 28000 runs need 84000 bytes.
    emitter.Configure(KX_LineEmitter::Relief, 8, 1.0f, 2, 25.4, 1, 200000, 255);
    ASSERT_GE(emitter.GetLineLength(), 28002);
    auto fill = [&] {
        emitter.BeginLine();
        for (int32_t i = 0; i < 28000; ++i)
            emitter.GetLineBuffer()[i] = uint8_t(1 + i % 2);
    };
    fill();
    emitter.EmitLine(stream, 0, 1, true); // the head moves to the first line
    const size_t before = stream.GetJobLength();
    fill();
    try {
        emitter.EmitLine(stream, 25, 1, false);
        FAIL() << "no error";
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kLineTooLong);
    }
    EXPECT_EQ(stream.GetJobLength(), before);
}

TEST_F(EmitterTest, TheFirstLineOnlyMovesTheHeadAndEachLineIsWrittenOneCallLate) {
    SetProtocolType(KX_ProtocolType::Type2);
    KX_LaserStream stream(env.Settings());
    stream.Init();
    stream.SetStepSize(25.4);
    KX_LineEmitter emitter(env.Settings());
    emitter.Configure(KX_LineEmitter::Standard, 1, 1.0f, 1, 25.4, 1, 200000, 255);
    emitter.BeginLine();
    std::fill(emitter.GetLineBuffer() + 100, emitter.GetLineBuffer() + 110, 1);
    emitter.EmitLine(stream, 254, 1, true);
    // Move to the start (100 steps less the run-out), then the line velocity.
    const int32_t r = emitter.GetRunOut();
    ASSERT_GE(r, 1000);
    const int32_t start = int32_t(100 * 25.4 - r);
    EXPECT_EQ(emitter.GetHeadPosition(), start);
    size_t n = 0;
    const unsigned char* data = stream.GetJobData(n);
    // 254 um = 10 steps; 200000 / 25.4 = 7874 steps.
    Bytes expected = {0x50, 0, 0, uint8_t(int32_t(start / 25.4) >> 8),
                      uint8_t(int32_t(start / 25.4))};
    const Bytes rest = Hex("0000000A 0A 54 00001EC2 0A");
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(ToHex(Bytes(data, data + n)), ToHex(expected));

    // The next line (backward) writes the first: from the head to the far end of both lines.
    emitter.BeginLine();
    std::fill(emitter.GetLineBuffer() + 90, emitter.GetLineBuffer() + 130, 1);
    emitter.EmitLine(stream, 279, 1, false);
    const int32_t target = int32_t(130 * 25.4 + r); // the second line reaches farther
    EXPECT_EQ(emitter.GetHeadPosition(), target);
    stream.Reset();
    emitter.Finish(stream, 1, false);
    EXPECT_EQ(emitter.GetHeadPosition(), int32_t(90 * 25.4 - r));
}

} // namespace
