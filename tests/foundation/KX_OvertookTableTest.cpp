/*
 * Tests the overshoot table. A KX_OvertookEntry row holds velocity, overshoot and two UKS
 * corrections, and is formatted into fixed-width text and parsed back. KX_OvertookArray keeps rows
 * sorted by velocity, holds them through unique_ptr, answers lookups by velocity and saves itself
 * to the AdvancedSetup section of an INI file. The OvertookFile fixture points the Windows
 * directory variable at a temporary directory, so a bare settings file name resolves there, and
 * reads either single keys or the raw file text. Row builds a heap entry ready for inserting.
 */
#include "foundation/KX_OvertookTable.h"

#include "TempDir.h"
#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::unique_ptr<KX_OvertookEntry> Row(float v, float o, float x = 0, float y = 0) {
    return std::make_unique<KX_OvertookEntry>(v, o, x, y);
}

class OvertookFile : public ::testing::Test {
protected:
    kxtest::TempDir dir;
    // Profile calls given only a file name resolve it against this variable, so the settings file
    // lands in dir, which Raw reads directly.
    kxtest::ScopedEnv windir{"KORVEX_WINDIR", dir.str()};
    std::string Value(const char* key) {
        return platform::GetProfileString("AdvancedSetup", key, "<none>", "KORVEX5.INI");
    }
    std::string Raw() { return kxtest::ReadFile(dir.file("KORVEX5.INI")); }
};

} // namespace

// With inch set, velocity is divided by 2.54 and overshoot and UKS by 25.4, and UKS gets three
// decimals instead of two. With asIntegers, velocity and overshoot are truncated: 10.7 gives 10
// and 2.5 gives 2. In inches, 30 gives 11 (from 11.8) and 60 gives 002 (from 2.36), zero-padded to
// three digits.
TEST(KX_OvertookEntry, FormatsInFixedColumns) {
    struct Case {
        KX_OvertookEntry row;
        bool asIntegers, inch;
        const char* text;
    } cases[] = {
        {{10, 2.5f, 0.1f, -0.1f}, false, false, "    10.0         2.5          0.10         -0.10"},
        {{10.7f, 2.5f, 0, 0}, true, false, "      10           2          0.00          0.00"},
        {{25.4f, 25.4f, 2.54f, 0}, false, true, "    10.0       1.000         0.100         0.000"},
        {{30, 60, 0, 0}, true, true, "      11         002         0.000         0.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.row.Format(c.asIntegers, c.inch), c.text);
}

TEST(KX_OvertookEntry, ParsesBackWhatItFormats) {
    KX_OvertookEntry row;
    // Parse returns how many numbers it read.
    EXPECT_EQ(row.Parse("    10.0         2.5          0.10         -0.10", false), 4);
    EXPECT_FLOAT_EQ(row.GetVelocity(), 10.0f);
    EXPECT_FLOAT_EQ(row.GetOvershoot(), 2.5f);
    EXPECT_FLOAT_EQ(row.GetUksX(), 0.1f);
    EXPECT_FLOAT_EQ(row.GetUksY(), -0.1f);

    // With inch set, parsed values are converted to the stored units, so velocity 10 becomes 25.4
    // and overshoot 1 becomes 25.4. Get with inch true converts them back.
    EXPECT_EQ(row.Parse("10 1 0.1 0.2", true), 4);
    EXPECT_FLOAT_EQ(row.GetVelocity(), 25.4f);
    EXPECT_FLOAT_EQ(row.GetOvershoot(), 25.4f);
    float v, o, x, y;
    row.Get(v, o, x, y, true);
    EXPECT_FLOAT_EQ(v, 10.0f);
    EXPECT_FLOAT_EQ(y, 0.2f);

    // Parsing stops at the first field that is not a number, and unread fields are reset to 0, as
    // the overshoot that was 25.4 shows.
    EXPECT_EQ(row.Parse("7 garbage", false), 1);
    EXPECT_FLOAT_EQ(row.GetVelocity(), 7.0f);
    EXPECT_FLOAT_EQ(row.GetOvershoot(), 0.0f);
    EXPECT_EQ(row.Parse("", false), 0);
}

// InsertSorted returns the index the row went to. A row whose velocity equals an existing one goes
// after it, so equal rows keep their insertion order.
TEST(KX_OvertookArray, KeepsRowsSortedAndOwnsThem) {
    KX_OvertookArray table;
    EXPECT_EQ(table.InsertSorted(Row(20, 1)), 0);
    EXPECT_EQ(table.InsertSorted(Row(10, 2)), 0);
    EXPECT_EQ(table.InsertSorted(Row(20, 3)), 2); // after the row of equal velocity
    EXPECT_EQ(table.InsertSorted(Row(15, 4)), 1);
    ASSERT_EQ(table.GetSize(), 4);
    const float order[] = {2, 4, 1, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(table.GetAt(i).GetOvershoot(), order[i]);

    // RemoveAt hands the row back to the caller and returns nullptr for an index past the end,
    // while DeleteAt destroys the row.
    auto taken = table.RemoveAt(1);
    ASSERT_NE(taken, nullptr);
    EXPECT_FLOAT_EQ(taken->GetOvershoot(), 4);
    EXPECT_EQ(table.RemoveAt(7), nullptr);
    table.DeleteAt(0);
    table.InsertAt(0, std::move(taken));
    EXPECT_EQ(table.Append(Row(1, 9)), 3);

    // CopyFrom drops the previous contents and makes a separate copy of each row, as the differing
    // addresses show.
    KX_OvertookArray copy;
    copy.Append(Row(99, 99));
    copy.CopyFrom(table);
    ASSERT_EQ(copy.GetSize(), 4);
    EXPECT_FLOAT_EQ(copy.GetAt(0).GetOvershoot(), 4);
    EXPECT_FLOAT_EQ(copy.GetAt(3).GetOvershoot(), 9);
    EXPECT_NE(&copy.GetAt(0), &table.GetAt(0));
}

TEST(KX_OvertookArray, LookupsByVelocity) {
    KX_OvertookArray table;
    // An empty table gives UKS 0 and the 2 mm minimum overshoot.
    EXPECT_FLOAT_EQ(table.GetUksX(500000), 0);
    EXPECT_EQ(table.GetOvershootUm(500000, false), 2000);

    table.InsertSorted(Row(10, 1, 0.1f, -0.1f));
    table.InsertSorted(Row(20, 2.5f, 0.2f, -0.2f));
    table.InsertSorted(Row(30, 5, 0.3f, -0.3f));
    table.InsertSorted(Row(20.5f, 2.7f, 0.25f, -0.25f));
    // A lookup picks the row with the largest velocity not above the query, after converting from
    // 1/10000 cm/s. UKS uses the exact velocity, so 205000 (20.5) finds the 20.5 row. Overshoot
    // uses whole cm/s, so 20.5 becomes 20 and picks the 2.5 mm row, and 299999 becomes 29 and
    // picks 2.7 mm. Overshoot is at least 2000 µm. Unless the second argument is true, it is also
    // at most 3000 µm.
    struct Case {
        int velocity; // 1/10000 cm/s
        float uksX, uksY;
        int overshoot, overshootNoMax;
    } cases[] = {
        {99999, 0, 0, 2000, 2000},           // below the first row
        {100000, 0.1f, -0.1f, 2000, 2000},   // 1 mm is raised to 2 mm
        {205000, 0.25f, -0.25f, 2500, 2500}, // UKS exact, overshoot by whole cm/s
        {299999, 0.25f, -0.25f, 2700, 2700},
        {300000, 0.3f, -0.3f, 3000, 5000}, // the maximum unless lifted
        {2000000000, 0.3f, -0.3f, 3000, 5000},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(table.GetUksX(c.velocity), c.uksX) << c.velocity;
        EXPECT_FLOAT_EQ(table.GetUksY(c.velocity), c.uksY) << c.velocity;
        EXPECT_EQ(table.GetOvershootUm(c.velocity, false), c.overshoot) << c.velocity;
        EXPECT_EQ(table.GetOvershootUm(c.velocity, true), c.overshootNoMax) << c.velocity;
    }
}

// WriteProfile saves each row twice, and also writes the row count to OvrShtAnzahl. The
// NewOverShoot key keeps decimals, and the older OverShoot key has truncated velocity and
// overshoot. Rows are numbered from 0 in sorted order, so the 10.7 row is number 1.
TEST_F(OvertookFile, WritesBothFormsAndReadsThemBack) {
    KX_OvertookArray table;
    table.InsertSorted(Row(10.7f, 2.5f, 0.1f, -0.1f));
    table.InsertSorted(Row(5, 3, 0, 0));
    table.WriteProfile("KORVEX5.INI");
    EXPECT_EQ(Value("OvrShtAnzahl"), "2");
    EXPECT_EQ(Value("NewOverShoot1"), "    10.7         2.5          0.10         -0.10");
    EXPECT_EQ(Value("OverShoot1"), "      10           2          0.10         -0.10");
    // The quotes keep the leading blanks in the file.
    EXPECT_NE(Raw().find("NewOverShoot0=\"     5.0"), std::string::npos);

    KX_OvertookArray back;
    back.Append(Row(1, 1));
    // ReadProfile replaces any rows already present.
    back.ReadProfile("KORVEX5.INI");
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_FLOAT_EQ(back.GetAt(1).GetVelocity(), 10.7f);
    EXPECT_FLOAT_EQ(back.GetAt(1).GetUksY(), -0.1f);
}

// With a count of 3, indices 0 to 2 are tried. The newer key is used where present and the older
// key otherwise, and an index with neither is skipped. The rows end up sorted, so the 10.5 row
// from index 2 comes first.
TEST_F(OvertookFile, OlderFormAloneAndEmptyTable) {
    kxtest::WriteFile(dir.file("KORVEX5.INI"),
                      "[AdvancedSetup]\nOvrShtAnzahl=3\nOverShoot0=\"  20  3  0.5  0.6\"\n"
                      "NewOverShoot2=\"  10.5  2.5  0.1  0.2\"\n");
    KX_OvertookArray table;
    table.ReadProfile("KORVEX5.INI");
    ASSERT_EQ(table.GetSize(), 2); // index 1 has neither key
    EXPECT_FLOAT_EQ(table.GetAt(0).GetVelocity(), 10.5f);
    EXPECT_FLOAT_EQ(table.GetAt(1).GetUksX(), 0.5f);

    // The row read from the older form gains a NewOverShoot entry once written back.
    table.WriteProfile("KORVEX5.INI");
    EXPECT_EQ(Value("NewOverShoot1"), "    20.0         3.0          0.50          0.60");

    KX_OvertookArray empty;
    // Writing an empty table leaves the count empty, and reading the file again then yields no
    // rows.
    empty.WriteProfile("KORVEX5.INI");
    EXPECT_EQ(Value("OvrShtAnzahl"), "");
    table.ReadProfile("KORVEX5.INI");
    EXPECT_EQ(table.GetSize(), 0);
}
