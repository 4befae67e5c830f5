#pragma once

#include "MatlibEnv.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kxtest {

// One process entry of a material record as the tests write it.
struct TestProcess {
    uint16_t kind = 3;
    double power = 0;
    double speed = 0;
    double frequency = 0;
    uint16_t unit = 0;
    uint16_t passes = 0;
    uint8_t air = 0;
    double corrLimit = 0;
};

// An engraving and a cutting process, as the dialog tests store them.
inline const TestProcess kEngrave{1, 50, 20, 500, 1, 0, 0, 5};
inline const TestProcess kCut{2, 80, 5, 1000, 2, 2, 1, 7};

// Bytes of one material record.
constexpr size_t kRecordSize = 1080;

// A material record of 1080 bytes, little-endian, built byte by byte at the record's offsets.
// Unlisted processes are kind 3; process numbers run 1 to 16.
std::string MaterialRecord(const std::string& name, double thickness = 2.0,
                           const std::vector<TestProcess>& processes = {},
                           const std::string& comment = "");

// Fields of a stored record.
std::string RecordName(const std::string& record);
double RecordDouble(const std::string& record, size_t offset);
uint16_t RecordWord(const std::string& record, size_t offset);
// Offset of field `offset` of process entry i.
constexpr size_t ProcessField(int i, size_t offset) {
    return 312 + size_t(i) * 48 + offset;
}
// The names of the records of a file, in file order.
std::vector<std::string> RecordNames(const std::string& file);

// Settings for the dialog tests: CO2 laser, english, limits for power, speed, thickness and
// the correction limit, and the template file copied into the program directory.
std::string DialogSettings(const std::string& laser = "Lasertype_Prim=CO2\r\n");
void CopyTemplateFile(const MatlibEnv& env);
// The shipped english language file, and the same with every text of the dialogs' sections
// half again as long.
std::string EnglishTexts();
std::string LongEnglishTexts();

// The folder the dialog tests save their screenshots in, made when missing.
std::string ScreenshotDir();

} // namespace kxtest
