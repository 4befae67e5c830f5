/*
 * Checks KX_LaserSetting's range clamping and both ways KX_Material is saved: keyed INI entries
 * per material index, and binary archives, including loading older archive versions. The
 * IniMaterial fixture gives each test a fresh temporary INI file. Its Value reads one key back as
 * a raw string, and its Read builds a material from that file. Store serialises any CObject into a
 * byte string so the exact stored form can be compared. The array test stores a KX_MaterialArray
 * and loads it into a new array, then checks that a truncated stream throws without leaving
 * entries behind.
 */
#include "foundation/KX_Material.h"

#include "TempDir.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using platform::CArchive;

namespace {

class IniMaterial : public ::testing::Test {
protected:
    kxtest::TempDir dir;
    // Declared after dir so the temporary directory exists before the path is built, because
    // members initialise in declaration order.
    std::string file = (dir.path() / "mat.ini").string();
    std::string Value(const std::string& key) {
        return platform::GetProfileString("Mats", key, "<none>", file);
    }
    KX_Material Read(long n) {
        KX_Material m;
        m.ReadIni(file.c_str(), "Mats", n);
        return m;
    }
};

// Serialize takes a non-const object, so the const_cast lets tests store through a const
// reference. The archive writes into bytes and is closed before the string is returned.
std::string Store(const platform::CObject& object) {
    std::string bytes;
    CArchive ar(bytes, CArchive::store);
    const_cast<platform::CObject&>(object).Serialize(ar);
    ar.Close();
    return bytes;
}

} // namespace

// Each row sets all four values on the same object and expects the clamped result. Velocity -1
// becomes 0 and 150 becomes 100. Power -5 becomes 0 and 101 becomes 100. PPI 5 rises to 10 and
// 1001 falls to 1000. Frequency -1 becomes 0 and 30000 falls to 20000. A NaN velocity reads back
// as 0.
TEST(KX_LaserSetting, SettersKeepTheRanges) {
    KX_LaserSetting s;
    EXPECT_EQ(s.GetPPI(), 500);
    EXPECT_EQ(s.GetFrequency(), 100);
    struct Case {
        float velocity;
        std::int16_t power, ppi, frequency;
        float ev;
        std::int16_t ep, eppi, ef;
    } cases[] = {
        {-1, -5, 5, -1, 0, 0, 10, 0},
        {150, 101, 1001, 30000, 100, 100, 1000, 20000},
        {12.5f, 50, 300, 5000, 12.5f, 50, 300, 5000},
        {std::nanf(""), 0, 10, 20000, 0, 0, 10, 20000},
    };
    for (const Case& c : cases) {
        s.SetVelocity(c.velocity);
        s.SetPower(c.power);
        s.SetPPI(c.ppi);
        s.SetFrequency(c.frequency);
        EXPECT_EQ(s.GetVelocity(), c.ev);
        EXPECT_EQ(s.GetPower(), c.ep);
        EXPECT_EQ(s.GetPPI(), c.eppi);
        EXPECT_EQ(s.GetFrequency(), c.ef);
    }
}

// Velocities are stored as two integer keys. Vel holds the whole part and VelEx holds ten times
// the value, truncated, so 12.34 gives 12 and 123 and reads back as 12.3, losing the second
// decimal. Thickness is written with four decimals.
TEST_F(IniMaterial, WritesTenKeysAndReadsThemBack) {
    KX_Material m;
    m.SetName("Acryl 3mm");
    m.SetGraveVelocity(12.34f);
    m.SetGravePower(80);
    m.SetGravePPI(333);
    m.SetCutVelocity(1.5f);
    m.SetCutPower(100);
    m.SetCutFrequency(9000);
    m.SetThickness(3.25f);
    m.WriteIni(file.c_str(), "Mats", 2);

    // The material's own keys put a dot after the bracket, while the laser setting keys follow the
    // bracket directly with their setting prefix.
    EXPECT_EQ(Value("Material[2].Name"), "Acryl 3mm");
    EXPECT_EQ(Value("Material[2]LSGRAVE.Vel"), "12");
    EXPECT_EQ(Value("Material[2]LSGRAVE.VelEx"), "123");
    EXPECT_EQ(Value("Material[2]LSGRAVE.Power"), "80");
    EXPECT_EQ(Value("Material[2]LSGRAVE.PPI"), "333");
    EXPECT_EQ(Value("Material[2]LSCUT.Vel"), "1");
    EXPECT_EQ(Value("Material[2]LSCUT.VelEx"), "15");
    EXPECT_EQ(Value("Material[2]LSCUT.Power"), "100");
    EXPECT_EQ(Value("Material[2]LSCUT.Frequency"), "9000");
    EXPECT_EQ(Value("Material[2].Thickness[mm]"), "3.2500");

    KX_Material back = Read(2);
    EXPECT_EQ(back.GetName(), "Acryl 3mm");
    EXPECT_FLOAT_EQ(back.GetGraveVelocity(), 12.3f);
    EXPECT_EQ(back.GetGravePower(), 80);
    EXPECT_EQ(back.GetGravePPI(), 333);
    EXPECT_FLOAT_EQ(back.GetCutVelocity(), 1.5f);
    EXPECT_EQ(back.GetCutFrequency(), 9000);
    EXPECT_FLOAT_EQ(back.GetThickness(), 3.25f);
}

// Index 1 holds only a whole-number grave velocity, so every other field takes its default. For
// index 3, VelEx is used without any Vel key, a negative frequency is raised to 0, and a
// non-numeric thickness reads as 0 rather than the default 1.0.
TEST_F(IniMaterial, MissingAndOddValues) {
    kxtest::WriteFile(file, "[Mats]\nMaterial[1]LSGRAVE.Vel=45\n"
                            "Material[3]LSGRAVE.VelEx=1500\nMaterial[3]LSGRAVE.Power=65586\n"
                            "Material[3]LSCUT.Frequency=-7\nMaterial[3].Thickness[mm]=abc\n");
    KX_Material one = Read(1);
    EXPECT_FLOAT_EQ(one.GetGraveVelocity(), 45);
    EXPECT_EQ(one.GetName(), "Not Defined");
    EXPECT_FLOAT_EQ(one.GetCutVelocity(), 10);
    EXPECT_EQ(one.GetGravePower(), 10);
    EXPECT_EQ(one.GetCutFrequency(), 5000);
    EXPECT_FLOAT_EQ(one.GetThickness(), 1.0f);

    KX_Material three = Read(3);
    EXPECT_FLOAT_EQ(three.GetGraveVelocity(), 100); // 150 clamped
    EXPECT_EQ(three.GetGravePower(), 50);           // low 16 bits of 2^16 + 50
    EXPECT_EQ(three.GetCutFrequency(), 0);
    EXPECT_FLOAT_EQ(three.GetThickness(), 0.0f);
}

// Index 0 writes "Material[]" with nothing between the brackets, and ReadIni uses the same
// spelling, so the first entry still round-trips.
TEST_F(IniMaterial, IndexZeroLeavesTheBracketsEmpty) {
    KX_Material m;
    m.SetName("Zero");
    m.WriteIni(file.c_str(), "Mats", 0);
    EXPECT_EQ(Value("Material[].Name"), "Zero");
    EXPECT_EQ(Read(0).GetName(), "Zero");
}

// The expected length of 39 bytes is the sum of the five parts the comment names, so any change in
// a field's width breaks the comparison. Loading those bytes back must restore the name and the
// changed fields.
TEST(KX_Material, ArchiveFormAndOlderVersions) {
    KX_Material m;
    m.SetName("AB");
    m.SetThickness(2.0f);
    m.SetGraveVelocity(7.5f);
    m.SetCutFrequency(300);
    std::string bytes = Store(m);
    // version, name, thickness, then the two settings without class records.
    const std::string expected("\x04\0\0\0\x02"
                               "AB\0\0\0\x40"
                               "\x04\0\0\0\0\0\xf0\x40\0\0\xf4\x01\x64\0"
                               "\x04\0\0\0\0\0\0\0\0\0\xf4\x01\x2c\x01",
                               4 + 3 + 4 + 14 + 14);
    EXPECT_EQ(bytes, expected);

    KX_Material back;
    CArchive in(bytes, CArchive::load);
    back.Serialize(in);
    EXPECT_EQ(back.GetName(), "AB");
    EXPECT_FLOAT_EQ(back.GetGraveVelocity(), 7.5f);
    EXPECT_EQ(back.GetCutFrequency(), 300);

    // Version 3: no thickness, velocity as a 16-bit integer; version 1 settings have no frequency.
    std::string old("\x03\0\0\0\x01Q"
                    "\x03\0\0\0\x2a\0\x05\0\x20\x03\x10\x27"
                    "\x01\0\0\0\x07\0\x06\0\x0a\0",
                    4 + 2 + 12 + 10);
    // The older stream goes through the same Serialize. The thickness that version lacks keeps its
    // default of 1.0, and the integer velocities come back as floats.
    KX_Material legacy;
    CArchive oldIn(old, CArchive::load);
    legacy.Serialize(oldIn);
    EXPECT_EQ(legacy.GetName(), "Q");
    EXPECT_FLOAT_EQ(legacy.GetThickness(), 1.0f);
    EXPECT_FLOAT_EQ(legacy.GetGraveVelocity(), 42);
    EXPECT_EQ(legacy.GetGravePPI(), 800);
    EXPECT_FLOAT_EQ(legacy.GetCutVelocity(), 7);
    EXPECT_EQ(legacy.GetCutFrequency(), 500);
}

// SetSize(0, 20) leaves the array empty and only sets the growth step. Entries are added as raw
// new pointers and freed with DeleteAll, which also empties the array.
TEST(KX_MaterialArray, ArchivesItsMaterialsAsObjects) {
    KX_MaterialArray array;
    array.SetSize(0, 20);
    EXPECT_EQ(array.GetGrowBy(), 20);
    array.Add(new KX_Material);
    array.Add(new KX_Material);
    array.GetAt(1)->SetName("second");
    std::string bytes = Store(array);
    array.DeleteAll();

    KX_MaterialArray back;
    CArchive in(bytes, CArchive::load);
    back.Serialize(in);
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(back.GetAt(1)->GetName(), "second");
    back.DeleteAll();
    EXPECT_EQ(back.GetSize(), 0);

    // A truncated stream is refused with nothing leaked.
    KX_MaterialArray cut;
    // Dropping the last three bytes makes the load run out of data, and after the exception the
    // array must hold no entries.
    CArchive cutIn(std::string_view(bytes).substr(0, bytes.size() - 3));
    EXPECT_THROW(cut.Serialize(cutIn), platform::ArchiveException);
    EXPECT_EQ(cut.GetSize(), 0);
}
