/*
 * Checks that KX_COORD survives a CArchive round trip, both when stored directly as two 32-bit
 * little-endian integers and when stored as an object record that ReadNewObject restores as a
 * KX_COORD. Its runtime class also creates fresh objects at (0, 0).
 */
#include "foundation/KX_COORD.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using platform::CArchive;

TEST(KX_COORD, ExtremeValuesSurviveTheArchiveAsTwoLittleEndianIntegers) {
    KX_COORD point(-1, 2147483647);
    std::string bytes;
    {
        CArchive ar(bytes, CArchive::store);
        point.Serialize(ar);
        ar.Close();
    }
    // -1 is stored as ff ff ff ff and 2147483647 as ff ff ff 7f, each with the low byte first.
    EXPECT_EQ(bytes, std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8));

    // back starts at (5, 5), so the equality proves that loading overwrote both values.
    KX_COORD back(5, 5);
    CArchive in(bytes, CArchive::load);
    back.Serialize(in);
    EXPECT_EQ(back, point);
}

TEST(KX_COORD, ComesBackAsItsOwnClassThroughAnObjectRecord) {
    KX_COORD point(123, -456);
    std::string bytes;
    {
        CArchive ar(bytes, CArchive::store);
        ar << &point;
        ar.Close();
    }
    CArchive in(bytes, CArchive::load);
    std::unique_ptr<KX_COORD> back = platform::ReadNewObject<KX_COORD>(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(*back, point);

    std::unique_ptr<platform::CObject> created(RUNTIME_CLASS(KX_COORD)->CreateObject());
    auto* fresh = dynamic_cast<KX_COORD*>(created.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(*fresh, KX_COORD(0, 0));
}
