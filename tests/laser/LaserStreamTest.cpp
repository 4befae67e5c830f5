/*
 * Checks that KX_LaserStream writes each command as the bytes of the protocol type in force, into
 * its job buffer or its immediate buffer, and writes nothing where that type has no such command.
 * A table of cases runs each command on a fresh stream and compares both buffers as hex text.
 * Fixtures then cover the pulse table, the offsets and working-area limits of moves and arcs, hex
 * text input, rapid moves, the confirmed focus move and the table height a stream tracks. Every
 * stream is made after SetProtocolType, then Init, then SetStepSize(25.4), so micrometres become
 * steps by dividing by 25.4 and truncating.
 */
#include "laser/KX_LaserStream.h"
#include "link/KX_ProtocolType.h"

#include "OutputEnv.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace {

using kxtest::Bytes;
using kxtest::Hex;
using kxtest::ToHex;

// GetJobData returns the buffer start and sets n to its length; the bytes are copied into a vector
// for comparison.
Bytes JobBytes(const KX_LaserStream& s) {
    size_t n = 0;
    const unsigned char* p = s.GetJobData(n);
    return Bytes(p, p + n);
}
Bytes ImmediateBytes(const KX_LaserStream& s) {
    size_t n = 0;
    const unsigned char* p = s.GetImmediateData(n);
    return Bytes(p, p + n);
}

// One row of the table: type 0 is passed when no protocol is chosen, and an empty hex string means
// that buffer must stay empty.
struct CommandCase {
    const char* name;
    int type;
    std::function<void(KX_LaserStream&)> write;
    const char* job;       // expected job buffer, hex
    const char* immediate; // expected immediate buffer, hex
};

// Type 4 writes these levels as 0000 139B 2710, that is 0, 5019 and 10000: each level × 10000 /
// 255, rounded down. Type 2 writes the levels unchanged.
const uint8_t kThreeLevels[] = {0, 128, 255};
const unsigned char kRuns[] = {0xAA, 0xBB, 0xCC};
const unsigned char kRecord[] = {0x00, 0x01, 0x10, 0x00, 0x5A, 0xA5};

// Step size 25.4 micrometres throughout; Z unit factor 0.75; offsets 0 unless a row sets them.
// 20000 (1/10000 cm/s) / 25.4 = 787 steps = 0x313; 1000 um = 39 steps, 2000 um = 78 steps.
const CommandCase kCommands[] = {
    {"Begin2", 2, [](auto& s) { s.Begin(); }, "01", ""},
    {"Begin4", 4, [](auto& s) { s.Begin(); }, "", ""},
    {"Frequency2", 2, [](auto& s) { s.SetFrequency(1000); }, "05 03E8", ""},
    {"Frequency4", 4, [](auto& s) { s.SetFrequency(1000); }, "80 03E8", ""},
    {"Velocity2", 2, [](auto& s) { s.SetVelocity(20000, true); }, "54 00000313", ""},
    {"Velocity4Job", 4, [](auto& s) { s.SetVelocity(20000, false); }, "1A DA 00000313", ""},
    {"Velocity4Imm", 4, [](auto& s) { s.SetVelocity(20000, true); }, "", "1A DA 00000313"},
    {"LineVelocity2", 2, [](auto& s) { s.SetLineVelocity(20000, true); }, "54 00000313", ""},
    {"LineVelocity4", 4, [](auto& s) { s.SetLineVelocity(20000, true); }, "", "1A DD 00000313"},
    {"MaxCut2", 2, [](auto& s) { s.SetMaxCutVelocity(20000); }, "83 00000313", ""},
    {"MaxCut4", 4, [](auto& s) { s.SetMaxCutVelocity(20000); }, "", ""},
    {"Levels2", 2, [](auto& s) { s.SendPowerLevelTable(3, kThreeLevels, true); }, "06 03 00 80 FF",
     ""},
    {"Levels4", 4, [](auto& s) { s.SendPowerLevelTable(3, kThreeLevels, false); },
     "44 03 0000 139B 2710", ""},
    {"Levels4Imm", 4, [](auto& s) { s.SendPowerLevelTable(3, kThreeLevels, true); }, "",
     "44 03 0000 139B 2710"},
    {"LineTo2", 2, [](auto& s) { s.MoveToXY(1000, 2000); }, "50 00000027 0000004E", ""},
    {"LineTo4", 4, [](auto& s) { s.MoveToXY(1000, 2000); }, "9E 00000027 0000004E", ""},
    {"LineStart4", 4, [](auto& s) { s.MoveToLineStart(1000, 2000); }, "9F 00000027 0000004E", ""},
    // Beyond the working area (759 x 444 mm): 759000 / 25.4 = 29881, 444000 / 25.4 = 17480.
    {"LineToClamped", 2, [](auto& s) { s.MoveToXY(900000, 500000); }, "50 000074B9 00004448", ""},
    {"LineToLeftOfOrigin", 2, [](auto& s) { s.MoveToXY(-5000, -1); }, "50 00000000 00000000", ""},
    {"Arc2", 2,
     [](auto& s) {
         // The point gives 39 and 78 steps, as with the line moves. The third word expected for
         // 40000 is 0x8CA0 = 36000, and for -40000 in the next row it is FFFF7360, the two's
         // complement of 36000.
         KX_COORD c(1000, 2000);
         s.Arc(c, 40000);
     },
     "52 00000027 0000004E 00008CA0", ""},
    {"Arc4", 4,
     [](auto& s) {
         KX_COORD c(1000, 2000);
         s.Arc(c, -40000);
     },
     "A2 00000027 0000004E FFFF7360", ""},
    {"Select2", 2, [](auto& s) { s.SelectPowerLevel(5); }, "07 05", ""},
    {"Select4", 4, [](auto& s) { s.SelectPowerLevel(5); }, "46 05", ""},
    {"LaserOnAfterTable", 2,
     [](auto& s) {
         // Reset empties the buffer after the three-level table, so only the laser switches
         // remain. Switching on selects level 2, the table's last entry, and switching off selects
         // level 0. With no table at all, type 4 selects FF.
         s.SendPowerLevelTable(3, kThreeLevels, false);
         s.Reset();
         s.LaserOnOff(1);
         s.LaserOnOff(0);
     },
     "07 02 07 00", ""},
    {"LaserOnWithoutTable", 4, [](auto& s) { s.LaserOnOff(1); }, "46 FF", ""},
    {"EndGroup2", 2, [](auto& s) { s.EndGroup(); }, "0A", ""},
    {"EndGroup4", 4, [](auto& s) { s.EndGroup(); }, "86", ""},
    {"Stop2", 2, [](auto& s) { s.StopNow(); }, "0B", ""},
    {"Stop4DropsEarlierImmediate", 4,
     [](auto& s) {
         // On type 4 a stop discards the status request already in the immediate buffer, leaving
         // only the stop's own bytes.
         s.RequestStatusA();
         s.StopNow();
     },
     "", "02 10"},
    {"EndConnection2", 2, [](auto& s) { s.EndConnection(); }, "0C", ""},
    {"EndConnection4", 4, [](auto& s) { s.EndConnection(); }, "88", ""},
    {"RasterLines2", 2,
     [](auto& s) {
         // On type 2 each raster line letter writes one byte, while the line length writes
         // nothing.
         s.RasterLineA();
         s.RasterLineB();
         s.RasterLineC();
         s.RasterLineD();
         s.RasterLineLengthA(1000);
     },
     "0E 0F 10 11", ""},
    {"RasterLines4", 4,
     [](auto& s) {
         // On type 4 it is the other way round: RasterLineA writes nothing and each length becomes
         // steps. For example, 25 micrometres / 25.4 truncates to 0.
         s.RasterLineA();
         s.RasterLineLengthA(1000);
         s.RasterLineLengthB(2000);
         s.RasterLineLengthC(1000);
         s.RasterLineLengthD(25);
     },
     "8A 00000027 8C 0000004E 8E 00000027 90 00000000", ""},
    {"DownloadEnd4", 4, [](auto& s) { s.DownloadEnd(true); }, "", "85"},
    {"DownloadEnd2", 2, [](auto& s) { s.DownloadEnd(false); }, "", ""},
    {"Switch2", 2,
     [](auto& s) {
         // Of these five switch calls, only two give bytes on type 2.
         s.SwitchOn(1);
         s.SwitchOn(2);
         s.SwitchOn(3);
         s.SwitchOff(4);
         s.SwitchOn(5);
     },
     "1C 0004 1D 0003", ""},
    {"Switch4", 4,
     [](auto& s) {
         // As in NowAndInJob4, switching on output 1 gives 0A 04 and switching off output 4 gives
         // 0C 03, so the output number is mapped rather than copied. Output 0 writes nothing.
         s.SwitchOn(1);
         s.SwitchOn(2);
         s.SwitchOff(3);
         s.SwitchOff(4);
         s.SwitchOff(0);
     },
     "0A 04 0A 0D 0C 0E 0C 03", ""},
    {"Accel2", 2,
     [](auto& s) {
         s.SetAccelX(1);
         s.SetAccelY(2);
         s.SetAccelV(3);
         s.SetAccelK(4);
     },
     "3C 01 3D 02 3E 03 3F 04", ""},
    {"Accel4", 4,
     [](auto& s) {
         // Type 4 writes no K acceleration, so four calls give three commands.
         s.SetAccelX(1);
         s.SetAccelY(2);
         s.SetAccelV(3);
         s.SetAccelK(4);
     },
     "1E C5 01 1E C8 02 1E CF 03", ""},
    {"Correction2", 2,
     [](auto& s) {
         s.SetCorrection(1);
         s.SetCorrection(0);
         s.SetCorrectionLimit(50);
     },
     "1E 1F 20 7F", ""},
    {"Correction4", 4,
     [](auto& s) {
         // The correction limit of 50 is written as 0x1388 = 5000.
         s.SetCorrection(1);
         s.SetCorrection(0);
         s.SetCorrectionLimit(50);
     },
     "94 96 1C D8 1388", ""},
    {"Tickle2", 2, [](auto& s) { s.SetTickle(30, 10); }, "37 0A 38 14 39 1E", ""},
    // One byte on the wire: values beyond it saturate instead of wrapping (300 would send 44).
    {"Tickle2Saturates", 2, [](auto& s) { s.SetTickle(300, 256); }, "37 FF 38 14 39 FF", ""},
    {"Tickle4", 4, [](auto& s) { s.SetTickle(300, 10); },
     "1C 4A 000A 1C D4 000A 1C 4C 012C 1C D6 012C", ""},
    {"Diode2", 2, [](auto& s) { s.SetDiodeCurrent(80); }, "", ""},
    {"Diode4", 4, [](auto& s) { s.SetDiodeCurrent(80); }, "1C DE 1F40", ""},
    {"TestPulse2", 2, [](auto& s) { s.SetTestPulsePower(100); }, "3A FF", ""},
    {"TestPulse4", 4, [](auto& s) { s.SetTestPulsePower(50); }, "1C 4D 1388 1C D7 1388", ""},
    {"Rotary2", 2, [](auto& s) { s.RotaryOn(); }, "43", ""},
    {"Rotary4", 4, [](auto& s) { s.RotaryOn(); }, "", ""},
    {"CheckStatus2", 2, [](auto& s) { s.CheckStatus(0x01020304); }, "86 01020304", ""},
    {"CheckStatus4", 4, [](auto& s) { s.CheckStatus(0x01020304); }, "1A 4E 01020304", ""},
    {"NowAndInJob4", 4,
     [](auto& s) {
         // The Now forms go to the immediate buffer and the InJob forms to the job buffer, each in
         // call order. SwitchOnNow(4) gives 0A 03 and SwitchOffNow(1) gives 0C 04.
         s.SwitchOnNow(4);
         s.SwitchOffNow(1);
         s.SwitchOnInJob(1);
         s.SwitchOffInJob(4);
     },
     "0A 04 0C 03", "0A 03 0C 04"},
    {"NowAndInJob2", 2,
     [](auto& s) {
         // Type 2 writes neither form.
         s.SwitchOnNow(4);
         s.SwitchOffInJob(4);
     },
     "", ""},
    {"Keys4", 4,
     [](auto& s) {
         // Each key and request appends to the immediate buffer in call order, and nothing reaches
         // the job buffer.
         s.RequestStatusA();
         s.RequestStatusB();
         s.PauseKey();
         s.StartKey();
         s.ImmediateCommit();
     },
     "", "2C 2E 04 10 06 10 10"},
    {"Keys2", 2,
     [](auto& s) {
         // Type 2 writes none of these commands.
         s.RequestStatusA();
         s.PauseKey();
         s.ImmediateCommit();
     },
     "", ""},
    {"FrequencyMode4", 4, [](auto& s) { s.SetFrequencyMode(1); }, "1E DF 01", ""},
    {"LineData2", 2, [](auto& s) { s.RasterLineData(3, 2, kRuns); }, "70 00000002 AA BB CC", ""},
    {"LineDataReverse2", 2, [](auto& s) { s.RasterLineDataReverse(3, 2, kRuns); },
     "84 00000002 AA BB CC", ""},
    {"LineData4", 4, [](auto& s) { s.RasterLineData(3, 2, kRuns); },
     "AA 00000007 00000002 AA BB CC", ""},
    {"LineDataReverse4", 4, [](auto& s) { s.RasterLineDataReverse(3, 2, kRuns); },
     "AB 00000007 00000002 AA BB CC", ""},
    {"LineDataEmpty4", 4, [](auto& s) { s.RasterLineData(3, 0, kRuns); }, "AA 00000007 00000000",
     ""},
    {"PulseSpacing2", 2, [](auto& s) { s.SetPulseSpacing(12); }, "80 000C", ""},
    {"PulseSpacing4", 4, [](auto& s) { s.SetPulseSpacing(12); }, "AE 000C", ""},
    // Z: 1500 um / 0.75 = 2000; beyond the travel of 200000 um it stops there (266666).
    {"MoveZ2", 2, [](auto& s) { s.MoveZ(1500); }, "61 000007D0", ""},
    {"MoveZ4", 4, [](auto& s) { s.MoveZ(300000); }, "A8 000411AA", ""},
    {"MoveZBelow0", 4, [](auto& s) { s.MoveZ(-5); }, "A8 00000000", ""},
    // To a height in Z units: the focus move's form, limited to the travel (266666).
    {"MoveZTo2", 2, [](auto& s) { s.MoveZTo(2000); }, "60 000007D0", ""},
    {"MoveZTo4", 4, [](auto& s) { s.MoveZTo(300000); }, "A6 000411AA", ""},
    {"MoveZToBelow0", 4, [](auto& s) { s.MoveZTo(-5); }, "A6 00000000", ""},
    {"ZVelocity2", 2, [](auto& s) { s.SetZVelocity(7500); }, "62 00002710", ""},
    {"ZVelocity4", 4, [](auto& s) { s.SetZVelocity(7500); }, "1A DB 00002710", ""},
    {"SpeedLimits4", 4,
     [](auto& s) {
         // Limits go to the immediate buffer as steps: 2540 / 25.4 = 100 = 0x64 and 254 / 25.4 =
         // 10 = 0x0A. Type 2 writes no limit.
         s.SetEngraveSpeedLimit(20000);
         s.SetCutSpeedLimit(2540);
         s.SetThirdSpeedLimit(254);
     },
     "", "1A 0C 00000313 1A 0D 00000064 1A 0B 0000000A"},
    {"SpeedLimits2", 2, [](auto& s) { s.SetEngraveSpeedLimit(20000); }, "", ""},
    {"Firmware4", 4,
     [](auto& s) {
         // A start, one record and a finish, all written to the job buffer.
         s.FirmwareStart(3);
         s.FirmwareRecord(6, kRecord);
         s.FirmwareFinish();
     },
     "BC 03 BE 00 01 10 00 02 5A A5 C0", ""},
    {"Firmware2", 2, [](auto& s) { s.FirmwareStart(3); }, "", ""},
    {"Params", 2,
     [](auto& s) {
         // Even on type 2 the parameter commands are written, big-endian at 32, 16 and 8 bits. The
         // last argument true sends a command to the immediate buffer; 250 is written as 0xFA.
         s.SetParam32(1, 0x01020304, false);
         s.SetParam16(2, 0x0506, false);
         s.SetParam8(3, 7, true);
         s.RequestParam(250, true);
     },
     "1A 01 01020304 1C 02 0506", "1E 03 07 20 FA"},
    {"NoProtocolYet", 0,
     [](auto& s) {
         // With protocol type 0, no command writes a byte.
         s.Begin();
         s.EndGroup();
         s.SetVelocity(20000, false);
         s.MoveToXY(1, 1);
     },
     "", ""},
};

class LaserStreamTest : public ::testing::TestWithParam<CommandCase> {
protected:
    kxtest::OutputEnv env;
};

// Comparing hex text rather than raw bytes makes a failure print readable bytes. The protocol type
// is set before the stream is built, as in every test here.
TEST_P(LaserStreamTest, WritesTheBytesOfItsProtocolType) {
    const CommandCase& c = GetParam();
    SetProtocolType(KX_ProtocolType(c.type));
    KX_LaserStream stream(env.Settings());
    stream.Init();
    stream.SetStepSize(25.4);
    c.write(stream);
    EXPECT_EQ(ToHex(JobBytes(stream)), ToHex(Hex(c.job)));
    EXPECT_EQ(ToHex(ImmediateBytes(stream)), ToHex(Hex(c.immediate)));
}

// Each row's name becomes the test name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Commands, LaserStreamTest, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

class LaserStreamFixture : public ::testing::Test {
protected:
    kxtest::OutputEnv env;
    std::unique_ptr<KX_LaserStream> stream;
    // Replaces any earlier stream with a new one made for the given type.
    void Make(int type) {
        SetProtocolType(KX_ProtocolType(type));
        stream = std::make_unique<KX_LaserStream>(env.Settings());
        stream->Init();
        stream->SetStepSize(25.4);
    }
};

TEST_F(LaserStreamFixture, PulseTableHoldsTheMultiplesOfTheSpacing) {
    for (int type : {2, 4}) {
        Make(type);
        stream->SendPulseTable(70000);
        Bytes expected = {static_cast<unsigned char>(type == 2 ? 0x71 : 0xAC), 0xFF};
        for (uint32_t k = 1; k <= 255; ++k) {
            // The largest entry, 255 × 70000 = 17850000, fits in four big-endian bytes. Types 2
            // and 4 differ only in the first byte.
            const uint32_t v = k * 70000u;
            expected.insert(expected.end(),
                            {static_cast<unsigned char>(v >> 24),
                             static_cast<unsigned char>(v >> 16),
                             static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
        }
        EXPECT_EQ(JobBytes(*stream), expected) << type;
    }
}

TEST_F(LaserStreamFixture, LineToMovesThePointIntoTheWorkingAreaAfterTheOffsets) {
    env.Settings().SetOffsets(2.0f, 3.0f); // 2000 and 3000 micrometres
    Make(2);
    KX_COORD p(-5000, 100);
    // The point is limited in place to -2000, the negative of the x offset, so the written x is
    // (-2000 + 2000) / 25.4 = 0.
    stream->LineTo(p, false);
    EXPECT_EQ(p, KX_COORD(-2000, 100));
    // (100 + 3000) / 25.4 = 122.
    EXPECT_EQ(ToHex(JobBytes(*stream)), "50 00 00 00 00 00 00 00 7A");

    // The rotary fixture the stream writes for runs without the y offset.
    stream->SetRotaryFixture(KX_RotaryFixture{true, 50});
    // Reset drops the first move's bytes, so the check sees only this move. Here y is limited to 0
    // and written with no offset.
    stream->Reset();
    KX_COORD q(0, -1000);
    stream->LineTo(q, false);
    EXPECT_EQ(q, KX_COORD(0, 0));
    // x: 2000 / 25.4 = 78.
    EXPECT_EQ(ToHex(JobBytes(*stream)), "50 00 00 00 4E 00 00 00 00");
}

TEST_F(LaserStreamFixture, ArcKeepsTheOffsetOnTwoSidesAndWritesNegativeSteps) {
    env.Settings().SetOffsets(2.0f, 3.0f);
    Make(4);
    // Upper limits are the area less twice the offset: 759000 - 4000 and 444000 - 6000.
    KX_COORD c(800000, 800000);
    // The point is changed in place, and the third word, 100, is written unchanged as 0x64.
    stream->Arc(c, 100);
    EXPECT_EQ(c, KX_COORD(755000, 438000));
    // (755000 + 2000) / 25.4 = 29803 = 0x746B; (438000 + 3000) / 25.4 = 17362 = 0x43D2.
    EXPECT_EQ(ToHex(JobBytes(*stream)), ToHex(Hex("A2 0000746B 000043D2 00000064")));
}

TEST_F(LaserStreamFixture, WriteHexTextTakesUpperCasePairsOrNothing) {
    struct Case {
        const char* text;
        int result;
        const char* bytes;
    } cases[] = {
        {"1B 2C", 1, "1B 2C"}, {" 1B2C ", 1, "1B 2C"}, {"", 1, ""},      {"1b 2C", 0, ""},
        {"1B 2", 0, ""},       {"1B G0", 0, ""},       {"1 B", 1, "1B"},
    };
    Make(2);
    for (const Case& c : cases) {
        stream->Reset();
        // Spaces are skipped anywhere, even inside a pair as with "1 B". Lower case, an odd digit
        // count or a non-hex letter returns 0 and writes nothing, while empty text returns 1.
        EXPECT_EQ(stream->WriteHexText(c.text), c.result) << c.text;
        EXPECT_EQ(ToHex(JobBytes(*stream)), ToHex(Hex(c.bytes))) << c.text;
    }
    // At most 255 bytes are taken.
    stream->Reset();
    std::string longText;
    for (int i = 0; i < 300; ++i)
        longText += "AB";
    // 600 hex digits are 300 bytes, yet only 255 are taken and the call still returns 1.
    EXPECT_EQ(stream->WriteHexText(longText), 1);
    EXPECT_EQ(stream->GetJobLength(), 255u);
}

TEST_F(LaserStreamFixture, RapidMoveUsesTheYAccelerationForVAndSetsItBack) {
    env.Settings().SetAccelSettingY(5);
    env.Settings().SetAccelSettingV(9);
    env.Settings().SetMaxCutVelocity(20000);
    Make(2);
    // The expected bytes first set the V acceleration to the Y setting, 5, and the velocity to the
    // max cut velocity 20000 (0x313 steps). They then move to 39 and 78 steps and set V back to 9,
    // with group ends between.
    stream->RapidMove(KX_COORD(1000, 2000));
    EXPECT_EQ(ToHex(JobBytes(*stream)),
              ToHex(Hex("3E 05 54 00000313 0A 50 00000027 0000004E 0A 3E 09 0A")));
}

TEST_F(LaserStreamFixture, FocusMoveAsksFirstAndWritesTheTravelLeft) {
    int asked = 0;
    int answer = platform::IDNO;
    auto old =
        platform::SetMessageBoxHandler([&](const std::string&, const std::string&, unsigned style) {
            ++asked;
            // Masking with 0xF00 keeps the default-button bits, so the question must default to
            // its second button.
            EXPECT_EQ(style & 0xF00u, static_cast<unsigned>(platform::MB_DEFBUTTON2));
            return answer;
        });
    Make(2);
    stream->FocusMove(5000, false);
    EXPECT_EQ(asked, 1);
    // A No answer writes nothing.
    EXPECT_EQ(stream->GetJobLength(), 0u);

    answer = platform::IDYES;
    env.Settings().SetOffsetZ(1.0f);
    // (200000 - 0 - 1000 - 5000) / 0.75 = 258666 = 0x3F26A.
    stream->FocusMove(5000, false);
    EXPECT_EQ(ToHex(JobBytes(*stream)), ToHex(Hex("60 0003F26A")));

    // The honeycomb table adds its thickness; a thickness beyond the travel stops at 0.
    stream->Reset();
    env.Settings().SetUseHoneycombTable(1);
    env.Settings().SetHoneycombThickness(2.5f);
    Make(4);
    // The honeycomb adds 2.5 mm: 200000 - 1000 - 5000 - 2500 = 191500 micrometres, and 191500 /
    // 0.75 = 255333. A move of 400000 leaves no travel and is written as 0.
    stream->FocusMove(5000, true);
    stream->FocusMove(400000, true);
    // (200000 - 1000 - 7500) / 0.75 = 255333 = 0x3E565.
    EXPECT_EQ(ToHex(JobBytes(*stream)), ToHex(Hex("A6 0003E565 A6 00000000")));
    // Puts the earlier handler back so that later tests do not get this one.
    platform::SetMessageBoxHandler(old);
}

// The height record that a stream keeps as it writes: a focus move sets it to the units it
// carries, a Z move steps it down by its units (not below 0), and a stream that writes nothing
// for the protocol type leaves it as it was.
TEST_F(LaserStreamFixture, TheTableHeightFollowsTheZCommandsAsWritten) {
    struct Case {
        const char* name;
        int type;
        std::optional<int32_t> before;
        std::function<void(KX_LaserStream&)> write;
        std::optional<int32_t> after;
    } cases[] = {
        // (200000 - 1000 - 5000) / 0.75 = 258666.
        {"FocusSets", 2, std::nullopt, [](auto& s) { s.FocusMoveConfirmed(5000, true); }, 258666},
        {"FocusBeyondTravel", 4, 1000, [](auto& s) { s.FocusMoveConfirmed(400000, true); }, 0},
        {"StepDown", 4, 260000, [](auto& s) { s.MoveZ(1500); }, 258000},
        {"StepUnknown", 2, std::nullopt, [](auto& s) { s.MoveZ(1500); }, std::nullopt},
        {"StepStopsAt0", 2, 1000, [](auto& s) { s.MoveZ(1500); }, 0},
        {"MoveTo", 2, 5, [](auto& s) { s.MoveZTo(300000); }, 266666},
        {"NoProtocol", 0, 5, [](auto& s) { s.MoveZTo(2000); }, 5},
        {"NoZ", 4, 5, [](auto& s) { s.SetZVelocity(7500); }, 5},
    };
    env.Settings().SetOffsetZ(1.0f);
    for (const Case& c : cases) {
        Make(c.type);
        // A fresh height for each case; when it is not set, Units() is empty, as the nullopt rows
        // expect.
        KX_TableHeight height;
        if (c.before)
            height.Set(*c.before);
        // The stream updates the height it is given, and TableHeight() must report the same units.
        stream->TrackTableHeight(&height);
        // For example, 1500 / 0.75 = 2000 Z units, so StepDown goes from 260000 to 258000. From
        // 1000 the step stops at 0, and an unknown height stays unknown.
        c.write(*stream);
        EXPECT_EQ(height.Units(), c.after) << c.name;
        EXPECT_EQ(stream->TableHeight().Units(), c.after) << c.name;
    }
}

} // namespace
