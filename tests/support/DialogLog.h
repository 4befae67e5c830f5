#pragma once

#include "TempDir.h"

#include <sstream>
#include <string>
#include <vector>

namespace kxtest {

// What the dialogs of a program answered through KORVEX_DIALOG_SCRIPT asked, read back from the
// script's log ("<script>.log"): one entry per line, split at its tabs and unescaped.
inline std::vector<std::vector<std::string>> DialogLog(const std::string& script) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(ReadFile(script + ".log"));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields(1);
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\t') {
                fields.emplace_back();
            } else if (line[i] == '\\' && i + 1 < line.size()) {
                const char c = line[++i];
                fields.back() += c == 't' ? '\t' : c == 'n' ? '\n' : c;
            } else {
                fields.back() += line[i];
            }
        }
        lines.push_back(std::move(fields));
    }
    return lines;
}

} // namespace kxtest
