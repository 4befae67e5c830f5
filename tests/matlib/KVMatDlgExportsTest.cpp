// The exported database functions called directly, on a global cursor that each test makes and
// destroys the way loading and unloading the library does.
#include "matlib/KVMatDlgExports.h"
#include "matlib/KVMatDlgState.h"
#include "matlib/ZD_MaterialNameFile.h"
#include "platform/MessageBox.h"

#include "MatlibEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Owns the cursor that every exported function works on; Load creates it and TearDown destroys it,
// in place of the library's loading and unloading.
std::unique_ptr<ZD_MaterialNameFile> theCursor;

} // namespace

// Hands the exports the test's cursor by dereferencing the pointer without a check, so exports may
// be called only between Load and TearDown.
ZD_MaterialNameFile& kvmat::GlobalCursor() {
    return *theCursor;
}

namespace {

using kxtest::MatlibEnv;
using kxtest::ReadFile;
using kxtest::WriteFile;

// Size in bytes of one material record; every file in these tests is a whole number of records.
constexpr int kRec = 1080;

// Builds a zero-filled record with the name at offset 0, process 0's speed at 312 + 16 and process
// 1's power at 312 + 48 + 8. KVMAT_GETPARAM reports these two fields as engrave speed and cut
// power. The doubles are copied in host byte order.
std::string Record(const std::string& name, double engraveSpeed = 0, double cutPower = 0) {
    std::string r(kRec, '\0');
    r.replace(0, name.size(), name);
    auto put = [&](size_t at, double v) { std::memcpy(r.data() + at, &v, 8); };
    put(312 + 16, engraveSpeed);
    put(312 + 48 + 8, cutPower);
    return r;
}

struct ExportsFixture : ::testing::Test {
    std::unique_ptr<MatlibEnv> env;
    // Creates the environment with the given settings and optionally writes a material file into
    // its program folder. It makes the cursor last, so the cursor finds its files already in
    // place.
    void Load(const std::string& settings = "", const std::string* file = nullptr,
              const char* fileName = "KXMaterial.dat") {
        env = std::make_unique<MatlibEnv>(settings);
        if (file)
            WriteFile(env->ProgramFile(fileName), *file);
        theCursor = std::make_unique<ZD_MaterialNameFile>();
    }
    std::string MaterialFile(const char* name = "KXMaterial.dat") {
        return ReadFile(env->ProgramFile(name));
    }
    // Destroys the cursor and clears the dialog flag, so that each test starts with no cursor and
    // no dialog open.
    void TearDown() override {
        theCursor.reset();
        kvmat::DialogOpen() = false;
    }
};

TEST_F(ExportsFixture, EmptyFileGetsTheDefaultMaterialAsFirstRecord) {
    Load("Lasertype_Prim=CO2\r\n");
    // A missing material file is created on opening and given one record named Standard, as the
    // size check below confirms.
    EXPECT_EQ(KVMAT_OPEN(), 1);
    EXPECT_TRUE(std::filesystem::exists(env->ProgramFile("KXMaterial.dat")));
    char name[64] = "untouched";
    EXPECT_EQ(KVMAT_GETFIRSTNAME(name, sizeof name), 1);
    EXPECT_STREQ(name, "Standard");
    EXPECT_EQ(MaterialFile().size(), size_t(kRec));

    char text[300];
    double thickness = 0;
    uint32_t textColour = 1, backColour = 0;
    EXPECT_EQ(KVMAT_GETMATDATA(text, &thickness, &textColour, &backColour, sizeof text), 1);
    EXPECT_STREQ(text, "");
    EXPECT_DOUBLE_EQ(thickness, 2.0);
    EXPECT_EQ(textColour, 0u);
    EXPECT_EQ(backColour, 0xFFFFFFu);

    struct {
        int16_t i;
        uint16_t kind, unit;
        double frequency;
    } expected[] = {{0, 1, 1, 100}, {1, 2, 2, 100}, {2, 3, 0, 0}, {15, 3, 0, 0}};
    for (const auto& e : expected) {
        uint16_t kind, unit, passes;
        uint32_t number, air;
        double power, speed, frequency, corr;
        ASSERT_EQ(KVMAT_GETMATPROC(e.i, &kind, &number, &power, &speed, &frequency, &unit, &passes,
                                   &air, &corr),
                  1);
        EXPECT_EQ(kind, e.kind) << e.i;
        EXPECT_EQ(unit, e.unit) << e.i;
        EXPECT_DOUBLE_EQ(frequency, e.frequency) << e.i;
        // Every process has number index + 1, power 20 and speed 10, with no passes, no air and no
        // correction.
        EXPECT_EQ(number, uint32_t(e.i + 1));
        EXPECT_DOUBLE_EQ(power, 20);
        EXPECT_DOUBLE_EQ(speed, 10);
        EXPECT_EQ(passes, 0);
        EXPECT_EQ(air, 0u);
        EXPECT_DOUBLE_EQ(corr, 0);
    }
}

TEST_F(ExportsFixture, ListsNamesUntilTheLastRecord) {
    // The empty middle name is still a record and gets listed, so an empty name does not end the
    // listing.
    std::string file = Record("Acryl") + Record("") + Record("Glas");
    Load("", &file);
    char name[40];
    ASSERT_EQ(KVMAT_GETFIRSTNAME(name, sizeof name), 1);
    EXPECT_STREQ(name, "Acryl");
    ASSERT_EQ(KVMAT_GETNEXTNAME(name, sizeof name), 1);
    EXPECT_STREQ(name, "");
    ASSERT_EQ(KVMAT_GETNEXTNAME(name, sizeof name), 1);
    EXPECT_STREQ(name, "Glas");
    std::strcpy(name, "keep");
    // Past the last record, GETNEXTNAME returns 0 and leaves the buffer as it was.
    EXPECT_EQ(KVMAT_GETNEXTNAME(name, sizeof name), 0);
    EXPECT_STREQ(name, "keep");
}

TEST_F(ExportsFixture, WritesANewMaterialThroughTheBuffer) {
    Load();
    // ADDNEWMAT reserves a zeroed record in the file, while the values set below stay in the
    // cursor's buffer until KVMAT_SAVEMAT writes them.
    ASSERT_EQ(KVMAT_ADDNEWMAT(), 1);
    std::string longText(300, 'c');
    EXPECT_EQ(KVMAT_SETMATDATA("Wood", longText.c_str(), 4.5, 0x0000FF, 0xFF0000), 1);
    for (int16_t i = 0; i < 16; ++i)
        EXPECT_EQ(KVMAT_SETMATPROC(i, 4, i + 1, 30 + i, 5, 20000, 2, 1, 5, 0.25), 1);
    EXPECT_EQ(MaterialFile(), std::string(kRec, '\0')); // nothing written before SAVEMAT
    EXPECT_EQ(KVMAT_SAVEMAT(), 1);

    std::string bytes = MaterialFile();
    ASSERT_EQ(bytes.size(), size_t(kRec));
    EXPECT_STREQ(bytes.c_str(), "Wood");
    // The 300-character comment is cut to 256 bytes stored from offset 33, and it reads back at
    // that length.
    EXPECT_EQ(bytes.substr(33, 256), std::string(256, 'c'));
    EXPECT_EQ(bytes[312 + 48 * 3 + 36], 1); // air assist 5 stored as 1

    // Moving to the saved material by name makes it current again for the reads below.
    ASSERT_EQ(KVMAT_MOVETOMAT("Wood"), 1);
    char text[400];
    double thickness;
    uint32_t tc, bc;
    EXPECT_EQ(KVMAT_GETMATDATA(text, &thickness, &tc, &bc, sizeof text), 1);
    EXPECT_EQ(std::string(text), std::string(256, 'c'));
    uint16_t kind, unit, passes;
    uint32_t number, air;
    double power, speed, frequency, corr;
    ASSERT_EQ(KVMAT_GETMATPROC(3, &kind, &number, &power, &speed, &frequency, &unit, &passes, &air,
                               &corr),
              1);
    EXPECT_EQ(air, 1u);
    EXPECT_DOUBLE_EQ(power, 33); // not clamped
    EXPECT_DOUBLE_EQ(frequency, 20000);
    EXPECT_DOUBLE_EQ(corr, 0.25);
}

TEST_F(ExportsFixture, UnknownMaterialLeavesTheCurrentOne) {
    std::string file = Record("Acryl") + Record("Glas");
    Load("", &file);
    ASSERT_EQ(KVMAT_MOVETOMAT("Glas"), 1);
    EXPECT_EQ(KVMAT_SETMATDATA("Glas", "comment", 1.5, 0, 0), 1);
    EXPECT_EQ(KVMAT_SAVEMAT(), 1);
    // Names match case-sensitively: glas finds nothing and returns 0. Glas stays current, so its
    // saved comment and thickness still read back.
    EXPECT_EQ(KVMAT_MOVETOMAT("glas"), 0);
    char text[20];
    double thickness;
    uint32_t tc, bc;
    EXPECT_EQ(KVMAT_GETMATDATA(text, &thickness, &tc, &bc, sizeof text), 1);
    EXPECT_STREQ(text, "comment");
    EXPECT_DOUBLE_EQ(thickness, 1.5);
}

TEST_F(ExportsFixture, BuffersPointersAndIndicesAreChecked) {
    std::string file = Record("Standard");
    Load("", &file);
    struct {
        uint16_t max;
        const char* expected;
    } cases[] = {{4, "Sta"}, {9, "Standard"}, {1, ""}, {0, "########"}};
    for (const auto& c : cases) {
        char name[10] = "########";
        EXPECT_EQ(KVMAT_GETFIRSTNAME(name, c.max), 1);
        EXPECT_STREQ(name, c.expected) << c.max;
    }
    uint16_t w = 7;
    uint32_t d = 7;
    double x = 7;
    char text[4];
    // A null output or input pointer makes each of these calls return 0.
    EXPECT_EQ(KVMAT_GETFIRSTNAME(nullptr, 10), 0);
    EXPECT_EQ(KVMAT_GETMATDATA(nullptr, &x, &d, &d, 4), 0);
    EXPECT_EQ(KVMAT_GETMATDATA(text, &x, nullptr, &d, 4), 0);
    EXPECT_EQ(KVMAT_MOVETOMAT(nullptr), 0);
    EXPECT_EQ(KVMAT_SETMATDATA(nullptr, "t", 1, 0, 0), 0);
    // Process indices are valid only from 0 to 15, so -1, 16 and 300 are rejected by both the get
    // and the set call.
    for (int16_t i : {int16_t(-1), int16_t(16), int16_t(300)}) {
        EXPECT_EQ(KVMAT_GETMATPROC(i, &w, &d, &x, &x, &x, &w, &w, &d, &x), 0);
        EXPECT_EQ(KVMAT_SETMATPROC(i, 1, 1, 1, 1, 1, 1, 1, 1, 1), 0);
    }
    // A rejected GETMATPROC writes none of its outputs, so w and x keep the value 7.
    EXPECT_EQ(KVMAT_GETMATPROC(0, &w, &d, &x, nullptr, &x, &w, &w, &d, &x), 0);
    EXPECT_EQ(w, 7);
    EXPECT_DOUBLE_EQ(x, 7);
    // Saving after all the rejected calls leaves the record exactly as it was loaded.
    KVMAT_SAVEMAT();
    EXPECT_EQ(MaterialFile(), Record("Standard"));
}

TEST_F(ExportsFixture, GetParamReadsTheFirstTwoProcessesAndClosesTheFile) {
    std::string file = Record("Acryl", 12.5, 80);
    Load("", &file);
    std::vector<std::string> boxes;
    // Replaces the message box with a recorder that marks stop icons and answers OK. The old
    // handler is put back at the end.
    auto old = platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string&, unsigned style) {
            boxes.push_back(text + (style & platform::MB_ICONSTOP ? " (stop)" : ""));
            return platform::IDOK;
        });
    double es = -1, ep = -1, cs = -1, cp = -1;
    // An empty name is reported in a stop box and returns 0. An unknown name returns 0 with no box
    // and leaves the outputs alone.
    EXPECT_EQ(KVMAT_GETPARAM("", &es, &ep, &cs, &cp), 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"<KVMAT_GETPARAM> Non valid Material (stop)"});
    EXPECT_EQ(KVMAT_GETPARAM("Nothing", &es, &ep, &cs, &cp), 0);
    EXPECT_DOUBLE_EQ(es, -1);
    // Engrave speed comes from process 0's speed and cut power from process 1's power. Engrave
    // power is zero in the record, so it reads as 0.
    EXPECT_EQ(KVMAT_GETPARAM("Acryl", &es, &ep, &cs, &cp), 1);
    EXPECT_DOUBLE_EQ(es, 12.5);
    EXPECT_DOUBLE_EQ(cp, 80);
    EXPECT_DOUBLE_EQ(ep, 0);
    // GETPARAM closes the cursor's file before it returns.
    EXPECT_FALSE(kvmat::GlobalCursor().IsOpen());
    EXPECT_EQ(boxes.size(), 1u);
    platform::SetMessageBoxHandler(old);
}

TEST_F(ExportsFixture, CloseWaitsForTheDialogAndOpenFollowsTheLaserType) {
    Load();
    // While the dialog flag is set, CLOSE reports success but keeps the file open.
    kvmat::DialogOpen() = true;
    EXPECT_EQ(KVMAT_CLOSE(), 1);
    EXPECT_TRUE(kvmat::GlobalCursor().IsOpen());
    kvmat::DialogOpen() = false;
    EXPECT_EQ(KVMAT_CLOSE(), 1);
    EXPECT_FALSE(kvmat::GlobalCursor().IsOpen());

    // With YAG as the laser, OPEN switches to KXMaterial_YAG.dat and creates it holding one
    // record.
    env->WriteSettings("Lasertype_Prim=YAG\r\n");
    EXPECT_EQ(KVMAT_OPEN(), 1);
    char name[40];
    EXPECT_EQ(KVMAT_GETFIRSTNAME(name, sizeof name), 1);
    EXPECT_EQ(MaterialFile("KXMaterial_YAG.dat").size(), size_t(kRec));
}

TEST_F(ExportsFixture, FailuresAreReportedAsZero) {
    Load();
    std::filesystem::path missing = env->ProgramFile("gone");
    // Points the application path at a folder that does not exist, so no material file can be
    // opened there.
    env->WriteRawSettings("[AdvancedSetup]\r\nApplicationPath=" + missing.string() + "/\r\n");
    // Each call then returns 0, and GETFIRSTNAME leaves the buffer untouched.
    EXPECT_EQ(KVMAT_OPEN(), 0);
    EXPECT_EQ(KVMAT_SAVEMAT(), 0);
    EXPECT_EQ(KVMAT_ADDNEWMAT(), 0);
    char name[40] = "keep";
    EXPECT_EQ(KVMAT_GETFIRSTNAME(name, sizeof name), 0);
    EXPECT_STREQ(name, "keep");
}

TEST(DllInitialise, PrintsAddressAndCounter) {
    testing::internal::CaptureStdout();
    // Prints the first argument in hex and the second in decimal, then returns the second; 255
    // prints as ff.
    int32_t result = DLLINITIALISE(255, 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Address (hex): ff\nCounter (dec): 7\n");
    EXPECT_EQ(result, 7);
}

} // namespace
