#pragma once

#include <zip.h>

#include <string>

// The functions of libzip that the service snapshot writes its archive with, taken from the
// library while an object of this class lives: the program loads libzip (and the compression
// and cryptography libraries it needs) only when a snapshot is saved, not at its start.
class KX_ZipLibrary {
public:
    KX_ZipLibrary();
    ~KX_ZipLibrary();
    KX_ZipLibrary(const KX_ZipLibrary&) = delete;
    KX_ZipLibrary& operator=(const KX_ZipLibrary&) = delete;

    // Whether every function was found; else Error() says what is missing.
    bool Loaded() const { return m_error.empty(); }
    const std::string& Error() const { return m_error; }

    decltype(&zip_open) open = nullptr;
    decltype(&zip_close) close = nullptr;
    decltype(&zip_discard) discard = nullptr;
    decltype(&zip_strerror) strerror = nullptr;
    decltype(&zip_error_init_with_code) error_init_with_code = nullptr;
    decltype(&zip_error_strerror) error_strerror = nullptr;
    decltype(&zip_error_fini) error_fini = nullptr;
    decltype(&zip_source_file) source_file = nullptr;
    decltype(&zip_source_free) source_free = nullptr;
    decltype(&zip_file_add) file_add = nullptr;
    decltype(&zip_set_file_compression) set_file_compression = nullptr;

private:
    void* m_handle = nullptr;
    std::string m_error;
};
