// Another program that adds a material to the material database, as a program beside the
// manager would: it loads the material library from the program directory and calls its exports.
// The new material takes the processes of "Standard" with its own engraving and cutting values.
//
//   workday_add_material <program directory> <name> <engrave speed> <engrave power>
//                        <cut speed> <cut power>
#include "matlib/KVMatDlgExports.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

enum ExitCode {
    kAdded = 0,
    kUsage = 2,
    kNoLibrary = 3,
    kNoExport = 4,
    kCannotOpen = 5,
    kCannotSave = 6,
};

// The program name and six arguments make seven.
constexpr int kArguments = 7;
constexpr int16_t kEngrave = 0;
constexpr int16_t kCut = 1;
constexpr int16_t kProcesses = 16;
constexpr uint16_t kNameMax = 33;

struct Process {
    uint16_t kind = 0;
    uint32_t number = 0;
    double power = 0;
    double speed = 0;
    double frequency = 0;
    uint16_t unit = 0;
    uint16_t passes = 0;
    uint32_t air = 0;
    double corrLimit = 0;
};

// Looks up one export and casts it to the pointer type of `function`. On a miss it names the
// export on stderr and returns false, so the chain of calls below stops at the first missing
// export.
template <class F> bool Find(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(library, name));
    if (function == nullptr)
        std::fprintf(stderr, "workday_add_material: the library has no %s\n", name);
    return function != nullptr;
}

// Accepts the number only when strtod read at least one character and the whole text. "2.5"
// passes; "2a5" stops at 'a' and fails; "" leaves end at text and fails.
bool ReadNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    double values[4] = {};
    // The count is checked first, so argv[3] to argv[6] are read only when all seven arguments are
    // there.
    if (argc != kArguments || !ReadNumber(argv[3], values[0]) || !ReadNumber(argv[4], values[1]) ||
        !ReadNumber(argv[5], values[2]) || !ReadNumber(argv[6], values[3])) {
        std::fprintf(stderr, "usage: workday_add_material <program directory> <name> "
                             "<engrave speed> <engrave power> <cut speed> <cut power>\n");
        return kUsage;
    }
    const std::string path = std::string(argv[1]) + "/libkvmatdlg.so";
    // RTLD_NOW binds every symbol at load time, so a library that cannot be bound fails here with
    // dlerror's text.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "workday_add_material: %s\n", dlerror());
        return kNoLibrary;
    }
    decltype(&KVMAT_OPEN) open = nullptr;
    decltype(&KVMAT_CLOSE) close = nullptr;
    decltype(&KVMAT_GETFIRSTNAME) firstName = nullptr;
    decltype(&KVMAT_MOVETOMAT) moveTo = nullptr;
    decltype(&KVMAT_GETMATPROC) getProcess = nullptr;
    decltype(&KVMAT_ADDNEWMAT) addNew = nullptr;
    decltype(&KVMAT_SETMATDATA) setData = nullptr;
    decltype(&KVMAT_SETMATPROC) setProcess = nullptr;
    decltype(&KVMAT_SAVEMAT) save = nullptr;
    if (!Find(library, "KVMAT_OPEN", open) || !Find(library, "KVMAT_CLOSE", close) ||
        !Find(library, "KVMAT_GETFIRSTNAME", firstName) ||
        !Find(library, "KVMAT_MOVETOMAT", moveTo) ||
        !Find(library, "KVMAT_GETMATPROC", getProcess) ||
        !Find(library, "KVMAT_ADDNEWMAT", addNew) || !Find(library, "KVMAT_SETMATDATA", setData) ||
        !Find(library, "KVMAT_SETMATPROC", setProcess) || !Find(library, "KVMAT_SAVEMAT", save))
        return kNoExport;

    // close runs even when open reports 0.
    if (open() == 0) {
        std::fprintf(stderr, "workday_add_material: the material file cannot be opened\n");
        close();
        return kCannotOpen;
    }
    // Reading the first name gives an empty file its "Standard", whose processes are the pattern.
    char name[kNameMax] = "";
    firstName(name, kNameMax);
    // Each Process starts zeroed by its member initializers. When moveTo("Standard") returns 0,
    // nothing is read and the new material keeps zeroed processes apart from the four values
    // below.
    Process processes[kProcesses];
    if (moveTo("Standard") != 0)
        for (int16_t i = 0; i < kProcesses; ++i) {
            Process& p = processes[i];
            getProcess(i, &p.kind, &p.number, &p.power, &p.speed, &p.frequency, &p.unit, &p.passes,
                       &p.air, &p.corrLimit);
        }
    // values holds the arguments in order: engrave speed, engrave power, cut speed, cut power.
    // They go into process 0 (kEngrave) and process 1 (kCut).
    processes[kEngrave].speed = values[0];
    processes[kEngrave].power = values[1];
    processes[kCut].speed = values[2];
    processes[kCut].power = values[3];

    // setData and setProcess follow addNew; they write the name from argv[2] and all 16 processes.
    addNew();
    setData(argv[2], "", 0, 0, 0xffffff);
    for (int16_t i = 0; i < kProcesses; ++i) {
        const Process& p = processes[i];
        setProcess(i, p.kind, p.number, p.power, p.speed, p.frequency, p.unit, p.passes,
                   int32_t(p.air), p.corrLimit);
    }
    // The save result is kept before close, so the library is closed whether or not the write
    // succeeded.
    const bool saved = save() != 0;
    close();
    if (!saved) {
        std::fprintf(stderr, "workday_add_material: the material was not written\n");
        return kCannotSave;
    }
    return kAdded;
}
