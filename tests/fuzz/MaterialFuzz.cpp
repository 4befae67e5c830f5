// The material file of any content through the exported database functions that the print
// driver and the manager call. Every name and text fits its buffer, the names listed are those
// of the file's named records, and what the file held survives: each named whole record is
// still there, in its order, when the library lets go of the file.
#include "FuzzTarget.h"
#include "tests/matlib/MatlibEnv.h"

#include "matlib/KVMatDlgExports.h"
#include "matlib/KVMatDlgState.h"
#include "matlib/ZD_MaterialNameFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kRecord = 1080;
constexpr size_t kNameSize = 32;

std::unique_ptr<ZD_MaterialNameFile> theCursor;

const kxtest::MatlibEnv& Env() {
    static const kxtest::MatlibEnv env("Lasertype_Prim=CO2\r\n");
    return env;
}

// The named whole records of a material file.
std::vector<std::string> NamedRecords(const std::string& file) {
    std::vector<std::string> records;
    for (size_t at = 0; at + kRecord <= file.size(); at += kRecord)
        if (file[at] != '\0')
            records.push_back(file.substr(at, kRecord));
    return records;
}

// A text buffer the functions fill: within max, NUL-terminated.
bool Terminated(const char* buffer, size_t max) {
    return std::memchr(buffer, '\0', max) != nullptr;
}

} // namespace

ZD_MaterialNameFile& kvmat::GlobalCursor() {
    return *theCursor;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto path = Env().ProgramFile("KXMaterial.dat");
    kxtest::WriteFile(path, bytes);
    const std::vector<std::string> named = NamedRecords(bytes);

    theCursor = std::make_unique<ZD_MaterialNameFile>();
    KX_FUZZ_CHECK(KVMAT_OPEN() == 1);
    std::vector<std::string> names;
    char name[kNameSize + 8];
    for (int16_t more = KVMAT_GETFIRSTNAME(name, sizeof name);
         more == 1 && names.size() <= named.size() + bytes.size() / kRecord + 1;
         more = KVMAT_GETNEXTNAME(name, sizeof name)) {
        KX_FUZZ_CHECK(Terminated(name, sizeof name));
        names.emplace_back(name);
    }
    // Every named record is listed by its name (free ones with an empty name); an empty file
    // gets the default material.
    const size_t listed = size_t(
        std::count_if(names.begin(), names.end(), [](const std::string& n) { return !n.empty(); }));
    if (listed != (named.empty() && bytes.size() < kRecord ? 1 : named.size()))
        std::fprintf(stderr, "%zu names listed of %zu named records\n", listed, named.size());
    KX_FUZZ_CHECK(listed == (named.empty() && bytes.size() < kRecord ? 1 : named.size()));
    for (const std::string& material : names) {
        if (material.empty() || KVMAT_MOVETOMAT(material.c_str()) != 1)
            continue;
        char text[300];
        double thickness = 0;
        uint32_t textColour = 0, backColour = 0;
        KX_FUZZ_CHECK(KVMAT_GETMATDATA(text, &thickness, &textColour, &backColour, sizeof text) ==
                      1);
        KX_FUZZ_CHECK(Terminated(text, sizeof text));
        for (int16_t i = 0; i < 16; ++i) {
            uint16_t kind = 0, unit = 0, passes = 0;
            uint32_t process = 0, air = 0;
            double power = 0, speed = 0, frequency = 0, limit = 0;
            KX_FUZZ_CHECK(KVMAT_GETMATPROC(i, &kind, &process, &power, &speed, &frequency, &unit,
                                           &passes, &air, &limit) == 1);
        }
    }
    if (!names.empty() && !names.front().empty()) {
        double values[4];
        KVMAT_GETPARAM(names.front().c_str(), &values[0], &values[1], &values[2], &values[3]);
    }
    KVMAT_CLOSE();
    theCursor.reset();

    // Nothing stored is lost: the named records are all there, in their order.
    const std::vector<std::string> after = NamedRecords(kxtest::ReadFile(path));
    size_t found = 0;
    for (const std::string& record : after)
        if (found < named.size() && record == named[found])
            ++found;
    KX_FUZZ_CHECK(found == named.size());
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    auto record = [](const std::string& name, double speed, double power) {
        std::string r(kRecord, '\0');
        r.replace(0, name.size(), name);
        r.replace(32, 12, "Acryl 3 mm \xB5");
        std::memcpy(r.data() + 312 + 16, &speed, 8);
        std::memcpy(r.data() + 312 + 24, &power, 8);
        return r;
    };
    const std::string acryl = record("Acryl", 50, 80);
    const std::string wood = record("Holz \xE4", 20, 100);
    const std::string free(kRecord, '\0');
    return {"",
            acryl,
            acryl + free + wood,
            wood + acryl + wood,
            acryl + wood.substr(0, 500),
            std::string(kRecord, '\xFF') + acryl};
}
