/*
 * Builds raw material records byte by byte and reads names and fields back out of record bytes. It
 * also supplies settings, template and text files for the dialog tests. MaterialRecord and the
 * readers share one layout: name at 0, comment at 33, thickness at 296, colours at 304 and 308,
 * and sixteen process blocks placed by ProcessField. Tests can therefore write a file themselves
 * and check what the library saved. Every value is copied in host byte order.
 */
#include "MatDlgEnv.h"

#include <cstring>
#include <filesystem>
#include <sstream>

namespace kxtest {

namespace {

template <class T> void Put(std::string& r, size_t at, T value) {
    std::memcpy(r.data() + at, &value, sizeof value);
}

} // namespace

std::string MaterialRecord(const std::string& name, double thickness,
                           const std::vector<TestProcess>& processes, const std::string& comment) {
    std::string r(kRecordSize, '\0');
    r.replace(0, name.size(), name);
    r.replace(33, comment.size(), comment);
    Put(r, 296, thickness);
    Put<uint32_t>(r, 304, 0);
    Put<uint32_t>(r, 308, 0xFFFFFF);
    // Processes beyond the given list take the TestProcess defaults. Each block's number is always
    // its index + 1, and air is stored in a single byte.
    for (int i = 0; i < 16; ++i) {
        TestProcess p = i < int(processes.size()) ? processes[size_t(i)] : TestProcess{};
        Put<uint16_t>(r, ProcessField(i, 0), p.kind);
        Put<uint32_t>(r, ProcessField(i, 4), uint32_t(i + 1));
        Put(r, ProcessField(i, 8), p.power);
        Put(r, ProcessField(i, 16), p.speed);
        Put(r, ProcessField(i, 24), p.frequency);
        Put<uint16_t>(r, ProcessField(i, 32), p.unit);
        Put<uint16_t>(r, ProcessField(i, 34), p.passes);
        Put<uint8_t>(r, ProcessField(i, 36), p.air);
        Put(r, ProcessField(i, 40), p.corrLimit);
    }
    return r;
}

// The name ends at the first zero byte of the record.
std::string RecordName(const std::string& record) {
    return std::string(record.c_str());
}

double RecordDouble(const std::string& record, size_t offset) {
    double d;
    std::memcpy(&d, record.data() + offset, sizeof d);
    return d;
}

uint16_t RecordWord(const std::string& record, size_t offset) {
    uint16_t w;
    std::memcpy(&w, record.data() + offset, sizeof w);
    return w;
}

std::vector<std::string> RecordNames(const std::string& file) {
    std::vector<std::string> names;
    // Steps through whole records only, so a file of two and a half records gives two names.
    for (size_t at = 0; at + kRecordSize <= file.size(); at += kRecordSize)
        names.push_back(RecordName(file.substr(at, kRecordSize)));
    return names;
}

std::string DialogSettings(const std::string& laser) {
    // The laser lines come first, before any section header, and must end in CRLF themselves; the
    // fixed limit sections follow.
    return laser + "Language=1\r\n"
                   "[LaserLimits]\r\nThicknessMin=0\r\nThicknessMax=20\r\n"
                   "PowerGravMin=0\r\nPowerGravMax=100\r\nPowerCutMin=0\r\nPowerCutMax=100\r\n"
                   "VelocityGravMin=1\r\nVelocityGravMax=200\r\n"
                   "VelocityCutMin=1\r\nVelocityCutMax=200\r\n"
                   "CorrLimitMin=0\r\nCorrLimitMax=50\r\nPassesMin=0\r\nPassesMax=10\r\n"
                   "PPIMin=100\r\nPPIMax=1000\r\nMaxWidth=600\r\nMaxHeight=400\r\n";
}

void CopyTemplateFile(const MatlibEnv& env) {
    std::filesystem::copy_file(std::string(KORVEX_SOURCE_DIR) + "/data/KXTEMPLATE.INI",
                               env.ProgramFile("KXTEMPLATE.INI"),
                               std::filesystem::copy_options::overwrite_existing);
}

std::string EnglishTexts() {
    return ReadFile(std::string(KORVEX_SOURCE_DIR) + "/data/english.ini");
}

std::string LongEnglishTexts() {
    std::istringstream in(EnglishTexts());
    std::string out, line;
    bool dialogSection = false;
    // Lines before the first section header, and in [INI_INTERN] and [Menu], are copied unchanged.
    // Elsewhere each value gains its own first half, rounded up, so both a 6-character and a
    // 5-character value gain 3 characters. Lines with no '=' or with an empty value are kept as
    // they are.
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            dialogSection = line != "[INI_INTERN]" && line != "[Menu]";
        } else if (dialogSection) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos && eq + 1 < line.size()) {
                const std::string value = line.substr(eq + 1);
                line += value.substr(0, (value.size() + 1) / 2);
            }
        }
        out += line + "\r\n";
    }
    return out;
}

std::string ScreenshotDir() {
    const std::string dir = std::string(KORVEX_BIN_DIR) + "/../screenshots";
    // Creates the folder if needed and returns its path; anything already in it is kept.
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace kxtest
