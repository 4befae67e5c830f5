#include "platform/Directories.h"

#include <dlfcn.h>

#include <cstdio>

// The bridge loads the material library by absolute path from the program directory for every
// request; until its requests exist it only proves that the library loads and unloads.
int main() {
    std::string path = platform::ProgramDirectory() + "libkvmatdlg.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "matrelay: %s\n", dlerror());
        return 1;
    }
    dlclose(library);
    return 0;
}
