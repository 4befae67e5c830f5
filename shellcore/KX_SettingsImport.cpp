/*
 * Replaces five named sections of a profile with the same sections taken from another settings
 * file, in a single update of the target file. Each failure throws with the file in question
 * named.
 */
#include "shellcore/KX_SettingsImport.h"

#include "foundation/KX_Exception.h"
#include "platform/Profile.h"
#include "platform/ProfileStore.h"

#include <sys/stat.h>
#include <vector>

void KX_SettingsImport::CopySections(const std::string& source, const char* target) {
    struct stat st {};
    std::shared_ptr<const platform::IniDocument> document;
    // Only a regular file is loaded, so a directory or FIFO under the name ends in the read error
    // instead of being opened.
    if (::stat(source.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        document = platform::LoadProfile(source);
    if (!document)
        throw KX_Exception(kx_code::kImportFailed, "E_IMPORT_SETTINGS_FAILED",
                           source + " cannot be read.");
    std::vector<std::vector<std::string>> sections;
    bool any = false;
    for (const char* name : kSections) {
        any = any || document->HasSection(name);
        // A section the source lacks still gets an entry with no lines, which keeps sections[i]
        // aligned with kSections[i].
        sections.push_back(document->SectionLines(name));
    }
    if (!any)
        throw KX_Exception(kx_code::kImportFailed, "E_IMPORT_SETTINGS_FAILED",
                           source + " holds no settings sections.");
    // One edit for all five sections: the file is replaced once, under the folder lock.
    std::string path = platform::ResolveProfilePath(target);
    bool written = platform::UpdateProfile(path, [&](platform::IniDocument& settings) {
        bool changed = false;
        for (size_t i = 0; i < sections.size(); ++i)
            changed = settings.ReplaceSection(kSections[i], sections[i]) || changed;
        return changed;
    });
    // The message names the resolved path, not the profile name that was passed in.
    if (!written)
        throw KX_Exception(kx_code::kImportFailed, "E_IMPORT_SETTINGS_FAILED",
                           path + " cannot be written.");
}
