// The wire form of the bridge's socket and the value format of the driver's ini file.
#include "matrelay/MR_ValueFormat.h"
#include "matrelay/MR_Wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace mr_wire;
using Status = FrameReader::Status;

// Each value is narrowed to char, so 0xff and 0xfe become single raw bytes.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s.push_back(char(b));
    return s;
}

TEST(Wire, FramesHaveTheDocumentedBytes) {
    // A two-byte big-endian length of 21 covers the kind byte 1, the 32-bit code 0x505, the 64-bit
    // value and the signed 64-bit -2 in two's complement: 1 + 4 + 8 + 8.
    EXPECT_EQ(Encode(Request{0x505, 0x0102030405060708ull, -2}),
              Bytes({0, 21, 1, 0,    0,    5,    5,    1,    2,    3,    4,   5,
                     6, 7,  8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe}));
    // A length of 8 covers the kind 2, the two 16-bit controls 15125 and 15018, and the three text
    // bytes with no terminator: 1 + 2 + 2 + 3.
    EXPECT_EQ(Encode(Select{15125, 15018, "Oak"}),
              Bytes({0, 8, 2, 0x3b, 0x15, 0x3a, 0xaa, 'O', 'a', 'k'}));
    // A length of 9 covers the kind 3 and a signed 64-bit value.
    EXPECT_EQ(Encode(Done{-1}), Bytes({0, 9, 3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}));
}

TEST(Wire, FramesReadBackWhateverTheirPiecesAre) {
    // The frames include empty text, text with an embedded NUL and a byte above 0x7f, and the
    // extreme values of every Request field.
    const std::vector<Frame> frames = {Request{0x501, 0, 0}, Select{15124, 15017, ""},
                                       Select{15125, 15018, std::string("Ei\xe9\0che", 7)}, Done{0},
                                       Request{0xffffffffu, ~0ull, INT64_MIN}};
    std::string stream;
    for (const Frame& f : frames)
        stream += Encode(f);
    // Whole, then byte by byte: a frame is only taken once all of it is there.
    for (size_t piece : {stream.size(), size_t(1), size_t(5)}) {
        SCOPED_TRACE(piece);
        FrameReader reader;
        std::vector<Frame> read;
        for (size_t at = 0; at < stream.size(); at += piece) {
            reader.Append(stream.data() + at, std::min(piece, stream.size() - at));
            Frame f;
            Status status;
            while ((status = reader.Next(f)) == Status::Ready)
                read.push_back(f);
            // After every chunk the reader must stop at NeedMore, never at Malformed, even when a
            // chunk ends inside a frame.
            ASSERT_EQ(status, Status::NeedMore);
        }
        EXPECT_EQ(read, frames);
        EXPECT_EQ(reader.Pending(), 0u);
    }
}

TEST(Wire, LongSelectTextIsCutToTheFrameLimit) {
    FrameReader reader;
    const std::string bytes = Encode(Select{1, 2, std::string(5000, 'x')});
    // The encoded frame is cut to the maximum length, and on reading its text is kMaxSelectText
    // bytes long.
    EXPECT_EQ(bytes.size(), kLengthSize + kMaxFrameLength);
    reader.Append(bytes.data(), bytes.size());
    Frame f;
    ASSERT_EQ(reader.Next(f), Status::Ready);
    EXPECT_EQ(std::get<Select>(f).text, std::string(kMaxSelectText, 'x'));
}

TEST(Wire, MalformedFramesStopTheReader) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string request = Encode(Request{0x503, 0, 0});
    // Every damaged frame is followed by a valid Request, so a reader that skipped the bad frame
    // would show it.
    const Case cases[] = {
        {"length 0", Bytes({0, 0, 1})},
        {"length above the limit", Bytes({0x04, 0x01, 2})},
        {"unknown kind", Bytes({0, 1, 9})},
        {"kind 0", Bytes({0, 1, 0})},
        {"request one byte short", Bytes({0, 20, 1}) + std::string(19, '\0')},
        {"request one byte long", Bytes({0, 22, 1}) + std::string(21, '\0')},
        {"done one byte short", Bytes({0, 8, 3}) + std::string(7, '\0')},
        {"select without its controls", Bytes({0, 4, 2, 0, 1, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameReader reader;
        const std::string stream = c.bytes + request;
        reader.Append(stream.data(), stream.size());
        Frame f;
        EXPECT_EQ(reader.Next(f), Status::Malformed);
        // The good frame behind it is not taken: the connection is given up.
        EXPECT_EQ(reader.Next(f), Status::Malformed);
        // Appending fresh, valid bytes does not clear the Malformed state.
        reader.Append(request.data(), request.size());
        EXPECT_EQ(reader.Next(f), Status::Malformed);
    }
}

TEST(ValueFormat, HundredthsTruncatedAfterRoundingAtSevenPlaces) {
    struct Case {
        double value;
        const char* text;
    };
    // The sign is dropped and the value is rounded at seven places, then truncated to hundredths.
    // For example, 12.345 gives 1234, not 1235, while 0.0099999999 rounds to 0.01 and gives "1".
    // Values under one hundredth, NaN and infinities give "", but zero gives "00".
    const Case cases[] = {
        {12.345, "1234"},
        {100, "10000"},
        {0.5, "50"},
        {0.05, "5"},
        {0.005, ""},
        {0.0001, ""},
        {0.004, ""},
        {0, "00"},
        {-0.0, "00"},
        {-12.345, "1234"},
        // Just below a hundredth in binary, a hundredth after rounding.
        {12.34, "1234"},
        {0.29, "29"},
        {0.0099999999, "1"},
        {99.99999999, "10000"},
        {99.9999, "9999"},
        {1e-9, ""},
        {123456789.5, "12345678950"},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {std::numeric_limits<double>::infinity(), ""},
        {-std::numeric_limits<double>::infinity(), ""},
    };
    // The value is streamed with a failure so that the failing case can be seen.
    for (const Case& c : cases)
        EXPECT_EQ(MR_FormatValue(c.value), c.text) << c.value;
}

} // namespace
