/*
 * Checks the binary archive's byte format and the ways it refuses bad input, going through
 * `CArchive` one operation at a time. Values are written with `Stored` into a memory archive and
 * compared with exact bytes. They are then read back through a loading archive built from a
 * `std::string_view`. Damaged streams go through `RefusalOf`, which returns the cause that was
 * thrown. File, descriptor and pipe archives are checked for the data they leave behind, for how
 * write errors surface at `Close`, and for peak memory measured in a forked child.
 */
#include "platform/Archive.h"
#include "platform/ObjectArray.h"

#include "ArchiveTestSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using archivetest::Hex;
using archivetest::RefusalOf;
using archivetest::Stored;
using platform::ArchiveException;
using platform::CArchive;
using Cause = ArchiveException::Cause;

TEST(Archive, WritesNumbersLittleEndian) {
    std::string bytes = Stored([](CArchive& ar) {
        // `char` is stored as one byte with no length prefix, so 'A' becomes 41, the same as
        // `std::uint8_t`.
        ar << std::uint8_t(0xAB) << std::int8_t(-1) << 'A';
        ar << std::uint16_t(0x1234) << std::int16_t(-2);
        ar << std::uint32_t(0x12345678) << std::numeric_limits<std::int32_t>::min();
        ar << std::uint64_t(0x0102030405060708) << std::int64_t(-3);
        ar << 1.5f << -1.0f << 1.0 << -0.1;
    });
    EXPECT_EQ(bytes, Hex("AB FF 41"
                         "34 12 FE FF"
                         "78 56 34 12 00 00 00 80"
                         "08 07 06 05 04 03 02 01 FD FF FF FF FF FF FF FF"
                         "00 00 C0 3F 00 00 80 BF"
                         "00 00 00 00 00 00 F0 3F 9A 99 99 99 99 99 B9 BF"));

    // An archive built from a `std::string_view` is only read from. The reads below must consume
    // the bytes in exactly the order they were written, because nothing in the stream marks where
    // one value ends.
    CArchive ar{std::string_view(bytes)};
    std::uint8_t u8;
    std::int8_t i8;
    char c;
    std::uint16_t u16;
    std::int16_t i16;
    std::uint32_t u32;
    std::int32_t i32;
    std::uint64_t u64;
    std::int64_t i64;
    float f1, f2;
    double d1, d2;
    ar >> u8 >> i8 >> c >> u16 >> i16 >> u32 >> i32 >> u64 >> i64 >> f1 >> f2 >> d1 >> d2;
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(i8, -1);
    EXPECT_EQ(c, 'A');
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u32, 0x12345678u);
    EXPECT_EQ(i32, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(u64, 0x0102030405060708u);
    EXPECT_EQ(i64, -3);
    EXPECT_EQ(f1, 1.5f);
    EXPECT_EQ(f2, -1.0f);
    EXPECT_EQ(d1, 1.0);
    EXPECT_EQ(d2, -0.1);
}

TEST(Archive, KeepsTheBitsOfSpecialFloats) {
    // This NaN carries payload bits, so the later bit comparison shows whether the exact pattern
    // survived, not just that some NaN came back.
    float nan = std::bit_cast<float>(0x7FC01234u);
    std::string bytes = Stored([&](CArchive& ar) { ar << nan << -0.0 << INFINITY; });
    EXPECT_EQ(bytes, Hex("34 12 C0 7F 00 00 00 00 00 00 00 80 00 00 80 7F"));
    CArchive ar{std::string_view(bytes)};
    float f, inf;
    double d;
    ar >> f >> d >> inf;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(f), 0x7FC01234u);
    // `EXPECT_EQ(d, -0.0)` would also pass for +0.0, so the sign bit is checked on its own.
    EXPECT_TRUE(std::signbit(d));
    EXPECT_EQ(inf, INFINITY);
}

TEST(Archive, StringLengthPrefixes) {
    struct Case {
        std::size_t length;
        std::string prefix;
    } cases[] = {
        {0, Hex("00")},
        {1, Hex("01")},
        {254, Hex("FE")},
        {255, Hex("FF FF 00")},
        {0x1234, Hex("FF 34 12")},
        {0xFFFD, Hex("FF FD FF")},
        {0xFFFE, Hex("FF FF FF FE FF 00 00")},
        {0xFFFF, Hex("FF FF FF FF FF 00 00")},
        {0x10000, Hex("FF FF FF 00 00 01 00")},
    };
    for (const Case& c : cases) {
        std::string text;
        // `char(i * 7)` wraps modulo 256, so long texts hold every byte value, including 00 and
        // FF.
        for (std::size_t i = 0; i < c.length; ++i)
            text.push_back(char(i * 7)); // NUL and 0xFF bytes included
        std::string bytes = Stored([&](CArchive& ar) { ar << text; });
        EXPECT_EQ(bytes, c.prefix + text) << c.length;

        CArchive ar{std::string_view(bytes)};
        // Starting from "old" shows that reading replaces the string instead of appending to it.
        std::string back = "old";
        ar >> back;
        EXPECT_EQ(back, text) << c.length;
    }
    // A string literal takes the same prefix as `std::string`: 2 bytes gives 02 followed by "ab".
    EXPECT_EQ(Stored([](CArchive& ar) { ar << "ab"; }), Hex("02 61 62"));
}

// Counts are 16-bit little-endian. FFFF is kept as an escape, so 0xFFFF or more is written as FF
// FF and then 32 bits. For example, 0x10000 gives FF FF 00 00 01 00.
TEST(Archive, CountPrefixes) {
    struct Case {
        std::uint32_t count;
        std::string bytes;
    } cases[] = {
        {0, Hex("00 00")},
        {1, Hex("01 00")},
        {0xFFFE, Hex("FE FF")},
        {0xFFFF, Hex("FF FF FF FF 00 00")},
        {0x10000, Hex("FF FF 00 00 01 00")},
        {0x12345678, Hex("FF FF 78 56 34 12")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Stored([&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes) << c.count;
        // A read only accepts a count whose elements fit in the data that remains. Only cases up
        // to 0x10000 are read back, because larger counts would need that many filler bytes.
        if (c.count > 0x10000)
            continue;
        // A count is read back when its elements (at least a byte each) follow.
        std::string bytes = c.bytes + std::string(c.count, 'x');
        CArchive ar{std::string_view(bytes)};
        EXPECT_EQ(ar.ReadCount(), c.count);
    }
}

TEST(Archive, RefusesDamagedStringsAndCounts) {
    auto readString = [](CArchive& ar) {
        std::string s;
        ar >> s;
    };
    auto readCount = [](CArchive& ar) { ar.ReadCount(); };
    struct Case {
        const char* what;
        std::string bytes;
        std::function<void(CArchive&)> read;
        Cause cause;
    } cases[] = {
        {"wide string marker", Hex("FF FE FF 02 41 00 42 00"), readString, Cause::UnicodeString},
        {"length beyond the data", Hex("05 61 62"), readString, Cause::BadLength},
        {"16-bit length beyond the data", Hex("FF FD FF 61"), readString, Cause::BadLength},
        {"32-bit length beyond the data", Hex("FF FF FF F0 FF FF FF 61 62"), readString,
         Cause::BadLength},
        {"empty stream", "", readString, Cause::EndOfFile},
        {"cut inside the prefix", Hex("FF 05"), readString, Cause::EndOfFile},
        {"cut inside the 32-bit prefix", Hex("FF FF FF 01 00"), readString, Cause::EndOfFile},
        {"count beyond the data", Hex("10 00 01 02 03"), readCount, Cause::BadLength},
        {"32-bit count beyond the data", Hex("FF FF FF FF FF FF 00"), readCount, Cause::BadLength},
        {"cut inside the count", Hex("FF FF 01"), readCount, Cause::EndOfFile},
        {"cut integer", Hex("01 02 03"),
         [](CArchive& ar) {
             std::uint32_t v;
             ar >> v;
         },
         Cause::EndOfFile},
        {"cut raw bytes", Hex("01 02 03"),
         [](CArchive& ar) {
             char raw[16];
             ar.Read(raw, sizeof raw);
         },
         Cause::EndOfFile},
        {"elements beyond the data", Hex("01 02 03 04"),
         [](CArchive& ar) { ar.RequireAvailable(3, 2); }, Cause::BadLength},
        {"element count overflowing", Hex("01"),
         [](CArchive& ar) { ar.RequireAvailable(UINT64_MAX / 2, 3); }, Cause::BadLength},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RefusalOf(c.bytes, c.read), c.cause) << c.what;
}

TEST(Archive, RawBytesAndDirection) {
    std::string bytes = Stored([](CArchive& ar) { ar.Write("\x01\x02\x03", 3); });
    EXPECT_EQ(bytes, Hex("01 02 03"));
    CArchive in(bytes, CArchive::load);
    EXPECT_TRUE(in.IsLoading());
    EXPECT_FALSE(in.IsStoring());
    char raw[3];
    EXPECT_EQ(in.Read(raw, 3), 3u);
    EXPECT_EQ(std::string(raw, 3), bytes);

    auto causeOf = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const ArchiveException& e) {
            return e.cause();
        }
        // Io stands for "nothing was thrown". The callers below expect WrongMode, so an action
        // that wrongly succeeds fails the comparison.
        return Cause::Io;
    };
    std::string sink;
    CArchive out(sink, CArchive::store);
    EXPECT_TRUE(out.IsStoring());
    EXPECT_EQ(causeOf([&] {
                  std::uint8_t v;
                  out >> v;
              }),
              Cause::WrongMode);
    // The loading archive from above refuses a store, just as the storing one refuses a load.
    EXPECT_EQ(causeOf([&] { in << std::uint8_t(1); }), Cause::WrongMode);
    out << std::uint8_t(7);
    out.Close();
    EXPECT_EQ(causeOf([&] { out << std::uint8_t(8); }), Cause::WrongMode);
    EXPECT_EQ(sink, Hex("07"));
}

namespace {

enum class Medium { Stdio, Descriptor };

// Archives `bytes`-worth of values into a file of the medium, followed by a tail that the
// archive does not know about, and checks that closing the loading archive leaves the file
// right behind what it read.
void RoundTripThroughFile(Medium medium) {
    kxtest::TempDir dir;
    std::string path = dir.file("archive.bin").string();
    std::string text(5000, 'k'); // more than one buffer's worth
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        int fd = fileno(f);
        {
            CArchive ar = medium == Medium::Stdio ? CArchive(f, CArchive::store)
                                                  : CArchive(fd, CArchive::store);
            ar << std::int32_t(-7) << text << 2.5;
            ar.Close();
        }
        // "TAIL" goes through the `FILE*` after `Close`, so `Close` must already have pushed all
        // archived bytes to the file.
        std::fputs("TAIL", f);
        std::fclose(f);
    }
    // Compared as a whole without printing five thousand bytes on failure.
    EXPECT_TRUE(kxtest::ReadFile(path) ==
                Hex("F9 FF FF FF FF 88 13") + text + Hex("00 00 00 00 00 00 04 40") + "TAIL");

    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int fd = fileno(f);
    {
        CArchive ar =
            medium == Medium::Stdio ? CArchive(f, CArchive::load) : CArchive(fd, CArchive::load);
        std::int32_t i;
        std::string s;
        double d;
        ar >> i >> s >> d;
        EXPECT_EQ(i, -7);
        EXPECT_EQ(s, text);
        EXPECT_EQ(d, 2.5);
        // The load buffers ahead past the double. `Close` has to give back the unread "TAIL" so
        // that the `fread` or `read` below finds it at the current position.
        ar.Close();
    }
    char tail[8] = {};
    if (medium == Medium::Stdio) {
        EXPECT_EQ(std::fread(tail, 1, sizeof tail, f), 4u);
    } else {
        EXPECT_EQ(::read(fd, tail, sizeof tail), 4);
    }
    EXPECT_STREQ(tail, "TAIL");
    std::fclose(f);
}

} // namespace

TEST(Archive, RoundTripsThroughStdioAndDescriptors) {
    RoundTripThroughFile(Medium::Stdio);
    RoundTripThroughFile(Medium::Descriptor);
}

TEST(Archive, ReportsWriteFailures) {
    // Every write to /dev/full fails with "no space left".
    std::FILE* f = std::fopen("/dev/full", "wb");
    ASSERT_NE(f, nullptr);
    for (Medium medium : {Medium::Stdio, Medium::Descriptor}) {
        CArchive ar = medium == Medium::Stdio ? CArchive(f, CArchive::store)
                                              : CArchive(fileno(f), CArchive::store);
        // The 100 bytes can stay in the buffer, so the /dev/full error may only show at `Close`.
        // The test therefore requires `Close` to throw Io. Both media share the same `FILE*`.
        ar << std::string(100, 'x');
        try {
            ar.Close();
            ADD_FAILURE() << "a failed write was reported as success";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), Cause::Io);
        }
    }
    std::fclose(f);
}

TEST(Archive, ReadsPipesAndRefusesTheirFalseLengths) {
    struct Case {
        std::string bytes;
        Cause cause; // Io: accepted
        std::string text;
    } cases[] = {
        {Hex("03 61 62 63"), Cause::Io, "abc"},
        {Hex("FF FF FF 00 10 00 00") + std::string(0x1000, 'z'), Cause::Io,
         std::string(0x1000, 'z')},
        // 48 MiB claimed, two bytes sent: read ahead until the pipe ends.
        {Hex("FF FF FF 00 00 00 03 61 62"), Cause::EndOfFile, ""},
        // Beyond any read-ahead: refused at once.
        {Hex("FF FF FF 00 00 00 70 61 62"), Cause::BadLength, ""},
    };
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // Nothing reads yet, so every case must fit in the pipe's buffer for this single write to
        // finish.
        ASSERT_EQ(write(fds[1], c.bytes.data(), c.bytes.size()), ssize_t(c.bytes.size()));
        // Closing the write end lets the reader see end of stream instead of blocking.
        close(fds[1]);
        CArchive ar(fds[0], CArchive::load);
        std::string s;
        try {
            ar >> s;
            EXPECT_EQ(c.cause, Cause::Io);
            EXPECT_EQ(s, c.text);
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), c.cause);
        }
        ar.Close();
        close(fds[0]);
    }
}

namespace {

// Peak memory (kB) that `action` adds, measured in a child process so that earlier peaks of
// the test program do not hide it.
long PeakGrowthKb(const std::function<void()>& action) {
    pid_t pid = fork();
    // Only the child reaches this branch. It reports its growth in MB through the exit status,
    // which holds 0–255, so the value is capped at 250.
    if (pid == 0) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        try {
            action();
        } catch (const ArchiveException&) {
        }
        getrusage(RUSAGE_SELF, &after);
        long growthMb = (after.ru_maxrss - before.ru_maxrss) / 1024;
        _exit(growthMb > 250 ? 250 : int(growthMb));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // `ru_maxrss` is in kB on Linux, so the MB status is scaled back to kB. A child that did not
    // exit normally returns -1, which fails `EXPECT_GE(growth, 0)` below.
    return WIFEXITED(status) ? WEXITSTATUS(status) * 1024L : -1;
}

} // namespace

TEST(Archive, FalseLengthsAllocateNothingBig) {
    // 192 MiB claimed by a few bytes; reading them into memory first would show in the peak.
    const std::string claims[] = {Hex("FF FF FF 00 00 00 0C 61 62"),
                                  Hex("FF FF 00 00 00 0C 00 00")};
    for (const std::string& bytes : claims) {
        long growth = PeakGrowthKb([&] {
            CArchive ar{std::string_view(bytes)};
            // The 9-byte claim is the string and the 8-byte claim is the object array count. The
            // refusals are caught inside `PeakGrowthKb`.
            if (bytes.size() == 9) {
                std::string s;
                ar >> s;
            } else {
                platform::ReadObjectArray<platform::CObject>(ar);
            }
        });
        EXPECT_GE(growth, 0);
        // The limit is 32 MiB, far below the 192 MiB that allocating by the claim would take.
        EXPECT_LT(growth, 32 * 1024) << "kB";
    }
}
