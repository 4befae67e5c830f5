// Records under the library's rules and under the manager's in one program: each record keeps the
// rules it was made with through copies, assignments and archives.
#include "matlib/ZD_Material.h"
#include "matlib/ZD_Process.h"
#include "platform/Archive.h"

#include "MatlibEnv.h"

#include <gtest/gtest.h>

namespace {

using kxtest::MatlibEnv;
using platform::CArchive;

constexpr ZD_RecordRules kLibrary = ZD_RecordRules::Library;
constexpr ZD_RecordRules kManager = ZD_RecordRules::Manager;

const char* kLimits = "[LaserLimits_CO2]\r\nPowerGravMin=0\r\nPowerGravMax=40\r\n"
                      "[LaserLimits]\r\nPowerGravMin=0\r\nPowerGravMax=90\r\n";

// The unit a process keeps of 9: the library's rules refuse it, the manager's keep it.
int16_t UnitKeptOf9(ZD_Process p) {
    p.SetFrequencyUnit(9);
    return p.GetFrequencyUnit();
}

TEST(ZD_RecordRules, RecordsMadeWithoutRulesAreTheManagers) {
    MatlibEnv env(kLimits);
    EXPECT_EQ(ZD_Process().GetRules(), kManager);
    EXPECT_EQ(ZD_Material().GetRules(), kManager);

    // A material read from an archive by its class name, as job files hold it.
    ZD_Material stored(kLibrary);
    for (int i = 0; i < ZD_Material::kProcessCount; ++i)
        stored.AddProcess(ZD_Process(kLibrary));
    std::string bytes;
    {
        CArchive ar(bytes, CArchive::store);
        ar << &stored;
        ar.Close();
    }
    CArchive in(bytes, CArchive::load);
    std::unique_ptr<ZD_Material> loaded = platform::ReadNewObject<ZD_Material>(in);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetRules(), kManager);
    EXPECT_EQ(loaded->GetProcess(1)->GetRules(), kManager);
}

TEST(ZD_RecordRules, SameStepsDifferByTheProcesssRules) {
    MatlibEnv env(kLimits);
    struct {
        ZD_RecordRules rules;
        float engravePower; // kind 1, 80 asked: the kind's section or the general one
        float otherPower;   // kind 3, 80 asked
        int16_t unit;       // unit 9 asked
    } cases[] = {
        {kLibrary, 40, 80, 0},
        {kManager, 80, 0, 9},
    };
    for (const auto& c : cases) {
        ZD_Process engrave(c.rules);
        engrave.SetKind(1);
        engrave.SetPower(80);
        ZD_Process other(c.rules);
        other.SetKind(3);
        other.SetPower(80);
        const int rules = static_cast<int>(c.rules);
        EXPECT_FLOAT_EQ(engrave.GetPower(), c.engravePower) << rules;
        EXPECT_FLOAT_EQ(other.GetPower(), c.otherPower) << rules;
        EXPECT_EQ(UnitKeptOf9(other), c.unit) << rules;
    }
}

TEST(ZD_RecordRules, CopiesKeepTheSourcesRulesAssignmentsTheTargets) {
    MatlibEnv env(kLimits);
    // Each source has limits of its own that a copy under the library's rules takes along.
    ZD_Process library(kLibrary);
    library.SetKind(1);
    ZD_Process manager(kManager);
    manager.GetLimits().SetSection("LaserLimits_CO2");
    struct {
        const char* name;
        ZD_Process result;
        ZD_RecordRules rules;
        const char* section;
        int16_t unit;
    } cases[] = {
        {"copy of a library process", ZD_Process(library), kLibrary, "LaserLimits_CO2", 0},
        {"copy of a manager process", ZD_Process(manager), kManager, "LaserLimits", 9},
        {"manager process assigned a library one", ZD_Process(kManager), kManager, "LaserLimits",
         9},
        {"library process assigned a manager one", ZD_Process(kLibrary), kLibrary,
         "LaserLimits_CO2", 0},
    };
    cases[2].result = library;
    cases[3].result = manager;
    for (const auto& c : cases) {
        EXPECT_EQ(c.result.GetRules(), c.rules) << c.name;
        EXPECT_EQ(c.result.GetLimits().GetSection().str(), c.section) << c.name;
        EXPECT_EQ(UnitKeptOf9(c.result), c.unit) << c.name;
    }

    // A material's long texts: an assignment cuts them by the target's rules, a copy by the
    // source's, which it takes over.
    for (ZD_RecordRules source : {kLibrary, kManager}) {
        for (ZD_RecordRules target : {kLibrary, kManager}) {
            ZD_Material from(source);
            from.SetName(ZD_String('n', 40));
            ZD_Material to(target);
            to = from;
            EXPECT_EQ(to.GetRules(), target);
            EXPECT_EQ(to.GetName().GetLength(), target == kLibrary ? 0u : 40u);
            const ZD_Material copy(from);
            EXPECT_EQ(copy.GetRules(), source);
            EXPECT_EQ(copy.GetName().GetLength(), source == kLibrary ? 0u : 40u);
        }
    }
}

TEST(ZD_RecordRules, LoadedProcessesFollowTheirMaterial) {
    MatlibEnv env(kLimits);
    ZD_Material stored(kManager);
    stored.SetName("Wood");
    std::string bytes;
    {
        CArchive ar(bytes, CArchive::store);
        stored.Serialize(ar); // completed with 16 empty processes
        ar.Close();
    }
    for (ZD_RecordRules rules : {kLibrary, kManager}) {
        ZD_Material loaded(rules);
        CArchive in(bytes, CArchive::load);
        loaded.Serialize(in);
        ASSERT_EQ(loaded.GetProcessCount(), ZD_Material::kProcessCount);
        for (int i = 1; i <= ZD_Material::kProcessCount; ++i)
            EXPECT_EQ(loaded.GetProcess(i)->GetRules(), rules) << i;
        // And so do the processes of its copies.
        const ZD_Material copy(loaded);
        EXPECT_EQ(UnitKeptOf9(*copy.GetProcess(16)), rules == kLibrary ? 0 : 9);
    }
}

TEST(ZD_RecordRules, TheDefaultMaterialIsTheLibrarys) {
    MatlibEnv env("Lasertype_Prim=CO2\r\n");
    const ZD_Material m = ZD_Material::CreateDefault();
    EXPECT_EQ(m.GetRules(), kLibrary);
    for (int i = 1; i <= m.GetProcessCount(); ++i)
        EXPECT_EQ(m.GetProcess(i)->GetRules(), kLibrary) << i;
}

} // namespace
