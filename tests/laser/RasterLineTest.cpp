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
#include <vector>

namespace {

using kxtest::Bytes;
using kxtest::Hex;
using kxtest::ToHex;

// The ramp written out once more from its definition, in the plainest form.
struct RampReference {
    std::vector<long> t0, t1, t2, p, q;
    long n = 0;

    static long N(double x) { return static_cast<long>(std::trunc(x + 0.5)); }

    RampReference(double s, double a, long speed, long power, long k1, long k2, long k3, long uks) {
        const long base = N(uks / s);
        const long target = static_cast<long>(std::trunc(speed / s * 0.001));
        t0 = {0, 1};
        for (long i = 2; i <= 9; ++i)
            t0.push_back(i);
        auto speedAt = [&](size_t upto) {
            long v = 0;
            for (size_t k = 0; k <= upto; ++k)
                v += t0[k];
            return v;
        };
        for (long i = 10; i <= 189; ++i) {
            t0.push_back(10);
            if (speedAt(t0.size() - 1) + 45 + 5 >= target)
                break;
        }
        for (long inc = 9; inc >= 0; --inc)
            t0.push_back(inc);
        long v = 0, d = 0;
        for (long inc : t0) {
            v += inc;
            d += v;
            t1.push_back(v);
            t2.push_back(d);
        }
        const size_t e = t0.size() - 1;
        if (k1 != 0) {
            a = std::max(a, 0.2);
            const double x = target * 0.1 - 9.0;
            n = N(((x + 30.0) * x + 200.0) * 5.0);
            if (k3 != 0)
                n = t2[e];
        }
        size_t j = 0;
        for (long k = 0; k <= n; ++k) {
            p.push_back(N(base + (100 - power) * k2 * 0.01 + std::sqrt(k * a * 1.962e-5) * k1));
            q.push_back(N(k3 * 0.1 * t0[j]));
            if (t2[j] == k && j < e)
                ++j;
        }
    }
};

TEST(AccelRamp, TablesFollowTheSpeedProfileAndTheCorrectionFormula) {
    struct Case {
        double step, accel;
        int32_t speed, power, k1, k2, k3, uks;
    } cases[] = {
        {25.4, 1.5, 3000000, 200, 3, 10, 0, 200},  // 118 steps/ms: a long constant part
        {6.35, 0.1, 500000, 255, 2, 0, 4, 0},      // accel raised to 0.2; n from the profile
        {25.4, 2.0, 200000, 0, 1, 5, 2, 50},       // target below the ramp-up: shortest profile
        {2.54, 3.0, 50000000, 128, 7, 1, 3, 1000}, // the constant part stops at 189
        {25.4, 1.0, 3000000, 100, 0, 20, 9, 300},  // K1 = 0: off, one entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.step << " " << c.speed << " K " << c.k1 << c.k2 << c.k3);
        KX_AccelRamp ramp;
        ramp.SetStepSize(c.step);
        ramp.Compute(c.accel, c.speed, c.power, c.k1, c.k2, c.k3, c.uks);
        RampReference ref(c.step, c.accel, c.speed, c.power, c.k1, c.k2, c.k3, c.uks);
        ASSERT_EQ(ramp.GetLastProfileIndex() + 1, static_cast<int>(ref.t0.size()));
        ASSERT_LE(ramp.GetLastProfileIndex(), 199);
        for (size_t i = 0; i < ref.t0.size(); ++i) {
            ASSERT_EQ(ramp.GetIncrements()[i], ref.t0[i]) << i;
            ASSERT_EQ(ramp.GetSpeeds()[i], ref.t1[i]) << i;
            ASSERT_EQ(ramp.GetDistances()[i], ref.t2[i]) << i;
        }
        ASSERT_EQ(ramp.GetLength(), ref.n);
        ASSERT_EQ(ramp.GetP().size(), ref.p.size());
        for (size_t k = 0; k < ref.p.size(); ++k) {
            ASSERT_EQ(ramp.GetP()[k], ref.p[k]) << k;
            ASSERT_EQ(ramp.GetQ()[k], ref.q[k]) << k;
        }
    }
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
        EXPECT_EQ(e.GetCode(), KX_RasterLine::kLineTooLong);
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
