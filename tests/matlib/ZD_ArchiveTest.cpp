// Schema-5 archives of materials and processes, byte for byte.
#include "matlib/ZD_Material.h"
#include "matlib/ZD_Process.h"
#include "platform/Archive.h"

#include "MatlibEnv.h"

#include <gtest/gtest.h>

namespace {

using kxtest::MatlibEnv;
using platform::CArchive;

// The material library's own records.
constexpr ZD_RecordRules kLibrary = ZD_RecordRules::Library;

// Each int is narrowed to one char, so 0xFF becomes the single byte 255; the expected streams
// below are spelled out this way.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// A process with its members set directly from what an archive holds.
ZD_Process SampleProcess() {
    // The expected bytes store the colour blue first, so SetColor(255, 0, 16) appears as 0x10 0x00
    // 0xFF, and the load below reads red 255 and blue 16 back.
    ZD_Process p(kLibrary);
    p.SetColor(255, 0, 16);
    p.SetKind(4);
    p.SetFrequencyUnit(1);
    p.SetPower(20);
    p.SetVelocity(10);
    p.SetFrequency(500);
    p.SetName("Cut");
    p.SetAirAssist(1);
    p.SetPasses(2);
    p.SetCorrLimit(-3);
    p.SetProcessNumber(7);
    return p;
}

// Field widths follow from the byte counts: three colour bytes, two 4-byte floats, 16-bit kind and
// unit, a length-prefixed name, one air-assist byte, 16-bit passes, then three little-endian
// 32-bit integers. The correction limit -3 is stored in two's complement.
const std::string kSampleProcessBytes = Bytes({0x10, 0x00, 0xFF,         // blue, green, red
                                               0x00, 0x00, 0xA0, 0x41,   // power 20.0f
                                               0x00, 0x00, 0x20, 0x41,   // speed 10.0f
                                               0x04, 0x00, 0x01, 0x00,   // kind 4, unit 1
                                               0x03, 'C',  'u',  't',    // name
                                               0x01,                     // air assist
                                               0x02, 0x00,               // passes
                                               0xF4, 0x01, 0x00, 0x00,   // frequency 500
                                               0xFD, 0xFF, 0xFF, 0xFF,   // correction limit -3
                                               0x07, 0x00, 0x00, 0x00}); // process number

// Every value SampleProcess sets lies inside these ranges (power 20 and speed 10 within 0..100,
// passes 2 within 0..10), so any clamping by the setters leaves the archived bytes equal to the
// values given.
const char* kLimits = "[LaserLimits]\r\nPowerGravMin=0\r\nPowerGravMax=100\r\nVelocityGravMin=0\r\n"
                      "VelocityGravMax=100\r\nPPIMin=100\r\nPPIMax=1000\r\nPassesMin=0\r\n"
                      "PassesMax=10\r\n";

TEST(ZD_Archive, ProcessBytes) {
    MatlibEnv env(kLimits);
    std::string bytes;
    {
        // The archive is closed and leaves its scope before `bytes` is compared, so everything
        // stored has reached the string.
        CArchive ar(bytes, CArchive::store);
        ZD_Process p = SampleProcess();
        p.Serialize(ar);
        ar.Close();
    }
    EXPECT_EQ(bytes, kSampleProcessBytes);

    CArchive in(bytes, CArchive::load);
    ZD_Process loaded(kLibrary);
    loaded.Serialize(in);
    EXPECT_EQ(loaded.GetRed(), 255);
    EXPECT_EQ(loaded.GetBlue(), 16);
    EXPECT_EQ(loaded.GetName().str(), "Cut");
    EXPECT_EQ(loaded.GetStoredFrequency(), 500);
    EXPECT_EQ(loaded.GetCorrLimit(), -3);
    EXPECT_EQ(loaded.GetProcessNumber(), 7);
    EXPECT_EQ(loaded.GetLimits().GetSection().str(), "LaserLimits"); // limits are not archived
}

TEST(ZD_Archive, MaterialBytesAndRoundTripAsObject) {
    MatlibEnv env(kLimits);
    ZD_Material m(kLibrary);
    m.SetName("Wood");
    m.SetSecondName("not archived");
    m.m_text = "";
    m.m_textColour = 0xFF;
    m.SetThickness(2.5f);
    for (int i = 0; i < 16; ++i)
        m.AddProcess(SampleProcess());

    std::string bytes;
    {
        CArchive ar(bytes, CArchive::store);
        m.Serialize(ar);
        ar.Close();
    }
    // Layout of a material: a length-prefixed name, a length-prefixed text (empty here, so one
    // zero byte), two 32-bit colours, a 4-byte thickness and a 32-bit 5, then the 16 processes
    // back to back. The second name does not appear anywhere.
    std::string expected = Bytes({0x04, 'W',  'o',  'o',  'd', 0x00, // name, text
                                  0xFF, 0x00, 0x00, 0x00,            // text colour
                                  0xFF, 0xFF, 0xFF, 0x00,            // background colour
                                  0x00, 0x00, 0x20, 0x40,            // thickness 2.5f
                                  0x05, 0x00, 0x00, 0x00});          // stored value
    for (int i = 0; i < 16; ++i)
        expected += kSampleProcessBytes;
    EXPECT_EQ(bytes, expected);

    std::string objectBytes;
    {
        CArchive ar(objectBytes, CArchive::store);
        // Storing through a pointer puts the class name ahead of the object, and ReadNewObject
        // uses it to build a ZD_Material. The find confirms that the name is in the stream.
        ar << &m;
        ar.Close();
    }
    EXPECT_NE(objectBytes.find("ZD_Material"), std::string::npos);
    CArchive in(objectBytes, CArchive::load);
    std::unique_ptr<ZD_Material> loaded = platform::ReadNewObject<ZD_Material>(in);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetName().str(), "Wood");
    EXPECT_TRUE(loaded->GetSecondName().IsEmpty());
    EXPECT_FLOAT_EQ(loaded->GetThickness(), 2.5f);
    ASSERT_EQ(loaded->GetProcessCount(), 16);
    // Process numbers start at 1, so 16 is the last of the sixteen.
    EXPECT_EQ(loaded->GetProcess(16)->GetName().str(), "Cut");
}

TEST(ZD_Archive, ShortMaterialIsCompletedAndDamagedArchiveChangesNothing) {
    MatlibEnv env(kLimits);
    ZD_Material shortOne(kLibrary);
    shortOne.SetName("Short");
    shortOne.AddProcess(SampleProcess());
    std::string bytes;
    {
        CArchive ar(bytes, CArchive::store);
        shortOne.Serialize(ar);
        ar.Close();
    }
    ZD_Material loaded(kLibrary);
    {
        CArchive in(bytes, CArchive::load);
        loaded.Serialize(in);
    }
    // Only one process was stored, yet the loaded material holds sixteen; the first of them is the
    // stored one.
    EXPECT_EQ(loaded.GetProcessCount(), 16);
    EXPECT_EQ(loaded.GetProcess(1)->GetName().str(), "Cut");

    // Dropping the last five bytes cuts the stored process inside its correction limit. The load
    // must throw and leave the material from the previous load untouched.
    std::string cut = bytes.substr(0, bytes.size() - 5);
    CArchive damaged(cut, CArchive::load);
    EXPECT_THROW(loaded.Serialize(damaged), platform::ArchiveException);
    EXPECT_EQ(loaded.GetName().str(), "Short");
    EXPECT_EQ(loaded.GetProcessCount(), 16);
}

} // namespace
