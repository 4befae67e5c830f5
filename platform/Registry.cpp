/*
 * Emulates a small part of the Windows registry on one ini file: each key below HKEY_LOCAL_MACHINE
 * is a section named by its backslash path, and each value is a line of it. A handle points to a
 * RegistryKey holding only that path, so every call checks the file anew; the root is a static
 * predefined key. Reads use LoadProfile's cached document, and each change goes through Edit and
 * UpdateProfile, which rereads the file under its folder lock and replaces it at once, even inside
 * a write batch. A key exists when its section does or when any section lies below it.
 */
#include "platform/Registry.h"

#include "platform/ByteOrder.h"
#include "platform/Profile.h"
#include "platform/ProfileStore.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct RegistryKey {
    std::string path; // below HKEY_LOCAL_MACHINE; empty for the root itself
    bool predefined = false;
};

namespace {

RegistryKey localMachine{"", true};

// Marks a DWORD value and is matched without letter case; up to eight hex digits follow it, and
// RegSetValueEx always writes eight, so 42 becomes "dword:0000002a".
constexpr std::string_view kDwordPrefix = "dword:";

std::string FilePath() {
    return ResolveProfilePath(kRegistryFile);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The path of `subKey` below `root`; false for a malformed one (empty parts, a leading '\',
// characters a section name cannot hold).
bool JoinPath(const RegistryKey& root, const char* subKey, std::string& path) {
    // A trailing backslash is dropped, and a null or empty subKey names the root itself. For root
    // "Software" and "Foo\Bar" the path is "Software\Foo\Bar", while "\Foo" or "Foo\\Bar" is
    // refused for its empty part.
    path = root.path;
    std::string_view s = subKey ? subKey : "";
    if (s.empty())
        return true;
    if (s.back() == '\\')
        s.remove_suffix(1);
    if (s.empty() || s.front() == '\\' || s.find("\\\\") != std::string_view::npos ||
        s.find_first_of("\r\n[]") != std::string_view::npos)
        return false;
    path = root.path.empty() ? std::string(s) : root.path + "\\" + std::string(s);
    return true;
}

// The arguments of an open or create, and the path they name.
long CheckOpen(HKEY root, const char* subKey, HKEY* result, std::string& path) {
    if (!root)
        return ERROR_INVALID_HANDLE;
    if (!result)
        return ERROR_INVALID_PARAMETER;
    return JoinPath(*root, subKey, path) ? ERROR_SUCCESS : ERROR_BAD_PATHNAME;
}

bool HasSubkeys(const IniDocument& document, const std::string& path) {
    std::string prefix = path + "\\";
    // The name must go on past the backslash, so for path "A" the section "a\B" counts but "A" and
    // "AB" do not.
    for (const std::string& name : document.SectionNames())
        if (name.size() > prefix.size() && StartsWithNoCase(name, prefix))
            return true;
    return false;
}

bool KeyExists(const IniDocument* document, const std::string& path) {
    // The root exists even without a file; any other key needs a document, so with a missing file
    // only the root opens.
    if (path.empty())
        return true;
    return document && (document->HasSection(path) || HasSubkeys(*document, path));
}

bool ValueNameOk(const char* name) {
    if (!name)
        return false;
    std::string_view n = name;
    // These are the rules that let a name read back as written, plus no blanks at either end,
    // which reading would trim away.
    return !n.empty() && n.find_first_of("\r\n=") == std::string_view::npos && n.front() != '[' &&
           n.front() != ';' && IniDocument::Trim(n) == n;
}

// A string as the file holds it: quoted where reading would otherwise trim it, strip its
// quotes or take it for a DWORD.
std::string EncodeString(std::string_view text) {
    // Reading strips one pair of quotes, so a value starting or ending with a quote gets an extra
    // pair. A value starting with "dword:" is quoted so that Decode, which looks for the prefix
    // before stripping quotes, reads it as a string.
    bool quote =
        !text.empty() && (IniDocument::Trim(text).size() != text.size() || text.front() == '"' ||
                          text.back() == '"' || StartsWithNoCase(text, kDwordPrefix));
    if (!quote)
        return std::string(text);
    std::string quoted = "\"";
    quoted += text;
    quoted += '"';
    return quoted;
}

// The value's type and its bytes as RegQueryValueEx hands them out.
std::uint32_t Decode(const std::string& raw, std::vector<unsigned char>& bytes) {
    if (StartsWithNoCase(raw, kDwordPrefix)) {
        std::string_view digits = std::string_view(raw).substr(kDwordPrefix.size());
        // Only one to eight hex digits make a DWORD, so the number fits 32 bits; "dword:" alone or
        // nine digits fall through to a string, which comes with a terminating NUL.
        if (!digits.empty() && digits.size() <= 8 &&
            digits.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos) {
            std::uint32_t value =
                static_cast<std::uint32_t>(std::stoul(std::string(digits), nullptr, 16));
            bytes.resize(4);
            PutLE(bytes.data(), value);
            return REG_DWORD;
        }
    }
    std::string_view text = raw;
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    bytes.assign(text.begin(), text.end());
    bytes.push_back('\0');
    return REG_SZ;
}

// Runs `edit` on the current registry under the file's lock and writes what it changed. The
// edit returns ERROR_SUCCESS or a code and sets `changed`; a failed write is ERROR_ACCESS_DENIED.
long Edit(const std::function<long(IniDocument&, bool& changed)>& edit) {
    long result = ERROR_SUCCESS;
    // An edit that returns an error reports no change, so nothing is written and its code comes
    // back. ERROR_ACCESS_DENIED covers both a file that cannot be read, when the edit never runs,
    // and a failed write.
    bool written = UpdateProfile(FilePath(), [&](IniDocument& document) {
        bool changed = false;
        result = edit(document, changed);
        return result == ERROR_SUCCESS && changed;
    });
    return written ? result : ERROR_ACCESS_DENIED;
}

} // namespace

const HKEY HKEY_LOCAL_MACHINE = &localMachine;

long RegCreateKeyEx(HKEY root, const char* subKey, HKEY* result, std::uint32_t* disposition) {
    std::string path;
    if (long status = CheckOpen(root, subKey, result, path); status != ERROR_SUCCESS)
        return status;
    bool created = false;
    long status = Edit([&](IniDocument& document, bool& changed) {
        // A key that exists only through its subkeys gets no section; otherwise an empty section
        // is added, and a missing file is made anew.
        if (!KeyExists(&document, path))
            changed = created = document.ReplaceSection(path, {});
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS)
        return status;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = new RegistryKey{path, false};
    return ERROR_SUCCESS;
}

long RegOpenKeyEx(HKEY root, const char* subKey, HKEY* result) {
    std::string path;
    if (long status = CheckOpen(root, subKey, result, path); status != ERROR_SUCCESS)
        return status;
    if (!KeyExists(LoadProfile(FilePath()).get(), path))
        return ERROR_FILE_NOT_FOUND;
    *result = new RegistryKey{path, false};
    return ERROR_SUCCESS;
}

long RegCloseKey(HKEY key) {
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (!key->predefined)
        delete key;
    return ERROR_SUCCESS;
}

long RegQueryValueEx(HKEY key, const char* name, std::uint32_t* type, unsigned char* data,
                     std::uint32_t* size) {
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    auto document = LoadProfile(FilePath());
    if (!KeyExists(document.get(), key->path))
        return ERROR_KEY_DELETED;
    const std::string* raw =
        document && ValueNameOk(name) ? document->RawValue(key->path, name) : nullptr;
    if (!raw)
        return ERROR_FILE_NOT_FOUND;
    std::vector<unsigned char> bytes;
    std::uint32_t valueType = Decode(*raw, bytes);
    if (type)
        *type = valueType;
    std::uint32_t needed = static_cast<std::uint32_t>(bytes.size());
    // With no data buffer only the size is reported. A buffer too small gets ERROR_MORE_DATA and
    // the needed size, which is four for the string "abc"; type is already set by then.
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data)
        std::memcpy(data, bytes.data(), bytes.size());
    if (size)
        *size = needed;
    return ERROR_SUCCESS;
}

long RegSetValueEx(HKEY key, const char* name, std::uint32_t type, const unsigned char* data,
                   std::uint32_t size) {
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (key->path.empty())
        return ERROR_ACCESS_DENIED; // no values on the root itself
    if (!ValueNameOk(name))
        return ERROR_INVALID_PARAMETER;
    std::string encoded;
    if (type == REG_SZ) {
        const char* text = reinterpret_cast<const char*>(data);
        // The text ends after size bytes or at its first NUL, so a size that counts the terminator
        // stores the same string; null data stores an empty one.
        std::string_view value(text ? text : "", text ? strnlen(text, size) : 0);
        if (value.find_first_of("\r\n") != std::string_view::npos)
            return ERROR_INVALID_PARAMETER;
        encoded = EncodeString(value);
    } else if (type == REG_DWORD) {
        if (!data || size != 4)
            return ERROR_INVALID_PARAMETER;
        char text[16];
        std::snprintf(text, sizeof text, "%08x", GetLE<std::uint32_t>(data));
        encoded = std::string(kDwordPrefix) + text;
    } else {
        return ERROR_INVALID_PARAMETER;
    }
    return Edit([&](IniDocument& document, bool& changed) {
        // The key is checked against the file as it is now, so a handle whose key was deleted
        // since opening gets ERROR_KEY_DELETED.
        if (!KeyExists(&document, key->path))
            return ERROR_KEY_DELETED;
        changed = document.SetValue(key->path, name, encoded);
        return ERROR_SUCCESS;
    });
}

long RegDeleteValue(HKEY key, const char* name) {
    if (!key)
        return ERROR_INVALID_HANDLE;
    // A name that breaks these rules cannot be in the file, so it is reported as not found.
    if (!ValueNameOk(name))
        return ERROR_FILE_NOT_FOUND;
    return Edit([&](IniDocument& document, bool& changed) {
        if (!KeyExists(&document, key->path))
            return ERROR_KEY_DELETED;
        changed = document.DeleteKey(key->path, name);
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

long RegDeleteKey(HKEY key, const char* subKey) {
    if (!key)
        return ERROR_INVALID_HANDLE;
    std::string path;
    // A subkey name is required, so neither the root nor the handle's own key can be deleted this
    // way.
    if (!subKey || !*subKey)
        return ERROR_INVALID_PARAMETER;
    if (!JoinPath(*key, subKey, path))
        return ERROR_BAD_PATHNAME;
    return Edit([&](IniDocument& document, bool& changed) {
        if (!KeyExists(&document, path))
            return ERROR_FILE_NOT_FOUND;
        // A key with subkeys is refused. A parent with no section of its own exists only through
        // its subkeys, so deleting its last one makes the parent vanish too.
        if (HasSubkeys(document, path))
            return ERROR_ACCESS_DENIED;
        changed = document.DeleteSection(path);
        return ERROR_SUCCESS;
    });
}

} // namespace platform
