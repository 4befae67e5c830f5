/*
 * Round-trip tests for KX_Werkstueck's archive format, built on the byte helpers U32, U16, U8 and
 * Str. Store and Load wrap Serialize in a storing or loading CArchive, so each test can compare
 * exact bytes, reload them and re-store them. The tests cover pixel sizes derived from millimetres
 * and ResIndex, defaults, the version-2 layout, reading of version-1 and version-0 records,
 * unsigned widening of 16-bit fields, and all-or-nothing loading of truncated data.
 */
#include "ArchiveBytes.h"
#include "jobs/KX_Werkstueck.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <string>

using namespace kxbytes;

namespace {

std::string Store(KX_Werkstueck& w) {
    std::string bytes;
    {
        platform::CArchive ar(bytes, platform::CArchive::store);
        w.Serialize(ar);
        ar.Close();
    }
    return bytes;
}

void Load(KX_Werkstueck& w, const std::string& bytes) {
    // A one-argument CArchive reads, so the same Serialize call loads.
    platform::CArchive ar(bytes);
    w.Serialize(ar);
}

// Name "W", rotary, no circle, 196 x 98 pixels, 10 x 5 mm, 500 dpi, Layer, flat shoulder,
// autocut, no raster, cut frequency 7.
std::string Version1Fields() {
    // The version-1 body has no leading version word; callers prepend U32(version) and, for
    // version 2, append EngraveMode and Reserved.
    return Str("W") + U8(1) + U8(0) + U32(196) + U32(98) + U32(0x41200000) + U32(0x40A00000) +
           U32(0x40000000) + U16(3) + U16(2) + U8(1) + U8(0) + U16(7);
}

TEST(Werkstueck, PixelsFromMillimetres) {
    struct Case {
        float resIndex, mm;
        int32_t pixels;
    } cases[] = {
        {2.0f, 10.0f, 196},    // 196.85
        {2.0f, 25.4f, 499},    // the float 25.4 lies below 25.4
        {2.0f, 0.05f, 0},      //
        {1.0f, 600.0f, 23622}, // 1000 dpi
        {-1.0f, 10.0f, 0},     // no pitch yet
    };
    for (const Case& c : cases) {
        KX_Werkstueck w;
        w.SetResIndex(c.resIndex);
        w.SetWidthMM(c.mm);
        w.SetHeightMM(c.mm);
        EXPECT_EQ(w.GetWidthPx(), c.pixels) << c.mm;
        EXPECT_EQ(w.GetHeightPx(), c.pixels) << c.mm;
    }
}

TEST(Werkstueck, DefaultsAsDocumented) {
    KX_Werkstueck w;
    EXPECT_EQ(w.GetVersion(), 2);
    EXPECT_EQ(w.GetResIndex(), -1.0f);
    EXPECT_EQ(w.GetProcess(), KX_Werkstueck::Standard);
    EXPECT_TRUE(w.GetAutoCut());
    EXPECT_TRUE(w.GetDoRaster());
    EXPECT_EQ(w.GetCutFreq(), 1);
    EXPECT_EQ(w.GetEngraveMode(), 0);
}

TEST(Werkstueck, ArchiveVersion2Bytes) {
    KX_Werkstueck w;
    w.SetName("W");
    w.SetUseRotary(true);
    w.SetRotaryValue(3.5f); // not archived
    w.SetResIndex(2.0f);
    w.SetWidthMM(10.0f);
    w.SetHeightMM(5.0f);
    w.SetProcess(3);
    w.SetFlanke(2);
    w.SetDoRaster(false);
    w.SetCutFreq(7);
    w.SetEngraveMode(2);
    w.SetReserved(0x1234);
    const std::string expected = U32(2) + Version1Fields() + U32(2) + U32(0x1234);
    ASSERT_EQ(Store(w), expected);

    KX_Werkstueck read;
    Load(read, expected);
    EXPECT_EQ(Store(read), expected);
    EXPECT_EQ(read.GetProcess(), 3);
    EXPECT_EQ(read.GetFlanke(), 2);
    EXPECT_EQ(read.GetRotaryValue(), 0.0f);
    EXPECT_EQ(read.GetReserved(), 0x1234);
}

TEST(Werkstueck, OlderVersionsReadWhatTheyHold) {
    KX_Werkstueck v1;
    v1.SetEngraveMode(1);
    Load(v1, U32(1) + Version1Fields());
    EXPECT_EQ(v1.GetVersion(), 1);
    EXPECT_EQ(v1.GetWidthPx(), 196);
    EXPECT_EQ(v1.GetProcess(), 3);
    EXPECT_EQ(v1.GetEngraveMode(), 1) << "a version-1 record keeps the EngraveMode it had";
    // Re-storing upgrades the record: it writes version 2 with the kept EngraveMode 1 and the
    // default Reserved 0.
    EXPECT_EQ(Store(v1), U32(2) + Version1Fields() + U32(1) + U32(0)) << "written as version 2";

    KX_Werkstueck v0;
    v0.SetName("kept");
    // A version-0 record is just the version word and changes nothing else.
    Load(v0, U32(0));
    EXPECT_EQ(v0.GetName(), "kept");
    EXPECT_EQ(v0.GetVersion(), 0);
}

TEST(Werkstueck, NarrowValuesWidenWithoutSignAndResIndexKeepsItsBits) {
    KX_Werkstueck w;
    w.SetFlanke(-1);
    KX_Werkstueck read;
    Load(read, Store(w));
    EXPECT_EQ(read.GetFlanke(), 0xFFFF);
    EXPECT_EQ(read.GetResIndex(), -1.0f);
    // The offset skips the version word, the 1-byte empty name, the two flags, the pixel sizes and
    // the millimetre sizes to reach ResIndex. The default -1.0f must appear there with its exact
    // bit pattern.
    EXPECT_EQ(Store(w).substr(4 + 1 + 2 + 8 + 8, 4), U32(0xBF800000));
}

TEST(Werkstueck, DamagedArchiveThrowsAndChangesNothing) {
    KX_Werkstueck w;
    w.SetName("before");
    const std::string whole = U32(2) + Version1Fields() + U32(2) + U32(0);
    // The cuts fall inside the version word, inside the version-1 fields, and on the final byte of
    // Reserved. Each must throw and leave the name and version untouched.
    for (size_t cut : {size_t{2}, size_t{9}, whole.size() - 1}) {
        EXPECT_THROW(Load(w, whole.substr(0, cut)), platform::ArchiveException) << cut;
        EXPECT_EQ(w.GetName(), "before");
        EXPECT_EQ(w.GetVersion(), 2);
    }
}

TEST(Werkstueck, ArrayOwnsAndArchivesItsElements) {
    KX_WerkstueckArray array;
    for (const char* name : {"a", "b"}) {
        auto w = std::make_unique<KX_Werkstueck>();
        w->SetName(name);
        // The array takes ownership through unique_ptr.
        array.Add(std::move(w));
    }
    std::string bytes;
    {
        platform::CArchive ar(bytes, platform::CArchive::store);
        array.Serialize(ar);
        ar.Close();
    }
    KX_WerkstueckArray read;
    platform::CArchive ar(bytes);
    read.Serialize(ar);
    ASSERT_EQ(read.GetSize(), 2);
    EXPECT_EQ(read.GetAt(1)->GetName(), "b");
    // RemoveAll empties the array, so GetSize returns 0.
    read.RemoveAll();
    EXPECT_EQ(read.GetSize(), 0);
}

} // namespace
