// Update descriptions of any content, read and checked as the firmware update command does
// before anything goes to the engraver. Whatever the description says, no file on disk changes;
// every name it lists either is refused with its error or resolves to a path inside the
// description's folder (no "..", no absolute name, no way out), found part by part without
// letter case; the list is the [Firmware] section's File[i] values upper-cased; the start address
// is programmed only from "0x" and five or more hex digits, with the value those digits give.
// The update's preparation either refuses the description or holds one checked file per name.
#include "FuzzTarget.h"
#include "SettingsEnv.h"
#include "TempDir.h"

#include "foundation/KX_Exception.h"
#include "laser/KX_FirmwareUpdate.h"
#include "laser/KX_Trans.h"
#include "laser/KX_UpdateDescription.h"
#include "platform/IniDocument.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The update's folder "update/" with firmware and parameter files, and beside it a file that
// no name may reach.
struct Scene {
    kxtest::SettingsEnv env;
    kxtest::TempDir dir;
    std::string folder;
    std::unique_ptr<KX_Catalogue> catalogue;
    std::unique_ptr<KX_Settings> settings;
    std::unique_ptr<KX_Trans> trans;

    Scene() {
        const fs::path update = dir.file("update");
        fs::create_directories(update / "Sub");
        folder = update.string() + "/";
        const std::string hex = ":020000040001F9\r\n:03123400010203B1\r\n:00000001FF\r\n";
        kxtest::WriteFile(update / "dspx.hex", hex);
        kxtest::WriteFile(update / "Preload.hex", hex);
        kxtest::WriteFile(update / "Sub/Param.frm", "PS12,300\r\nFR\r\n");
        kxtest::WriteFile(update / "broken.hex", ":03123400010203B2\r\n");
        kxtest::WriteFile(update / "dup.hex", hex);
        kxtest::WriteFile(update / "DUP.HEX", hex);
        kxtest::WriteFile(dir.file("outside.hex"), hex);
        catalogue = std::make_unique<KX_Catalogue>(env.ProgramDir());
        settings = std::make_unique<KX_Settings>(*catalogue, env.ProgramDir());
        trans = std::make_unique<KX_Trans>(*settings, nullptr, nullptr);
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[entry.path().string()] = kxtest::ReadFile(entry.path());
    return files;
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> Parts(const std::string& name) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : name + "/") {
        if (c != '/' && c != '\\') {
            part += c;
            continue;
        }
        if (!part.empty() && part != ".")
            parts.push_back(part);
        part.clear();
    }
    return parts;
}

// Whether the name may be refused: absolute, leaving the folder, or matching two files that
// differ only in case on its way.
bool MayBeRefused(const std::string& folder, const std::string& name) {
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return true;
    if (name.size() >= 2 && name[1] == ':')
        return true;
    std::string part;
    for (char c : name + "/") {
        if (c != '/' && c != '\\') {
            part += c;
        } else if (part == "..") {
            return true;
        } else {
            part.clear();
        }
    }
    fs::path at = folder;
    for (const std::string& p : Parts(name)) {
        int matches = 0;
        std::error_code error;
        fs::path found;
        for (const auto& entry : fs::directory_iterator(at, error))
            if (Upper(entry.path().filename().string()) == Upper(p)) {
                ++matches;
                found = entry.path();
            }
        if (matches > 1)
            return true;
        if (matches == 0)
            return false;
        at = found;
    }
    return false;
}

// A resolved path: the folder, then the name's parts, each the one file matching it without
// letter case or as written when none matches; never outside the folder.
void CheckInside(const std::string& folder, const std::string& name, const std::string& path) {
    KX_FUZZ_CHECK(path.compare(0, folder.size(), folder) == 0);
    const std::string rest = path.substr(folder.size());
    const std::vector<std::string> parts = Parts(name);
    std::vector<std::string> found;
    size_t start = 0;
    while (start < rest.size()) {
        size_t slash = rest.find('/', start);
        if (slash == std::string::npos)
            slash = rest.size();
        found.push_back(rest.substr(start, slash - start));
        start = slash + 1;
    }
    KX_FUZZ_CHECK(found.size() == parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        KX_FUZZ_CHECK(found[i] != ".." && found[i] != "." && !found[i].empty());
        KX_FUZZ_CHECK(Upper(found[i]) == Upper(parts[i]));
    }
    std::error_code error;
    const fs::path real = fs::weakly_canonical(path, error);
    const std::string base = fs::canonical(folder).string();
    KX_FUZZ_CHECK(error || real.string().compare(0, base.size(), base) == 0);
}

void CheckStartAddress(const std::string& text) {
    size_t digits = 0;
    while (2 + digits < text.size() && std::isxdigit(static_cast<unsigned char>(text[2 + digits])))
        ++digits;
    const bool form = text.size() >= 2 && text[0] == '0' && text[1] == 'x' && digits >= 5;
    size_t significant = 0;
    for (size_t i = 0; i < digits; ++i)
        if (significant > 0 || text[2 + i] != '0')
            ++significant;
    const bool fits = significant <= 8;
    uint32_t address = 1;
    try {
        const bool program = KX_UpdateDescription::ParseStartAddress(text, address);
        KX_FUZZ_CHECK(program == form && (fits || !form));
        KX_FUZZ_CHECK(program ? address == std::stoul(text.substr(2, digits), nullptr, 16)
                              : address == 0);
    } catch (const KX_Exception& e) {
        KX_FUZZ_CHECK(e.GetCode() == kx_code::kBadAddress);
        KX_FUZZ_CHECK(form && !fits);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scene& scene = TheScene();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = scene.folder + "Update2.kvu";
    kxtest::WriteFile(path, text);
    const auto before = Snapshot(scene.dir.path());

    const KX_UpdateDescription description = KX_UpdateDescription::Load(path);
    KX_FUZZ_CHECK(description.GetFolder() == scene.folder);
    const platform::IniDocument ini = platform::IniDocument::Parse(text);
    for (int i = 0; i < description.GetCount(); ++i) {
        const std::string& name = description.GetNames()[size_t(i)];
        const std::string* value = ini.Value("Firmware", "File[" + std::to_string(i) + "]");
        const std::string listed = value ? Upper(value->substr(0, value->find('\0'))) : "";
        KX_FUZZ_CHECK(name == listed.substr(0, KX_UpdateDescription::kMaxText));
        try {
            const KX_UpdateDescription::Entry entry = description.GetEntry(i);
            KX_FUZZ_CHECK(entry.name == name);
            CheckInside(scene.folder, name, entry.path);
        } catch (const KX_Exception& e) {
            KX_FUZZ_CHECK(e.GetCode() == kx_code::kRefusedName);
            KX_FUZZ_CHECK(MayBeRefused(scene.folder, name));
        }
        const std::string title = KX_UpdateDescription::Title(name);
        KX_FUZZ_CHECK(title.find_first_of("/\\.") == std::string::npos);
        KX_UpdateDescription::Classify(name);
        KX_Trans::DownloadTarget(name, i + 1);
    }
    CheckStartAddress(description.GetStartAddress());

    for (bool type4 : {false, true}) {
        KX_FirmwareUpdate update(*scene.trans, type4);
        try {
            update.Prepare(path);
            KX_FUZZ_CHECK(int(update.GetFiles().size()) == description.GetCount());
        } catch (const KX_Exception& e) {
            KX_FUZZ_CHECK(!e.GetKey().empty());
        }
    }
    KX_FUZZ_CHECK(Snapshot(scene.dir.path()) == before);
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    return {
        "[Firmware]\r\nFilecount=3\r\nFile[0]=DSPX.HEX\r\nFile[1]=SUB\\PARAM.FRM\r\n"
        "File[2]=PRELOAD.HEX\r\nStartAddress=0x10000\r\n",
        "[Firmware]\nFilecount=2\nFile[0]=dspx.hex\nFile[1]=./Sub/param.frm\n",
        "[Firmware]\nFilecount=3\nFile[0]=DSPX.HEX\nFile[2]=BROKEN.HEX\nStartAddress="
        "0x0000010000\n",
        "[Firmware]\nFilecount=4\nFile[0]=..\\OUTSIDE.HEX\nFile[1]=/etc/passwd\n"
        "File[2]=C:\\FW\\X.HEX\nFile[3]=DUP.HEX\nStartAddress=0x100000000\n",
        "[Firmware]\nFilecount=1\nFile[0]=SUB/../../OUTSIDE.HEX\nStartAddress=10000\n",
        "[Firmware]\nFilecount=0\n",
        "; no section\nFilecount=2\n",
    };
}
