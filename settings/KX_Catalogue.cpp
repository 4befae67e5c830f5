/*
 * Holds the program's catalogues: the materials of the material library, and the engraver and lens
 * types listed in the settings file. The constructor first restores a missing settings file from
 * its backup, records the program directory, then loads all three lists and makes sure a
 * "Standard" material exists. Materials are read record by record through the KVMAT_ calls between
 * an open and a close, with their processes filled through the process manager's setters. Writing
 * goes the other way: the library's current record is set and saved, and AddMaterial reloads the
 * whole list afterwards, so the list always mirrors the library.
 */
#include "settings/KX_Catalogue.h"

#include "foundation/KX_SettingsFile.h"
#include "matlib/KVMatDlgExports.h"
#include "matlib/KX_LaserType.h"
#include "matlib/ZD_LaserLimits.h"
#include "platform/Directories.h"
#include "platform/NumericLocale.h"
#include "platform/Profile.h"
#include "platform/ProfileStore.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <system_error>

using kx_settings_file::kSettingsFile;

namespace {

constexpr const char* kStandard = "Standard";
// 32 characters and the terminating NUL: the library always terminates what it copies.
constexpr std::uint16_t kNameBuffer = 33;
// 256 characters of material text plus the terminating NUL.
constexpr std::uint16_t kTextBuffer = 257;
// A damaged count must not make the reader walk billions of absent keys.
constexpr int kMaxEntries = 10000;

// A negative count reads as 0 and one above the cap as the cap: -3 gives 0, 50000 gives 10000.
int ReadCount(const char* section, const char* key) {
    int count = kx_settings_file::ReadInt(section, key, 0);
    return count < 0 ? 0 : (count > kMaxEntries ? kMaxEntries : count);
}

// Entries are keyed by their index as text, "0", "1", …, so a count of 3 reads keys "0" to "2".
std::string ReadIndexed(const char* section, int i) {
    return kx_settings_file::ReadText(section, std::to_string(i).c_str(), "");
}

// The process colours of the template file by process number, read once per load: every
// material takes them from the same template.
class ColourTable {
public:
    // The first request for a number loads its colour from the template and caches it. Later
    // requests for the same number reuse it, so each colour is loaded once per load, however many
    // materials use it.
    void Apply(ZD_Process& process, std::int32_t number) {
        auto it = m_colours.find(number);
        if (it == m_colours.end()) {
            ZD_Process source;
            source.LoadColor(number);
            it = m_colours
                     .emplace(number, KX_RGB{source.GetRed(), source.GetGreen(), source.GetBlue()})
                     .first;
        }
        process.SetProcessNumber(number);
        process.SetColor(it->second.red, it->second.green, it->second.blue);
    }

private:
    std::map<std::int32_t, KX_RGB> m_colours;
};

// Process i of the library's current record into `process`, through the manager's setters.
void ReadProcess(int16_t i, ZD_Process& process, ColourTable& colours) {
    uint16_t kind = 0, unit = 0, passes = 0;
    uint32_t number = 0, air = 0;
    double power = 0, speed = 0, frequency = 0, corrLimit = 0;
    // `i` is the library's 0-based process index.
    KVMAT_GETMATPROC(i, &kind, &number, &power, &speed, &frequency, &unit, &passes, &air,
                     &corrLimit);
    process.SetKind(std::int16_t(kind));
    // The manager's SetKind stores only the kind, so the limits follow it here.
    process.GetLimits().SetSection(KX_LaserType::GetLimitsSection(std::int16_t(kind)));
    // Sets the process number as well as the colour.
    colours.Apply(process, std::int32_t(number));
    process.SetPower(float(power));
    process.SetVelocity(float(speed));
    process.SetFrequencyUnit(std::int16_t(unit));
    process.SetFrequency(KX_TruncateTo<std::int32_t>(frequency));
    process.SetAirAssist(std::uint8_t(air));
    process.SetPasses(passes);
    // The clamp uses the limits section set from the kind above, so the section must be set before
    // this line.
    process.SetCorrLimit(
        process.GetLimits().ClampInt("CorrLimit", KX_TruncateTo<std::int32_t>(corrLimit)));
}

} // namespace

KX_Catalogue::KX_Catalogue(const std::string& programDirectory) {
    // Comes first, so that every later read and write of the settings file sees the restored file.
    RestoreSettingsFromBackup();
    RecordProgramDirectory(programDirectory);
    m_workpieces = std::make_unique<KX_WerkstueckArray>();
    m_iniMaterials = std::make_unique<KX_MaterialArray>();
    m_iniMaterials->SetSize(0, 20);
    m_materials.RemoveAll();
    Reload();
    EnsureStandardMaterial();
}

KX_Catalogue::~KX_Catalogue() {
    m_workpieces->RemoveAll();
    m_iniMaterials->DeleteAll();
}

void KX_Catalogue::RestoreSettingsFromBackup() {
    // The default -42 comes back only when Status/Running is absent, as in a missing or incomplete
    // settings file. Any file holding the key is left alone.
    if (platform::GetPrivateProfileInt("Status", "Running", -42, kSettingsFile) != -42)
        return;
    const std::string dir = platform::WindowsDirectory();
    const std::filesystem::path backup = platform::FindFileNoCase(dir, "korvex5.bak");
    const std::filesystem::path target = platform::ResolveProfilePath(kSettingsFile);
    // Copy beside the target, then link it in: the settings file appears whole or not at all,
    // and an existing one is never replaced.
    std::error_code ec;
    // The process id in the temporary's name keeps two starting processes from writing into one
    // temporary.
    const std::filesystem::path temporary =
        target.string() + ".restore." + std::to_string(::getpid());
    if (!std::filesystem::exists(backup, ec) ||
        !std::filesystem::copy_file(backup, temporary,
                                    std::filesystem::copy_options::overwrite_existing, ec))
        return;
    // Fails while a settings file exists, and errors are dropped through `ec`. The temporary is
    // removed either way; after a successful link the target still holds the content.
    std::filesystem::create_hard_link(temporary, target, ec);
    std::filesystem::remove(temporary, ec);
}

void KX_Catalogue::RecordProgramDirectory(const std::string& programDirectory) {
    platform::WritePrivateProfileString("AdvancedSetup", "ApplicationPath",
                                        platform::WithTrailingSlash(programDirectory).c_str(),
                                        kSettingsFile);
    platform::WritePrivateProfileString(nullptr, nullptr, nullptr, kSettingsFile);
}

void KX_Catalogue::EnsureStandardMaterial() {
    KVMAT_OPEN();
    // A nonzero answer means the library has a record named "Standard"; the loaded copy of it
    // becomes the default.
    if (KVMAT_MOVETOMAT(kStandard) != 0) {
        if (const ZD_Material* standard = FindMaterial(kStandard))
            m_defaultMaterial = *standard;
    } else {
        m_defaultMaterial.SetName(kStandard);
        ZD_Process process;
        for (int n = 1; n <= ZD_Material::kProcessCount; ++n) {
            process.LoadColor(n);
            // Process 1 gets kind 4 with frequency unit 1, process 2 kind 5 with unit 2, every
            // further process kind 3 with unit 3.
            process.SetKind(n == 1 ? 4 : n == 2 ? 5 : 3);
            process.SetFrequencyUnit(n <= 2 ? std::int16_t(n) : 3);
            m_defaultMaterial.AddProcess(process);
        }
        // Writes the new record into the library and reloads the list, so the list then holds it
        // too.
        AddMaterial(m_defaultMaterial, true);
    }
    KVMAT_CLOSE();
}

// The argument is not used; each call rebuilds all three lists.
void KX_Catalogue::Reload(const char*) {
    LoadMaterials();
    LoadEngraverTypes();
    LoadLensTypes();
}

void KX_Catalogue::LoadMaterials() {
    // Every process reads its limits and colour from the settings and template files: check
    // each file on disk once for the whole load, and read each limit once, not once per process.
    platform::ProfileReadBatch batch;
    ZD_LimitsCache limits;
    m_materials.RemoveAll();
    KVMAT_OPEN();
    // GETFIRSTNAME and GETNEXTNAME fill `name` and return zero once no material is left.
    char name[kNameBuffer] = "";
    ColourTable colours;
    for (int16_t more = KVMAT_GETFIRSTNAME(name, kNameBuffer); more != 0;
         more = KVMAT_GETNEXTNAME(name, kNameBuffer)) {
        char text[kTextBuffer] = "";
        double thickness = 0;
        uint32_t textColour = 0, backColour = 0;
        KVMAT_GETMATDATA(text, &thickness, &textColour, &backColour, kTextBuffer);
        // Made in its place in the list: a copy would copy its 16 processes once more.
        ZD_Material& material = m_materials.GetAt(m_materials.AddTail(ZD_Material()));
        material.GetLimits().UseCache(&limits);
        material.SetName(name);
        material.SetThickness(float(thickness));
        material.m_text = text;
        material.m_backColour = backColour;
        material.m_textColour = textColour;
        // One process object is reused for every process of every material; ReadProcess sets each
        // field it carries through the setters before it is added.
        ZD_Process process;
        process.GetLimits().UseCache(&limits);
        for (int16_t i = 0; i < ZD_Material::kProcessCount; ++i) {
            ReadProcess(i, process, colours);
            material.AddProcess(process);
        }
        // The processes were copied without the cache; the material leaves it here, so that
        // its limits read the file again once the load is over.
        material.GetLimits().UseCache(nullptr);
    }
    KVMAT_CLOSE();
}

void KX_Catalogue::WriteCurrentRecord(const ZD_Material& material) {
    KVMAT_SETMATDATA(material.GetName().c_str(), material.m_text.c_str(),
                     double(material.GetThickness()), material.m_textColour, material.m_backColour);
    // Processes are numbered from 1 in the material and from 0 in the library record.
    for (int i = 1; i <= material.GetProcessCount(); ++i) {
        const ZD_Process& p = *material.GetProcess(i);
        KVMAT_SETMATPROC(std::int16_t(i - 1), std::uint16_t(p.GetKind()),
                         std::uint32_t(p.GetProcessNumber()), p.GetPower(), p.GetVelocity(),
                         double(p.GetFrequency()), std::uint16_t(p.GetFrequencyUnit()),
                         p.GetPasses(), std::int32_t(p.GetAirAssist()), double(p.GetCorrLimit()));
    }
    KVMAT_SAVEMAT();
}

// The material is appended to the list, but LoadMaterials then empties and rebuilds the list from
// the library. The record is written only when the library opens, and it is closed in either case.
void KX_Catalogue::AddMaterial(const ZD_Material& material, bool write) {
    m_materials.AddTail(material);
    if (write) {
        if (KVMAT_OPEN() != 0) {
            KVMAT_ADDNEWMAT();
            WriteCurrentRecord(material);
        }
        KVMAT_CLOSE();
    }
    LoadMaterials();
}

bool KX_Catalogue::StoreMaterial(const ZD_Material& material) {
    bool stored = false;
    // Without its own record the library's current record would be overwritten.
    if (KVMAT_OPEN() != 0 && KVMAT_MOVETOMAT(material.GetName().c_str()) != 0) {
        WriteCurrentRecord(material);
        stored = true;
    }
    KVMAT_CLOSE();
    return stored;
}

// Linear search for the first exact name match. The pointer points into the list, which every load
// empties and refills.
const ZD_Material* KX_Catalogue::FindMaterial(const ZD_String& name) const {
    KX_MaterialList::Position pos;
    for (m_materials.GetHeadPosition(pos); m_materials.IsValid(pos); m_materials.GetNext(pos))
        if (m_materials.GetAt(pos).GetName().str() == name.str())
            return &m_materials.GetAt(pos);
    return nullptr;
}

// Falls back to the built default when no "Standard" is listed and the list holds at most one
// material. Otherwise the first material in the list is used.
const ZD_Material& KX_Catalogue::GetDefaultMaterial() const {
    if (const ZD_Material* standard = FindMaterial(kStandard))
        return *standard;
    if (m_materials.GetCount() <= 1)
        return m_defaultMaterial;
    return m_materials.GetAtIndex(1);
}

// Only the first material's processes are compared. White returns one past the last process, 17
// for 16 processes, and leaves `colour` unchanged.
int KX_Catalogue::FindProcessByColor(KX_RGB& colour) const {
    if (m_materials.GetCount() == 0)
        return -1;
    const ZD_Material& first = m_materials.GetAtIndex(1);
    if (colour.red == 255 && colour.green == 255 && colour.blue == 255)
        return first.GetProcessCount() + 1;
    int best = -1;
    double bestDistance = 0;
    for (int i = 1; i <= first.GetProcessCount(); ++i) {
        const ZD_Process& p = *first.GetProcess(i);
        double dr = double(colour.red) - p.GetRed();
        double dg = double(colour.green) - p.GetGreen();
        double db = double(colour.blue) - p.GetBlue();
        // Straight-line distance in RGB: (250,0,0) against a process at (255,0,0) gives 5.
        double distance = std::sqrt(dr * dr + dg * dg + db * db);
        // The strict comparison keeps the lower-numbered process on a tie.
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best < 0)
        return -1;
    const ZD_Process& p = *first.GetProcess(best);
    // The caller's colour is replaced by the matched process's exact colour.
    colour = {p.GetRed(), p.GetGreen(), p.GetBlue()};
    return best;
}

void KX_Catalogue::LoadEngraverTypes() {
    m_engraverTypes.RemoveAll();
    const int count = ReadCount("EngraverTypes", "EngraverCount");
    for (int i = 0; i < count; ++i) {
        KX_EngraverType type;
        // Each entry holds the type's fields separated by '/'. Types are numbered from 1, matching
        // the positions GetEngraverTypeOrEmpty takes.
        type.Parse(ReadIndexed("EngraverTypes", i), '/');
        type.SetNumber(i + 1);
        m_engraverTypes.AddTail(type);
    }
}

void KX_Catalogue::LoadLensTypes() {
    m_lenses.RemoveAll();
    const int count = ReadCount("LENSTYPES", "LensCount");
    KX_LensType lens;
    for (int i = 0; i < count; ++i) {
        lens.SetFocalLength(platform::ParseDecimal(ReadIndexed("LENSTYPES", i).c_str()));
        // Lenses are numbered from 0, unlike engraver types, and GetLens searches by this number.
        lens.SetNumber(i);
        m_lenses.AddTail(lens);
    }
}

KX_EngraverType KX_Catalogue::GetEngraverType(int position) const {
    return GetEngraverTypeOrEmpty(position);
}

KX_EngraverType KX_Catalogue::GetEngraverTypeOrEmpty(int position) const {
    // Position 0, a negative one or one past the count gives a default-constructed type.
    if (position < 1 || position > m_engraverTypes.GetCount())
        return KX_EngraverType();
    return m_engraverTypes.GetAtIndex(position);
}

KX_LensType KX_Catalogue::GetLens(std::int32_t number) const {
    KX_LensList::Position pos;
    for (m_lenses.GetHeadPosition(pos); m_lenses.IsValid(pos); m_lenses.GetNext(pos))
        if (m_lenses.GetAt(pos).GetNumber() == number)
            return m_lenses.GetAt(pos);
    // A number no loaded lens carries gives a default-constructed lens.
    return KX_LensType();
}
