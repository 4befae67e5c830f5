/*
 * Composes the start-up messages for files that exist but are not regular files; neither function
 * changes any file.
 */
#include "shellcore/KX_StartFiles.h"

#include "platform/WholeFile.h"

namespace KX_StartFiles {

std::vector<std::string> Unusable(const std::vector<File>& files) {
    std::vector<std::string> lines;
    for (const File& file : files) {
        // An empty description means a regular or missing file, which is skipped. Otherwise the
        // line reads "<path> <what> and cannot be used: <consequence>".
        const std::string what = platform::DescribeNonRegular(file.path);
        if (!what.empty())
            lines.push_back(file.path + " " + what + " and cannot be used: " + file.consequence);
    }
    return lines;
}

std::string SettingsFileUnusable(const std::string& path, const std::string& what) {
    return "The KORVEX settings file " + path + " " + what +
           ": the settings cannot be read from it, and no settings file can be imported in its "
           "place. Please move it away and start the program again.\nThis program will exit.";
}

} // namespace KX_StartFiles
