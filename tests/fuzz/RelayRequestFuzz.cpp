// The bridge's request handling on any requests and any driver ini file: the frames a driver
// sends, served by the relay with the material library over a file of three materials. The
// first two bytes (big-endian) give the length of the driver's ini file, which follows; the
// rest is the byte stream from the driver. Dialog requests are left out: they open a window.
// Every request ends with a Done result of the relay and sends no Select; the names and
// parameters a request writes read back as the library gives them; every other value of the
// driver's ini file and every other file stay as they were.
#include "FuzzTarget.h"
#include "RelayEnv.h"

#include "matrelay/MR_MaterialLibrary.h"
#include "matrelay/MR_Relay.h"
#include "matrelay/MR_ValueFormat.h"
#include "matrelay/MR_Wire.h"
#include "platform/IniDocument.h"
#include "platform/Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <variant>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<kxtest::RelayMaterial> kMaterials = {
    {"Acryl", 1.5, 20, 3, 80}, {"Holz \xE4", 10, 55.5, 0.25, 100}, {"Glas", 0, 0.004, 12, 7}};
// The keys of [ThunkStuff] that the relay writes.
const char* const kWritten[] = {"MaterialName", "MaterialCount", "GraveSpeed",
                                "CutSpeed",     "GravePower",    "CutPower"};
constexpr size_t kLengthBytes = 2;
// ReqMaterial is read into a buffer of this many bytes.
constexpr size_t kRequestedNameBuffer = 255;

struct World {
    kxtest::RelayEnv env;
    std::unique_ptr<MR_MaterialLibrary> library;
    std::string driverIni;

    World() {
        env.WriteMaterials(kMaterials);
        library = std::make_unique<MR_MaterialLibrary>(KORVEX_BIN_DIR);
        KX_FUZZ_CHECK(library->IsLoaded());
        driverIni = (env.WindowsDir() / MR_Relay::kDriverIni).string();
    }
};

World& TheWorld() {
    static World world;
    return world;
}

std::map<std::string, std::string> Files(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[e.path().string()] = kxtest::ReadFile(e.path());
    return files;
}

std::string Driver(const char* key) {
    char value[4096] = {};
    platform::GetPrivateProfileString(MR_Relay::kSection, key, "", value, sizeof value,
                                      MR_Relay::kDriverIni);
    return value;
}

bool Written(const std::string& key) {
    return std::any_of(std::begin(kWritten), std::end(kWritten), [&](const char* k) {
        return platform::IniDocument::Trim(key).size() == std::strlen(k) &&
               strncasecmp(k, platform::IniDocument::Trim(key).data(), std::strlen(k)) == 0;
    });
}

// Every value of `before` that the relay does not write is in `after` as it was.
void CheckOthersKept(const platform::IniDocument& before, const platform::IniDocument& after) {
    for (const std::string& section : before.SectionNames()) {
        const bool driver = strcasecmp(section.c_str(), MR_Relay::kSection) == 0;
        for (const std::string& key : before.KeyNames(section)) {
            if (driver && Written(key))
                continue;
            const std::string* was = before.RawValue(section, key);
            const std::string* is = after.RawValue(section, key);
            if (std::getenv("KX_FUZZ_VERBOSE"))
                std::fprintf(stderr, "[%s] %s: '%s' -> '%s'\n", section.c_str(), key.c_str(),
                             was->c_str(), is ? is->c_str() : "(none)");
            KX_FUZZ_CHECK(is != nullptr && *is == *was);
        }
    }
}

// The parameters of 0x507 as the driver reads them: the requested material's, zeros for an
// unknown one.
void CheckParameters(const std::string& requested) {
    kxtest::RelayMaterial m;
    for (const kxtest::RelayMaterial& known : kMaterials)
        if (known.name == requested)
            m = known;
    KX_FUZZ_CHECK(Driver("GraveSpeed") == MR_FormatValue(m.engraveSpeed));
    KX_FUZZ_CHECK(Driver("GravePower") == MR_FormatValue(m.engravePower));
    KX_FUZZ_CHECK(Driver("CutSpeed") == MR_FormatValue(m.cutSpeed));
    KX_FUZZ_CHECK(Driver("CutPower") == MR_FormatValue(m.cutPower));
}

bool IsName(const std::string& text) {
    return std::any_of(kMaterials.begin(), kMaterials.end(),
                       [&](const kxtest::RelayMaterial& m) { return m.name == text; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kLengthBytes)
        return 0;
    World& w = TheWorld();
    const size_t iniLength = std::min<size_t>(size_t(data[0]) << 8 | data[1], size - kLengthBytes);
    const std::string ini(reinterpret_cast<const char*>(data + kLengthBytes), iniLength);
    const std::string stream(reinterpret_cast<const char*>(data + kLengthBytes + iniLength),
                             size - kLengthBytes - iniLength);
    // The profile functions cache files by their stamp: a missing file drops the cached one.
    fs::remove(w.driverIni);
    Driver("MaterialName");
    kxtest::WriteFile(w.driverIni, ini);
    const std::map<std::string, std::string> before = Files(w.env.WindowsDir().parent_path());

    MR_Relay relay(*w.library);
    mr_wire::FrameReader reader;
    reader.Append(stream.data(), stream.size());
    mr_wire::Frame frame;
    while (reader.Next(frame) == mr_wire::FrameReader::Status::Ready) {
        const auto* request = std::get_if<mr_wire::Request>(&frame);
        if (!request || request->message == mr_wire::kMsgMaterialDialog ||
            request->message == mr_wire::kMsgSizeDialog)
            continue;
        const std::string nameBefore = Driver("MaterialName");
        char requested[kRequestedNameBuffer] = {};
        platform::GetPrivateProfileString(MR_Relay::kSection, "ReqMaterial", "", requested,
                                          sizeof requested, MR_Relay::kDriverIni);
        int selects = 0;
        const int64_t result = relay.Serve(*request, [&](const mr_wire::Select&) { ++selects; });
        KX_FUZZ_CHECK(result == MR_Relay::kDone || result == MR_Relay::kWriteFailed);
        KX_FUZZ_CHECK(selects == 0);
        if (result != MR_Relay::kDone)
            continue;
        switch (request->message) {
        case mr_wire::kMsgFirstNameAndCount:
            KX_FUZZ_CHECK(Driver("MaterialName") == kMaterials.front().name);
            KX_FUZZ_CHECK(Driver("MaterialCount") == std::to_string(kMaterials.size() - 1));
            break;
        case mr_wire::kMsgNameByIndex:
            KX_FUZZ_CHECK(Driver("MaterialName") == nameBefore || IsName(Driver("MaterialName")));
            break;
        case mr_wire::kMsgLaserParameters:
            CheckParameters(requested);
            break;
        default:
            break;
        }
    }

    std::map<std::string, std::string> after = Files(w.env.WindowsDir().parent_path());
    const std::string iniAfter = after[w.driverIni];
    CheckOthersKept(platform::IniDocument::Parse(ini), platform::IniDocument::Parse(iniAfter));
    // Nothing but the driver's ini file changed.
    after[w.driverIni] = before.at(w.driverIni);
    KX_FUZZ_CHECK(after == before);
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    using namespace mr_wire;
    auto input = [](const std::string& ini, const std::string& frames) {
        return std::string{char(ini.size() >> 8), char(ini.size())} + ini + frames;
    };
    const std::string first = Encode(Request{kMsgFirstNameAndCount, 0, 0});
    const std::string open = Encode(Request{kMsgOpenDatabase, 0, 0});
    const std::string close = Encode(Request{kMsgCloseDatabase, 0, 0});
    return {
        input("[ThunkStuff]\r\nPrnWindow=0\r\n", open + first + close),
        input("[ThunkStuff]\r\nMaterialCount=2\r\n[Other]\r\nKeep=1\r\n",
              first + Encode(Request{kMsgNameByIndex, 1, 0}) +
                  Encode(Request{kMsgNameByIndex, 7, 0})),
        input("[ThunkStuff]\r\nReqMaterial=Holz \xE4\r\nGraveSpeed=x\r\n",
              Encode(Request{kMsgLaserParameters, 0, 0})),
        input("[thunkstuff]\nReqMaterial=Unknown\n;comment\nMaterialName = \"Acryl\"\n",
              Encode(Request{kMsgLaserParameters, 0, 0}) + first +
                  Encode(Request{kMsgActivate, 0, 0})),
        input("", first + Encode(Request{kMsgLaserParameters, 0, 0})),
    };
}
