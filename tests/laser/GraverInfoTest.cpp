/*
 * Checks how KX_GraverInfo reads engraver status replies under the protocol type set by the free
 * function SetProtocolType. It also checks that step counts become metres, that times and paths
 * are formatted as text, and that an identification string splits into model and firmware. Replies
 * are built either from big-endian 32-bit words or from tagged bytes. They are parsed with a step
 * size of 25.4 micrometres, so metres are steps × 25.4e-6, truncated.
 */
#include "laser/KX_GraverInfo.h"
#include "link/KX_ProtocolType.h"
#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

class GraverInfo : public ::testing::Test {
protected:
    // Without this, a protocol type set by one test would still be in force for the next test.
    ~GraverInfo() override { SetProtocolType(KX_ProtocolType::Unknown); }
    // Packs each word as four big-endian bytes, in order: {1} gives 00 00 00 01.
    static Bytes Words(std::initializer_list<uint32_t> words) {
        Bytes b;
        for (uint32_t w : words) {
            b.resize(b.size() + 4);
            PutBE32(b.data() + b.size() - 4, w);
        }
        return b;
    }
    KX_GraverInfo info;
};

TEST_F(GraverInfo, Type2RepliesGiveMetresFromStepCountsAndTimes) {
    SetProtocolType(KX_ProtocolType::Type2);
    struct Case {
        uint32_t xHigh, xLow;
        int32_t pathX;
    } cases[] = {
        {1, 0, int32_t(4294967296.0 * 25.4e-6)},           // about 109 km
        {0, 0x80000000u, int32_t(2147483648.0 * 25.4e-6)}, // the low word counts unsigned
        {0, 39370, 0},                                     // 0.99998 m
        {0, 39371, 1},
        // A count whose metres a 32-bit field cannot hold shows the largest value it can.
        {0x7FFFFFFFu, 0xFFFFFFFFu, INT32_MAX},
        {2000000u, 0, INT32_MAX},
    };
    // A high word of 1 is 2^32 steps: 4294967296 × 25.4e-6 = 109086.96, truncated to 109086 m. A
    // high word of 2000000 gives about 2.2e11 m, far beyond INT32_MAX.
    for (const auto& c : cases) {
        // The test reads words 0–1 as path X and words 2–3 as path Y (39371 steps, so 1 m). Words
        // 4 to 6 are read as laser, engraving and exhaust-fail seconds; the last word is never
        // checked.
        Bytes reply = Words({c.xHigh, c.xLow, 0, 39371, 3600, 7322, 59, 0xFFFFFFFF});
        ASSERT_EQ(info.ParseReply(reply.data(), uint16_t(reply.size()), 25.4), 1);
        EXPECT_EQ(info.GetPathX(), c.pathX) << c.xHigh << " " << c.xLow;
        EXPECT_EQ(info.GetPathY(), 1);
        EXPECT_EQ(info.GetLaserTime(), 3600);
        EXPECT_EQ(info.GetEngravingTime(), 7322);
        EXPECT_EQ(info.GetExhaustFailTime(), 59);
    }
    EXPECT_EQ(info.GetPathX(), INT32_MAX);
}

TEST_F(GraverInfo, ShortRepliesAndUnknownTypesChangeNothing) {
    Bytes reply = Words({0, 1000000, 0, 1000000, 1, 2, 3, 4});
    for (int16_t type : {0, 3}) {
        SetProtocolType(KX_ProtocolType(type));
        // 32 bytes is the eight words a type 2 reply needs, yet types 0 and 3 still return 0.
        // Below that, 31 bytes is one byte short for type 2.
        EXPECT_EQ(info.ParseReply(reply.data(), 32, 25.4), 0);
    }
    SetProtocolType(KX_ProtocolType::Type2);
    EXPECT_EQ(info.ParseReply(reply.data(), 31, 25.4), 0);
    SetProtocolType(KX_ProtocolType::Type4);
    EXPECT_EQ(info.ParseReply(reply.data(), 0, 25.4), 0);
    EXPECT_EQ(info.GetPathX(), KX_GraverInfo::kNotReported);
    EXPECT_EQ(info.GetLaserTime(), KX_GraverInfo::kNotReported);
}

TEST_F(GraverInfo, Type4RecordsAreTaggedAndUnknownBytesSkippedOneByOne) {
    SetProtocolType(KX_ProtocolType::Type4);
    Bytes reply = {0x00, 0x01, 0, 0, 0, 0, 0, 0, 0x01, 0x02}; // FramNr 1.2 behind a filler
    reply.insert(reply.end(), {0x77});                        // an unknown tag alone
    reply.insert(reply.end(), {0x52, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x30, 0x39}); // low 32 bits
    reply.insert(reply.end(), {0x57, 0, 0, 0, 0, 0, 0, 0x1C, 0x9A});
    reply.insert(reply.end(), {0xFF, 0, 0, 0, 0, 0, 0, 0x0A, 0x03});
    reply.insert(reply.end(), {0x53, 0, 0, 0}); // cut off: Y stays
    // Each record is a tag byte and eight bytes. Tag 0x52's low 32 bits, 0x3039, give path X
    // 12345, and tag 0x57's 0x1C9A gives laser time 7322. The lone 0x77 is skipped a byte at a
    // time, so the next tag is still found.
    ASSERT_EQ(info.ParseReply(reply.data(), uint16_t(reply.size()), 25.4), 1);
    std::string text;
    info.FormatFramNr(text);
    EXPECT_EQ(text, "1.2");
    info.FormatRgvDsp(text);
    EXPECT_EQ(text, "10.3");
    info.FormatC167(text);
    EXPECT_EQ(text, "0.0");
    EXPECT_EQ(info.GetPathX(), 12345);
    EXPECT_EQ(info.GetLaserTime(), 7322);
    EXPECT_EQ(info.GetPathY(), KX_GraverInfo::kNotReported);
    EXPECT_EQ(info.GetExhaustFailTime(), KX_GraverInfo::kNotReported); // type 4 has none
}

TEST_F(GraverInfo, TimesAndPathsAreFormattedForTheDialog) {
    struct Case {
        int32_t seconds;
        const char* text;
    } times[] = {{7322, "2 h  2 min  2 sec"}, {61, "1 min  1 sec"}, {59, "59 sec"}, {-1, "-1 sec"},
                 {3600, "1 h  0 min  0 sec"}, {0, "0 sec"}};
    std::string text;
    for (const auto& c : times) {
        // Hours appear only from 3600 up and minutes only from 60 up, joined by two spaces: 7322
        // gives 2 h 2 min 2 sec. Zero and negative values keep the seconds-only form.
        KX_GraverInfo::FormatTime(c.seconds, text);
        EXPECT_EQ(text, c.text) << c.seconds;
    }
    KX_GraverInfo::FormatPath(-1, text);
    EXPECT_EQ(text, "-0.001 km ");
    KX_GraverInfo::FormatPath(109095, text);
    EXPECT_EQ(text, "109.095 km ");
    info.FormatEngravingTime(text);
    EXPECT_EQ(text, "-1 sec");
}

TEST_F(GraverInfo, TheIdentificationSplitsIntoModelAndFirmware) {
    struct Case {
        std::string id;
        int result;
        const char* model;
        const char* firmware;
    } cases[] = {
        {"4.02-KXSIM-V1.234", 1, "KXSIM", "V1.234"},
        {"2.01-K-LONGERVERS", 1, "K", "LONGERVERS"},
        {"4.02KXSIMV1.23456", 1, "", ""}, // no dash: the parts are missing
        {"4.02-KXSIMV1.2345", 1, "KXSIMV1.2345", ""},
        {"4.02-KXSIM-V1.23", 0, "KXSIMV1.2345", ""},   // 16: kept from before
        {"4.02-KXSIM-V1.2345", 0, "KXSIMV1.2345", ""}, // 18
    };
    // Rows share one info object in order, so a rejected row sees the model left by the row before
    // it. Every accepted id is 17 characters long; the 16- and 18-character ids return 0. The
    // model is the text between the first and second dash and the firmware is what follows the
    // second dash.
    for (auto c : cases) {
        EXPECT_EQ(info.ParseIdString(c.id), c.result) << c.id;
        std::string model, firmware;
        info.GetModelVersion(model);
        info.GetFirmwareVersion(firmware);
        EXPECT_EQ(model, c.model) << c.id;
        EXPECT_EQ(firmware, c.firmware) << c.id;
    }
}

} // namespace
