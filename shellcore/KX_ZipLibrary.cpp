/*
 * Loads the libzip shared object named by KORVEX_LIBZIP_SONAME when constructed, fills each public
 * function pointer with the matching symbol, and closes the library on destruction. Any failure
 * leaves a message in m_error, and Loaded() reports success only while it is empty, so callers
 * check it before calling through a pointer.
 */
#include "shellcore/KX_ZipLibrary.h"

#include <dlfcn.h>

namespace {

// Only the first missing symbol is reported. Later lookups still run and fill their own pointers,
// but they do not overwrite the earlier message.
template <class F> void Resolve(void* handle, const char* name, F& function, std::string& error) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    if (!function && error.empty())
        error = std::string("The archive library lacks ") + name + ".";
}

} // namespace

KX_ZipLibrary::KX_ZipLibrary() {
    // RTLD_NOW binds the library's own dependencies here, so a missing one fails this call rather
    // than a later function call. RTLD_LOCAL keeps libzip's symbols out of the global lookup
    // scope.
    m_handle = dlopen(KORVEX_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // dlerror can return null, and the soname is used in the message then.
        const char* reason = dlerror();
        m_error = std::string("The archive library cannot be loaded: ") +
                  (reason ? reason : KORVEX_LIBZIP_SONAME);
        return;
    }
    Resolve(m_handle, "zip_open", open, m_error);
    Resolve(m_handle, "zip_close", close, m_error);
    Resolve(m_handle, "zip_discard", discard, m_error);
    Resolve(m_handle, "zip_strerror", strerror, m_error);
    Resolve(m_handle, "zip_error_init_with_code", error_init_with_code, m_error);
    Resolve(m_handle, "zip_error_strerror", error_strerror, m_error);
    Resolve(m_handle, "zip_error_fini", error_fini, m_error);
    Resolve(m_handle, "zip_source_file", source_file, m_error);
    Resolve(m_handle, "zip_source_free", source_free, m_error);
    Resolve(m_handle, "zip_file_add", file_add, m_error);
    Resolve(m_handle, "zip_set_file_compression", set_file_compression, m_error);
}

KX_ZipLibrary::~KX_ZipLibrary() {
    // A failed dlopen leaves m_handle null, so there is nothing to close.
    if (m_handle)
        dlclose(m_handle);
}
