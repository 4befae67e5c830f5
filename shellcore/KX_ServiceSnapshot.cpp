/*
 * Gathers listed files into a folder and packs that folder into a ZIP saved at a target path.
 * CreateArchive copies each file through CopyForSnapshot, which drops the access code's digest
 * from the settings file. It then makes a unique file beside the target, has WriteZip fill it
 * through the loaded zip library, and renames it over the target. Progress goes through the
 * optional callback. Every failure leaves a reason in error and returns an empty path.
 */
#include "shellcore/KX_ServiceSnapshot.h"

#include "platform/AtomicFile.h"
#include "platform/Directories.h"
#include "platform/IniDocument.h"
#include "platform/WholeFile.h"
#include "settings/KX_ServiceAccessCode.h"
#include "shellcore/KX_ZipLibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <strings.h>

namespace fs = std::filesystem;

namespace {

std::string NamePart(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ec;
    // The error_code overload returns false instead of throwing when either path is missing.
    return fs::equivalent(fs::path(a), fs::path(b), ec);
}

} // namespace

KX_ServiceSnapshot::KX_ServiceSnapshot(std::vector<std::string> paths)
    : m_paths(std::move(paths)) {}

void KX_ServiceSnapshot::Report(double fraction, const std::string& text) const {
    if (m_progress)
        m_progress(fraction, text);
}

bool KX_ServiceSnapshot::CopyForSnapshot(const std::string& source,
                                         const std::string& destination) {
    std::string bytes;
    if (platform::ReadWholeFile(source, bytes) != platform::FileRead::Ok)
        return false;
    // The name is compared with the settings file's name without regard to case.
    if (strcasecmp(NamePart(source).c_str(), kSettingsFile) == 0) {
        // Service gets the settings, never the digest of the code that guards them.
        platform::IniDocument ini = platform::IniDocument::Parse(bytes);
        // The file is serialized again only when the key was there; otherwise the bytes pass
        // through unchanged.
        if (ini.DeleteKey(KX_ServiceAccessCode::kSection, KX_ServiceAccessCode::kKey))
            bytes = ini.Serialize();
    }
    return platform::WriteFileAtomically(destination, bytes);
}

std::string KX_ServiceSnapshot::CreateArchive(const std::string& folder, const std::string& target,
                                              std::string& error) {
    error.clear();
    const std::string dir = platform::WithTrailingSlash(folder);
    const size_t n = m_paths.size();
    Report(0, "Start copy ");
    size_t copied = 0;
    for (size_t i = 0; i < n; ++i) {
        const std::string& path = m_paths[i];
        // Fractions run from 1/n up to 1: four paths report 0.25, 0.5, 0.75 and 1.
        Report(double(i + 1) / double(n), "copy " + path);
        // A file already inside the folder would be copied onto itself, so it is only counted, and
        // only if it is a regular file.
        if (SameFolder(platform::FolderOf(path), folder)) {
            if (fs::is_regular_file(path))
                ++copied;
            continue;
        }
        // Missing files are left out: a snapshot takes whatever is there.
        if (CopyForSnapshot(path, dir + NamePart(path)))
            ++copied;
    }
    // An empty path list also ends here, since the loop never runs.
    if (copied == 0) {
        error = "None of the files for the snapshot could be read.";
        return {};
    }

    // Built under a name of its own beside the target, then put in place whole.
    std::string archive = platform::FolderOf(target) + "/.snapshot-XXXXXX";
    // mkstemp fills in the X's in place and creates the file. Putting it in the target's folder
    // keeps the later rename within one filesystem.
    const int fd = mkstemp(archive.data());
    if (fd < 0) {
        error =
            "Cannot create a file in " + platform::FolderOf(target) + ": " + std::strerror(errno);
        return {};
    }
    // A saved archive is an ordinary file of the operator's, not a private temporary one.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    Report(0, "createing " + target);
    // The descriptor was closed first because WriteZip opens the file again by path and truncates
    // it.
    if (!WriteZip(folder, archive, error)) {
        ::unlink(archive.c_str());
        return {};
    }
    // rename replaces an existing target in one step, so readers see either the old file or the
    // whole new one.
    if (std::rename(archive.c_str(), target.c_str()) != 0) {
        error = "Cannot save " + target + ": " + std::strerror(errno);
        ::unlink(archive.c_str());
        return {};
    }
    Report(1, "done " + target);
    return target;
}

bool KX_ServiceSnapshot::WriteZip(const std::string& folder, const std::string& path,
                                  std::string& error) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form yields no entries on failure, which the empty check below reports.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file())
            names.push_back(entry.path().filename().string());
    // Sorting fixes the order of the archive's entries.
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        error = "No file was gathered for the snapshot.";
        return false;
    }
    const KX_ZipLibrary lib;
    if (!lib.Loaded()) {
        error = lib.Error();
        return false;
    }
    int code = 0;
    // ZIP_TRUNCATE lets the empty temporary file be used as a new archive.
    zip_t* zip = lib.open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) {
        zip_error_t ze;
        // A failed open gives only a code, which is turned into text before the zip_error_t is
        // released.
        lib.error_init_with_code(&ze, code);
        error = std::string("Cannot create the archive: ") + lib.error_strerror(&ze);
        lib.error_fini(&ze);
        return false;
    }
    const std::string dir = platform::WithTrailingSlash(folder);
    for (const std::string& name : names) {
        // Offset 0 and length -1 take the whole file.
        zip_source_t* source = lib.source_file(zip, (dir + name).c_str(), 0, -1);
        const zip_int64_t index =
            source ? lib.file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // A source that file_add did not accept still belongs to the caller, so it is freed
            // here.
            if (source)
                lib.source_free(source);
            error = "Cannot add " + name + " to the archive: " + lib.strerror(zip);
            lib.discard(zip);
            return false;
        }
        // Flags 0 keep deflate's default level.
        lib.set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    // The files' bytes are read when close writes the archive. If that fails, the handle remains
    // and discard releases it.
    if (lib.close(zip) != 0) {
        error = std::string("Cannot write the archive: ") + lib.strerror(zip);
        lib.discard(zip);
        return false;
    }
    return true;
}
