/*
 * Checks a material file the user picked. ZUI_IsMaterialFile accepts an existing regular file
 * whose size is a whole number of records, and ZUI_InferLasers turns the process kinds found into
 * CO2, YAG or both.
 */
#include "matlib/ZUI_MaterialFileCheck.h"

#include "matlib/ZD_MaterialFile.h"

#include <sys/stat.h>

bool ZUI_IsMaterialFile(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return info.st_size % ZD_MaterialFile::kRecordSize == 0;
}

ZUI_MaterialTexts::Lasers ZUI_InferLasers(const std::array<bool, ZUI_KindFlagCount>& found) {
    const bool k1 = found[0], k2 = found[1], k3 = found[2], k4 = found[3], k5 = found[4];
    if (k1 && k2 && k3 && !k4 && !k5)
        return ZUI_MaterialTexts::Lasers::CO2;
    if (k3 && k4 && k5 && !k1 && !k2)
        return ZUI_MaterialTexts::Lasers::YAG;
    return ZUI_MaterialTexts::Lasers::Both;
}
