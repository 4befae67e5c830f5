#pragma once

#include <cstdint>
#include <string>

// The material library as the bridge reaches it: loaded once, by absolute path from the program
// directory, and never freed; each export looked up by name when a request needs it. A library
// that did not load finds no export.
class MR_MaterialLibrary {
public:
    using OpenFn = int16_t (*)();
    using CloseFn = int16_t (*)();
    using NameFn = int16_t (*)(char* nameBuffer, uint16_t max);
    using ParamFn = int16_t (*)(const char* material, double* engraveSpeed, double* engravePower,
                                double* cutSpeed, double* cutPower);
    using MaterialDialogFn = int32_t (*)(char* nameBuffer, uint16_t max, uintptr_t parent);
    using SizeDialogFn = int32_t (*)(char* nameBuffer, double* width, double* height, int16_t max,
                                     uintptr_t parent);

    static constexpr const char* kFileName = "libkvmatdlg.so";

    // `programDirectory` must be an absolute path (with or without a trailing '/'); a relative
    // one loads nothing, so that no search path or working directory decides which code runs.
    explicit MR_MaterialLibrary(const std::string& programDirectory);
    MR_MaterialLibrary(const MR_MaterialLibrary&) = delete;
    MR_MaterialLibrary& operator=(const MR_MaterialLibrary&) = delete;

    bool IsLoaded() const { return m_handle != nullptr; }
    // Why the library did not load ("" when it did).
    const std::string& LoadError() const { return m_error; }

    // The export of that name, nullptr when it or the library is missing.
    template <class Fn> Fn Find(const char* name) const {
        return reinterpret_cast<Fn>(FindSymbol(name));
    }

private:
    void* FindSymbol(const char* name) const;

    void* m_handle = nullptr;
    std::string m_error;
};
