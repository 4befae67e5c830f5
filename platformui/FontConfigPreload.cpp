#include "platformui/FontConfigPreload.h"

#include <dlfcn.h>
#include <system_error>

namespace platformui {

FontConfigPreload::FontConfigPreload() {
    // The library keeps the configuration it reads first; a second reader would only read it
    // again, so Wait() comes before Qt's own first use.
    using Init = int (*)();
    auto init = reinterpret_cast<Init>(dlsym(RTLD_DEFAULT, "FcInit"));
    if (init == nullptr)
        return;
    try {
        m_thread = std::thread(init);
    } catch (const std::system_error&) {
        // Without a thread Qt reads the configuration when it needs it, as it always does.
    }
}

FontConfigPreload::~FontConfigPreload() {
    Wait();
}

void FontConfigPreload::Wait() {
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace platformui
