// The built library driven as the bridge program drives it: loaded by path with dlopen, its
// exports found by name, unloaded with dlclose. Each run happens in a child process, so that the
// library loads with the test's settings and its unloading (which compacts the file) is real.
#include "MatlibEnv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kxtest::MatlibEnv;
using kxtest::ReadFile;
using kxtest::WriteFile;

// Path of the built library, which the tests load by file name instead of linking against it.
const std::string kLibrary = std::string(KORVEX_BIN_DIR) + "/libkvmatdlg.so";
constexpr int kRec = 1080;

using OpenFn = int16_t (*)();
using NameFn = int16_t (*)(char*, uint16_t);
using MoveFn = int16_t (*)(const char*);
using SetDataFn = int16_t (*)(const char*, const char*, double, uint32_t, uint32_t);
using SetProcFn = int16_t (*)(int16_t, uint16_t, uint32_t, double, double, double, uint16_t,
                              uint16_t, int32_t, double);
using ParamFn = int16_t (*)(const char*, double*, double*, double*, double*);

// Runs `body` in a child process and returns what it wrote to its report.
std::string InChild(const std::function<void(std::string&)>& body) {
    // The child's report comes back through a pipe. The parent closes its own write end, so read
    // sees end of file once the child has exited.
    int out[2];
    if (pipe(out) != 0)
        return "pipe failed";
    pid_t child = fork();
    // The child runs the body, writes the whole report in one call and leaves with _exit, so the
    // copied process runs no exit handlers or static destructors.
    if (child == 0) {
        close(out[0]);
        std::string report;
        body(report);
        (void)!write(out[1], report.data(), report.size());
        _exit(0);
    }
    close(out[1]);
    std::string report;
    char buffer[512];
    // Reads until end of file, which comes only after the child's write end is closed by its exit.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child that was killed or exited non-zero appends a marker, so a crash inside the library
    // shows up as a mismatched report.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += "[child failed]";
    return report;
}

// Looks up an export by name and casts it to the given function type. The types above must match
// the library's signatures.
template <class F> F Find(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

// A zero-filled record holding only a name. With an empty name it is the free record that
// unloading removes.
std::string Record(const std::string& name) {
    std::string r(kRec, '\0');
    r.replace(0, name.size(), name);
    return r;
}

// Reads a double at a byte offset, in host byte order.
double DoubleAt(const std::string& bytes, size_t at) {
    double d;
    std::memcpy(&d, bytes.data() + at, 8);
    return d;
}

TEST(KVMatDlgLibrary, ExportsOnlyItsCFunctions) {
    // Lists the dynamic symbols the library defines. Each line holds address, type and name, and
    // lines that do not parse into three fields are skipped.
    FILE* nm = popen(("nm -D --defined-only " + kLibrary).c_str(), "r");
    ASSERT_NE(nm, nullptr);
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, nm)) {
        char address[64], type[8], name[400];
        if (sscanf(line, "%63s %7s %399s", address, type, name) == 3)
            names.insert(name);
    }
    ASSERT_EQ(pclose(nm), 0);
    // Drops the marks the linker adds to shared objects, so the set holds only the library's own
    // exports.
    for (const char* linkerMark : {"__bss_start", "_edata", "_end"})
        names.erase(linkerMark);
    std::set<std::string> expected = {"DLLINITIALISE",      "KVMAT_ADDNEWMAT",  "KVMAT_CLOSE",
                                      "KVMAT_GETFIRSTNAME", "KVMAT_GETMATDATA", "KVMAT_GETMATPROC",
                                      "KVMAT_GETNEXTNAME",  "KVMAT_GETPARAM",   "KVMAT_MOVETOMAT",
                                      "KVMAT_OPEN",         "KVMAT_SAVEMAT",    "KVMAT_SETMATDATA",
                                      "KVMAT_SETMATPROC",   "KVMATDIALOG",      "KVSIZEDIALOG"};
    // The exact comparison fails on any extra export, such as a visible C++ symbol, as well as on
    // a missing one.
    EXPECT_EQ(names, expected);
}

TEST(KVMatDlgLibrary, LoadOpensUnloadCompactsAndTheBridgeCallsWork) {
    MatlibEnv env("Lasertype_Prim=CO2\r\n");
    WriteFile(env.ProgramFile("KXMaterial.dat"), Record("Acryl") + Record("") + Record("Glas"));
    std::string report = InChild([&](std::string& r) {
        void* lib = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            r = dlerror();
            return;
        }
        auto first = Find<NameFn>(lib, "KVMAT_GETFIRSTNAME");
        auto next = Find<NameFn>(lib, "KVMAT_GETNEXTNAME");
        char name[40];
        // The library opened the file on loading: no KVMAT_OPEN before listing.
        for (int16_t ok = first(name, sizeof name); ok; ok = next(name, sizeof name))
            r += std::string(name) + "|";
        auto add = Find<OpenFn>(lib, "KVMAT_ADDNEWMAT");
        auto setData = Find<SetDataFn>(lib, "KVMAT_SETMATDATA");
        auto setProc = Find<SetProcFn>(lib, "KVMAT_SETMATPROC");
        auto save = Find<OpenFn>(lib, "KVMAT_SAVEMAT");
        r += std::to_string(add());
        r += std::to_string(setData("Wood", "two~rnlines", 3.0, 0x10, 0x20));
        // Process i gets kind 1, number i + 1, power 40 + i, speed 7 + i, frequency 500, unit 1
        // and two passes.
        for (int16_t i = 0; i < 16; ++i)
            setProc(i, 1, i + 1, 40 + i, 7 + i, 500, 1, 2, 0, 0);
        r += std::to_string(save());
        auto param = Find<ParamFn>(lib, "KVMAT_GETPARAM");
        double es = 0, ep = 0, cs = 0, cp = 0;
        r += std::to_string(param("Wood", &es, &ep, &cs, &cp));
        r += " " + std::to_string(int(es)) + "," + std::to_string(int(ep)) + "," +
             std::to_string(int(cs)) + "," + std::to_string(int(cp));
        // KVMAT_GETPARAM left the file closed; the library compacts an open file on unloading.
        r += " " + std::to_string(Find<OpenFn>(lib, "KVMAT_OPEN")());
        r += dlclose(lib) == 0 ? " unloaded" : " not unloaded";
    });
    // The report starts with three names, the middle one empty. Then come 1 from each of
    // ADDNEWMAT, SETMATDATA, SAVEMAT and GETPARAM, then engrave speed 7 and power 40 from process
    // 0, cut speed 8 and power 41 from process 1, and OPEN's 1.
    EXPECT_EQ(report, "Acryl||Glas|1111 7,40,8,41 1 unloaded");

    // The free record went when the library unloaded; Wood follows the used records.
    std::string bytes = ReadFile(env.ProgramFile("KXMaterial.dat"));
    ASSERT_EQ(bytes.size(), size_t(3 * kRec));
    EXPECT_STREQ(bytes.c_str(), "Acryl");
    EXPECT_STREQ(bytes.c_str() + kRec, "Glas");
    const char* wood = bytes.c_str() + 2 * kRec;
    EXPECT_STREQ(wood, "Wood");
    EXPECT_STREQ(wood + 33, "two~rnlines");
    // Thickness sits at offset 296 of the record, and the text and background colours at 304 and
    // 308.
    EXPECT_DOUBLE_EQ(DoubleAt(bytes, 2 * kRec + 296), 3.0);
    EXPECT_EQ(uint8_t(wood[304]), 0x10);
    EXPECT_EQ(uint8_t(wood[308]), 0x20);
    // Process 1 begins 48 bytes after process 0, which begins at offset 312 of the record.
    size_t p1 = 2 * kRec + 312 + 48;
    EXPECT_EQ(uint8_t(bytes[p1]), 1);     // kind
    EXPECT_EQ(uint8_t(bytes[p1 + 4]), 2); // process number
    EXPECT_DOUBLE_EQ(DoubleAt(bytes, p1 + 8), 41);
    EXPECT_DOUBLE_EQ(DoubleAt(bytes, p1 + 16), 8);
    EXPECT_DOUBLE_EQ(DoubleAt(bytes, p1 + 24), 500);
    EXPECT_EQ(uint8_t(bytes[p1 + 32]), 1); // unit
    EXPECT_EQ(uint8_t(bytes[p1 + 34]), 2); // passes
}

TEST(KVMatDlgLibrary, FirstUseOnAFreshSettingsFileCreatesTheStandardMaterial) {
    MatlibEnv env("Lasertype_Prim=YAG\r\n");
    std::string report = InChild([&](std::string& r) {
        void* lib = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            r = dlerror();
            return;
        }
        char name[40] = "";
        r += std::to_string(Find<OpenFn>(lib, "KVMAT_OPEN")());
        r += std::to_string(Find<NameFn>(lib, "KVMAT_GETFIRSTNAME")(name, sizeof name));
        r += name;
        r += std::to_string(Find<NameFn>(lib, "KVMAT_GETNEXTNAME")(name, sizeof name));
        r += std::to_string(Find<OpenFn>(lib, "KVMAT_CLOSE")());
        dlclose(lib);
    });
    // OPEN and GETFIRSTNAME succeed and the only name is Standard. GETNEXTNAME finds no second
    // record, and CLOSE succeeds.
    EXPECT_EQ(report, "11Standard01");
    std::string bytes = ReadFile(env.ProgramFile("KXMaterial_YAG.dat"));
    ASSERT_EQ(bytes.size(), size_t(kRec));
    EXPECT_STREQ(bytes.c_str(), "Standard");
    EXPECT_DOUBLE_EQ(DoubleAt(bytes, 296), 2.0);
    // Under YAG, the Standard record's first two processes get kinds 4 and 5 instead of the CO2
    // kinds 1 and 2.
    EXPECT_EQ(uint8_t(bytes[312]), 4);                       // YAG engrave
    EXPECT_EQ(uint8_t(bytes[312 + 48]), 5);                  // YAG cut
    EXPECT_DOUBLE_EQ(DoubleAt(bytes, 312 + 24), 100);        // PPI minimum written and used
    EXPECT_DOUBLE_EQ(DoubleAt(bytes, 312 + 48 + 24), 10000); // YAG frequency minimum
    // Passes are a 16-bit little-endian value put together from two bytes.
    EXPECT_EQ(uint16_t(uint8_t(bytes[312 + 34]) | uint8_t(bytes[312 + 35]) << 8), 0); // passes
    // First use also writes default limits into the settings, both in the shared section and in
    // the YAG one.
    EXPECT_EQ(env.Setting("LaserLimits_YAG", "FrequencyMax"), "100000");
    EXPECT_EQ(env.Setting("LaserLimits", "PowerGravMax"), "100");
}

} // namespace
