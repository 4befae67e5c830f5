// The window-free parts of the library's dialogs: units and rounding, up-down steps, the kind
// and width tables of the laser types, the chooser's checks, the size-template list and the
// grid's cell model.
#include "matlib/KX_LaserType.h"
#include "matlib/KX_TemplateIni.h"
#include "matlib/ZUI_GridTable.h"
#include "matlib/ZUI_MaterialFileCheck.h"
#include "matlib/ZUI_MaterialTexts.h"
#include "matlib/ZUI_SizeTemplates.h"
#include "matlib/ZUI_Units.h"

#include "MatDlgEnv.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace kxtest;
using Lasers = ZUI_MaterialTexts::Lasers;

TEST(ZUI_Units, DisplayUnitsRoundTiesToEven) {
    struct Case {
        bool inch;
        double millimetres, shown;
    } toDisplay[] = {
        {false, 2.0, 2.0},  {false, 0.125, 0.12}, {false, 0.375, 0.38},
        {true, 2.0, 0.079}, {true, 100.0, 3.937}, {true, 210.0, 8.268},
    };
    for (const Case& c : toDisplay)
        EXPECT_DOUBLE_EQ(ZUI_ToDisplayUnit(c.millimetres, c.inch), c.shown) << c.millimetres;
    struct Back {
        bool inch;
        double shown, millimetres;
    } fromDisplay[] = {{true, 4.0, 101.6}, {true, 3.937, 100.0}, {false, 2.625, 2.62}};
    for (const Back& c : fromDisplay)
        EXPECT_DOUBLE_EQ(ZUI_FromDisplayUnit(c.shown, c.inch), c.millimetres) << c.shown;
}

// Reading back a value shown unchanged keeps its millimetres; a changed one is converted.
TEST(ZUI_Units, UnchangedValuesKeepTheirMillimetres) {
    // 20 mm shows as 0.787 inch (20 / 25.4 = 0.7874), so reading back 0.787 keeps the 20.0 given.
    // 0.788 is converted instead: 0.788 × 25.4 = 20.0152, which comes to 20.015. In millimetres,
    // 2.35 counts as the shown form of 2.345 and keeps it.
    EXPECT_DOUBLE_EQ(ZUI_KeepOrFromDisplayUnit(0.787f, 20.0, true), 20.0);
    EXPECT_DOUBLE_EQ(ZUI_KeepOrFromDisplayUnit(0.788f, 20.0, true), 20.015);
    EXPECT_DOUBLE_EQ(ZUI_KeepOrFromDisplayUnit(2.35f, 2.345, false), 2.345);
    EXPECT_DOUBLE_EQ(ZUI_KeepOrFromDisplayUnit(2.4f, 2.345, false), 2.4);
}

// Stepping down from the minimum gives the maximum, and stepping up from the maximum gives the
// minimum; 0.075 + 0.005 lands on 0.08. With a maximum of -1, below the minimum of 0, these cases
// show a step down giving -1 and a step up leaving the value as it was.
TEST(ZUI_Units, UpDownStepsWrapAtBothEnds) {
    struct Case {
        float value;
        int delta;
        float step, min, max, result;
    } cases[] = {
        {0.0f, -1, 0.1f, 0, 20, 20},      {20.0f, 1, 0.1f, 0, 20, 0},  {1.0f, 1, 0.1f, 0, 20, 1.1f},
        {0.075f, 1, 0.005f, 0, 1, 0.08f}, {0.0f, -1, 0.1f, 0, -1, -1}, {-1.0f, -1, 0.1f, 0, -1, -1},
        {-1.0f, 1, 0.1f, 0, -1, -1},      {0.0f, 1, 0.1f, 0, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ZUI_StepWrapped(c.value, c.delta, c.step, c.min, c.max), c.result)
            << c.value << " " << c.delta << " max " << c.max;
}

TEST(ZUI_Units, DialogUnitsToPixels) {
    // The expected pixels fit a scale of 1.5 across and 1.625 down, rounded, with width and height
    // measured between the rounded edges. Across, (7 + 91) × 1.5 = 147, less 11 gives 136. Down,
    // (14 + 12) × 1.625 = 42.25 rounds to 42, less 23 gives 19.
    EXPECT_EQ(ZUI_DialogRect(7, 14, 91, 12), QRect(11, 23, 136, 19));
    EXPECT_EQ(ZUI_DialogX(387), 581);
    EXPECT_EQ(ZUI_DialogY(183), 297);
}

// One laser setting, holding the kinds in title order, the unit of each kind 0 to 5, and the first
// column's width for language 0 and for the other language.
struct LaserCase {
    const char* settings;
    Lasers lasers;
    std::vector<int16_t> order; // kinds in title order
    std::vector<int16_t> units; // UnitOfKind of kinds 0 to 5
    int16_t headerGerman, headerOther;
};

TEST(ZUI_MaterialTexts, KindOrderUnitsAndWidthsFollowTheLaserType) {
    const LaserCase cases[] = {
        {"Lasertype_Prim=CO2\r\n", Lasers::CO2, {1, 2, 3}, {0, 1, 2, 3, 0, 0}, 60, 60},
        {"Lasertype_Prim=YAG\r\n", Lasers::YAG, {4, 5, 3}, {0, 0, 0, 3, 1, 2}, 83, 74},
        {"Lasertype_Prim=YAG\r\nLasertype_Sec=CO2\r\n",
         Lasers::Both,
         {1, 4, 2, 5, 3},
         {0, 1, 2, 3, 1, 2},
         85,
         80},
    };
    // Each case runs under language 0 and language 1, each with a fresh environment. NextKind goes
    // round the order, so the last kind is followed by the first: for CO2 alone, 3 is followed by
    // 1.
    for (const LaserCase& c : cases) {
        for (int language : {0, 1}) {
            MatlibEnv env(std::string(c.settings) + "Language=" + std::to_string(language) +
                          "\r\n");
            KX_LaserType type;
            ZUI_MaterialTexts texts(type);
            texts.BuildTables();
            EXPECT_EQ(texts.GetLasers(), c.lasers) << c.settings;
            EXPECT_EQ(texts.m_widths[0], language == 0 ? c.headerGerman : c.headerOther);
            const size_t n = c.order.size();
            for (size_t i = 0; i < n; ++i) {
                EXPECT_EQ(texts.KindTitleIndex(c.order[i]), int(i));
                EXPECT_EQ(texts.NextKind(c.order[i]), c.order[(i + 1) % n]);
            }
            // A kind the type lacks takes the last title and is followed by the first kind.
            EXPECT_EQ(texts.KindTitleIndex(9), int(n) - 1);
            EXPECT_EQ(texts.NextKind(9), c.order[0]);
            for (int16_t kind = 0; kind <= 5; ++kind)
                EXPECT_EQ(texts.UnitOfKind(kind), c.units[size_t(kind)]) << kind;
        }
    }
}

// A type with both lasers swaps its order once when its section is missing, and keeps the swap.
TEST(ZUI_MaterialTexts, MissingSectionSwapsTheTypeForGood) {
    // The settings ask for CO2 then YAG, but english.ini only has a section for YAG_CO2, so the
    // type turns round to match it. A title missing from that section comes from [STRINGS], and
    // one missing from both is empty.
    MatlibEnv env("Lasertype_Prim=CO2\r\nLasertype_Sec=YAG\r\nLanguage=1\r\n");
    WriteFile(env.ProgramFile("english.ini"),
              "[STRINGS_YAG_CO2]\r\nS_PROCESS_COLOR_1=First\r\nS_PROCESS_COLOR_COLOR=Colour\r\n"
              "[STRINGS]\r\nS_PROCESS_COLOR_2=Fallback\r\n");
    KX_LaserType type;
    ZUI_MaterialTexts texts(type);
    texts.BuildTables();
    EXPECT_EQ(type.GetText(), "YAG_CO2");
    EXPECT_EQ(texts.m_kindTitles[0], "First");
    EXPECT_EQ(texts.m_kindTitles[1], "Fallback");
    EXPECT_EQ(texts.m_kindTitles[2], "");
    EXPECT_EQ(texts.m_columnTitles[0], "Colour");
    EXPECT_EQ(texts.GetLasers(), Lasers::Both);
}

// A file passes only when its size is a whole number of 1080-byte records, an empty file included.
// Sizes of 1079 and 1081 fail, and so do a folder, a missing file and an empty path.
TEST(ZUI_MaterialFileCheck, OnlyWholeRecordsPass) {
    TempDir dir;
    struct Case {
        size_t size;
        bool ok;
    } cases[] = {{0, true}, {1080, true}, {2160, true}, {1079, false}, {1081, false}};
    for (const Case& c : cases) {
        const auto path = dir.file("m" + std::to_string(c.size) + ".dat");
        WriteFile(path, std::string(c.size, 'x'));
        EXPECT_EQ(ZUI_IsMaterialFile(path.string()), c.ok) << c.size;
    }
    EXPECT_FALSE(ZUI_IsMaterialFile(dir.str()));
    EXPECT_FALSE(ZUI_IsMaterialFile(dir.file("missing.dat").string()));
    EXPECT_FALSE(ZUI_IsMaterialFile(""));
}

// Exactly the first three flags found gives CO2, and exactly the last three gives YAG. Any other
// set gives Both, whether it is part of either set or nothing found at all.
TEST(ZUI_MaterialFileCheck, LasersFromTheKindsFound) {
    struct Case {
        std::array<bool, 5> found;
        Lasers lasers;
    } cases[] = {
        {{true, true, true, false, false}, Lasers::CO2},
        {{false, false, true, true, true}, Lasers::YAG},
        {{true, true, true, true, false}, Lasers::Both},
        {{true, false, true, false, false}, Lasers::Both},
        {{true, true, false, false, false}, Lasers::Both},
        {{false, false, false, false, false}, Lasers::Both},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZUI_InferLasers(c.found), c.lasers);
}

// The list goes back to the file in one replacement of its section: other sections stay, and
// templates beyond the new count are gone.
TEST(ZUI_SizeTemplates, SaveReplacesTheSectionAndLoadReadsItBack) {
    MatlibEnv env;
    WriteFile(
        env.ProgramFile("KXTEMPLATE.INI"),
        "[ProcessColor]\r\nProcessColor[1].Red=7\r\n[ZDSIZETEMPLATE]\r\nSIZETEMPLATECOUNT=3\r\n"
        "SIZETEMPLATE[1].Name=A\r\nSIZETEMPLATE[1].Height=1\r\nSIZETEMPLATE[1].Width=2\r\n"
        "SIZETEMPLATE[2].Name=B\r\nSIZETEMPLATE[3].Name=A\r\n"
        "SIZETEMPLATE[3].Width=9\r\n[ZDMATERIAL]\r\nVISUALTEXT=x\r\n");
    KX_TemplateIni file;
    ZUI_SizeTemplates list;
    list.Load(file);
    ASSERT_EQ(list.GetCount(), 3);
    // Template 2 has no Width line and loads it as 0.0.
    EXPECT_EQ(list.GetAt(2).m_width, 0.0);
    // Two templates are named A; Find gives the first, counting from 1, and -1 for a name that is
    // not there.
    EXPECT_EQ(list.Find("A"), 1);
    EXPECT_EQ(list.Find("C"), -1);
    list.RemoveAt(3);
    list.GetAt(2).m_width = 101.6004;
    list.GetAt(2).m_height = 0.0005;
    ASSERT_TRUE(list.Save(file));
    const std::string text = ReadFile(env.ProgramFile("KXTEMPLATE.INI"));
    EXPECT_NE(text.find("SIZETEMPLATECOUNT=2"), std::string::npos);
    // 101.6004 is written as 101.600000 and 0.0005 as 0.000000, so sizes go to the file at three
    // decimals, printed with six.
    EXPECT_NE(text.find("SIZETEMPLATE[2].Width=101.600000"), std::string::npos);
    EXPECT_NE(text.find("SIZETEMPLATE[2].Height=0.000000"), std::string::npos);
    EXPECT_EQ(text.find("SIZETEMPLATE[3]"), std::string::npos);
    EXPECT_NE(text.find("ProcessColor[1].Red=7"), std::string::npos);
    EXPECT_NE(text.find("VISUALTEXT=x"), std::string::npos);
    ZUI_SizeTemplates again;
    again.Load(file);
    ASSERT_EQ(again.GetCount(), 2);
    EXPECT_EQ(again.GetAt(1).m_name, "A");
    EXPECT_DOUBLE_EQ(again.GetAt(1).m_width, 2.0);
    EXPECT_DOUBLE_EQ(again.GetAt(2).m_width, 101.6);
}

// A table of 16 rows and 8 columns, counted from 1. Row 17, column 9 and a key no header has all
// give a fallback cell reading "#Fehler"; the header line's own fallback reads "#Error".
TEST(ZUI_GridTable, LookupsOutsideGiveTheFallbackCells) {
    ZUI_GridTable table(16, 8);
    EXPECT_EQ(table.GetRowCount(), 16);
    EXPECT_EQ(table.GetCell(17, 1).GetText(), "#Fehler");
    EXPECT_EQ(table.GetCell(1, 9).GetText(), "#Fehler");
    EXPECT_EQ(table.GetCellByKey(1, "grdPower").GetText(), "#Fehler");
    EXPECT_EQ(table.GetColumnHeaderLine().FindByKey("nothing").GetText(), "#Error");
    // Giving header column 2 the key "grdPower" is what lets GetCellByKey reach column 2 of a row.
    // SetText with 2 decimals shows 12.345 as "12.35".
    table.GetColumnHeaderLine().GetAt(2).SetTextAndKey("Power", "grdPower");
    table.GetCell(3, 2).SetText(12.345, 2);
    EXPECT_EQ(table.GetCellByKey(3, "grdPower").GetText(), "12.35");
    EXPECT_EQ(table.GetRow(3)->GetAt(2).GetIndex(), 2);

    ZUI_GridCell cell;
    struct Case {
        int32_t kind, format;
    } kinds[] = {{ZUI_GridCell::Number, 4 | 16}, {ZUI_GridCell::Text2, 1 | 16}, {7, 1 | 16}};
    for (const Case& c : kinds) {
        cell.SetKind(c.kind);
        EXPECT_EQ(cell.GetFormat(), c.format) << c.kind;
    }
    // AddColumns widens the rows, the last one included, and the header line: 8 + 1 gives 9.
    table.AddColumns(1);
    EXPECT_EQ(table.GetRow(16)->GetCount(), 9);
    EXPECT_EQ(table.GetColumnHeaderLine().GetCount(), 9);
}

} // namespace
