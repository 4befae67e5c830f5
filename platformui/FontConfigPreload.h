#pragma once

#include <thread>

namespace platformui {

// Reads the system's font configuration on a thread of its own while the program starts, so that
// the first text does not wait for it (some sixty files are parsed). It uses the font
// configuration library Qt has loaded; where Qt loaded none, it does nothing.
class FontConfigPreload {
public:
    FontConfigPreload();
    ~FontConfigPreload();
    FontConfigPreload(const FontConfigPreload&) = delete;
    FontConfigPreload& operator=(const FontConfigPreload&) = delete;

    // Waits until the configuration is read; call before the first text is measured or drawn.
    void Wait();

private:
    std::thread m_thread;
};

} // namespace platformui
