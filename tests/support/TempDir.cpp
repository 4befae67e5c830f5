/*
 * Implements the test helpers declared in TempDir.h. A scratch folder is made by mkdtemp and
 * removed recursively on destruction. Whole files are read and written as bytes, and a folder is
 * listed in sorted order. An environment variable is overridden for a scope, with its prior state
 * restored on destruction.
 */
#include "TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kxtest {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "korvex-test-XXXXXX").string();
    // mkdtemp swaps the six X's for a unique suffix inside the string's own buffer, so tmpl then
    // holds the created path.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failing removal from throwing out of a destructor.
    std::filesystem::remove_all(m_path, ec);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> FileNamesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no fixed order, so the sort is what makes comparisons
    // between runs stable.
    std::sort(names.begin(), names.end());
    return names;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    const char* old = std::getenv(name);
    // m_had tells an unset variable from one set to an empty string, so the destructor can either
    // restore it or unset it.
    m_had = old != nullptr;
    if (m_had)
        m_old = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_had)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

} // namespace kxtest
