#include "matrelay/MR_MaterialLibrary.h"

#include "platform/Directories.h"

#include <dlfcn.h>

MR_MaterialLibrary::MR_MaterialLibrary(const std::string& programDirectory) {
    if (programDirectory.empty() || programDirectory.front() != '/') {
        m_error = "the program directory \"" + programDirectory + "\" is not an absolute path";
        return;
    }
    const std::string path = platform::WithTrailingSlash(programDirectory) + kFileName;
    // Never closed: the dialogs and the global cursor live in it until the program ends.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        m_error = why ? why : path + ": cannot be loaded";
    }
}

void* MR_MaterialLibrary::FindSymbol(const char* name) const {
    return m_handle ? dlsym(m_handle, name) : nullptr;
}
