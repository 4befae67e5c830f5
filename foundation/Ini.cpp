/*
 * Keeps ini files in memory as lists of text lines, found either by walking the lines or through
 * an optional sorted index of sections and keys whose entries point at those lines. IniOpen loads
 * a file, unscrambling it when it starts with the header, into the engine's list of open files,
 * where later reads and writes find it by name; reads of a file that is not open scan the disk
 * directly. Each write changes the lines and index at once and also records an edit. Closing
 * replays those edits onto a fresh load of the disk file under its folder lock and then replaces
 * the file atomically. A one-entry section cache shared by all files speeds repeated walks and
 * must be cleared whenever its file goes away.
 */
#include "foundation/Ini.h"

#include "foundation/Charset.h"
#include "foundation/IniDisk.h"
#include "foundation/IniText.h"
#include "platform/AtomicFile.h"
#include "platform/Directories.h"
#include "platform/FolderLock.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Defined outside the anonymous namespace so that the header's extern declaration binds to it;
// kHeaderLength leaves out its terminating zero.
const char kIniScrambledHeader[] = "Quil Encrypted Ini-File: ";

namespace {

constexpr size_t kHeaderLength = sizeof(kIniScrambledHeader) - 1;
constexpr size_t kMaxName = 260;
constexpr size_t kMaxKey = 255;
constexpr size_t kMaxText = 1024;
// The set that files without a CHARSET value are given when opened writable.
constexpr int kCurrentCharset = 1;
// The first line of a newly created file, followed by a line holding one blank.
const char kFirstComment[] = ";KORVEX configuration file";

using Lines = std::list<std::string>;
using LineIt = Lines::iterator;

// Index entries point into the stored lines, so a changed line needs no second copy.
struct KeyEntry {
    // An iterator into IniFile::lines; std::list keeps it valid while other lines are inserted.
    LineIt line;
    // Offsets of the key and of its value within that line, as IniClassifyLine gave them.
    size_t keyStart;
    size_t keyLength;
    size_t valueStart;
    std::string_view Key() const { return std::string_view(*line).substr(keyStart, keyLength); }
};

struct SectionEntry {
    LineIt line;
    size_t nameStart;
    size_t nameLength;
    // Kept sorted by key, compared without case, so FindValue can search it by halves.
    std::vector<KeyEntry> keys;
    std::string_view Name() const { return std::string_view(*line).substr(nameStart, nameLength); }
};

} // namespace

// A value set in an open file, in the file's character set, kept so that the write-back can
// apply it to the file as it is on disk by then.
struct IniEdit {
    std::string section, key, value;
};

// One open file. The engine owns it through a unique_ptr, so the pointer IniOpen returns stays
// valid until the file is closed.
struct IniFile {
    std::string name;
    // Emptied after loading unless the file was scrambled, so the write-back scrambles only files
    // that were scrambled when opened.
    std::string key;
    bool scrambled = false;
    // Set only by IniWriteString; CloseOne writes back only files with this flag set that are not
    // read-only.
    bool modified = false;
    bool readOnly = false;
    // 0 means DOS and 2 means Mac; any other value leaves texts unconverted. ReadCharset fills it.
    int charset = 0;
    Lines lines;
    // True only when the file was loaded or created with a nonzero mode; sections and each
    // SectionEntry::keys then mirror the lines.
    bool indexed = false;
    std::vector<SectionEntry> sections;
    // The CHARSET line that opening added in memory; it reaches the disk with the first edit.
    bool addedCharset = false;
    // Every write, in order, replayed by WriteBack, so a later write to the same key wins.
    std::vector<IniEdit> edits;
};

namespace {

// Remembers the last section that WalkSection found. The name is compared exactly, so the same
// name in another case misses the cache and walks again.
struct SectionCache {
    const IniFile* file = nullptr;
    LineIt line;
    std::string name;
};

struct Engine {
    // A list, so that erasing one file leaves the iterators to the other files valid.
    std::list<std::unique_ptr<IniFile>> open;
    int lastError = 0;
    SectionCache section;
};

// Built before main, so it outlives every object that closes files on its way out.
Engine g_engine;

// ---- sorted arrays -------------------------------------------------------------------------

// Binary search as the index was always searched: the hit, or the place where the item goes.
template <class T, class Compare>
std::pair<bool, size_t> SortedArrayFind(const std::vector<T>& items, Compare compare) {
    // compare returns below zero when the sought item sorts before items[middle]. Example with B,
    // D, F and a search for C: middle 1 is D, c<0, high 1; middle 0 is B, low 1; the result is
    // {false, 1}, between B and D.
    size_t low = 0, high = items.size();
    while (low < high) {
        size_t middle = (low + high) / 2;
        int c = compare(items[middle]);
        if (c == 0)
            return {true, middle};
        if (c < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return {false, low};
}

// A new item equal to an existing one goes in front of the one that the search hits.
template <class T, class Compare>
T& SortedArrayInsert(std::vector<T>& items, T item, Compare compare) {
    size_t at = SortedArrayFind(items, compare).second;
    return *items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
}

// ---- character sets -------------------------------------------------------------------------

void ToFileCharset(std::string& text, int charset) {
    // Only 0 (DOS) and 2 (Mac) convert; 1 and any unrecognized value leave the text as it is.
    // data() is zero-terminated, which these C-style conversions need.
    if (charset == 0)
        CharsetWinToDos(text.data());
    else if (charset == 2)
        CharsetWinToMac(text.data());
}

void FromFileCharset(char* text, int charset) {
    if (charset == 0)
        CharsetDosToWin(text);
    else if (charset == 2)
        CharsetMacToWin(text);
}

// ---- lines and index ------------------------------------------------------------------------

int CompareSection(std::string_view name, const SectionEntry& entry) {
    return IniCompareNoCase(name, entry.Name());
}

// The line must already be in the list, since Key() reads the key's text through the iterator.
void AddKeyEntry(SectionEntry& section, LineIt line, const IniLine& parsed) {
    KeyEntry entry{line, parsed.nameStart, parsed.nameLength, parsed.valueStart};
    std::string_view key = entry.Key();
    SortedArrayInsert(section.keys, entry,
                      [&](const KeyEntry& e) { return IniCompareNoCase(key, e.Key()); });
}

// The returned reference stays valid only until the next insertion into file.sections.
SectionEntry& AddSectionEntry(IniFile& file, LineIt line, const IniLine& parsed) {
    SectionEntry entry{line, parsed.nameStart, parsed.nameLength, {}};
    std::string_view name = entry.Name();
    return SortedArrayInsert(file.sections, std::move(entry),
                             [&](const SectionEntry& e) { return CompareSection(name, e); });
}

// Arrays are allocated at their final size from the counts, so building makes no growth.
void BuildIndex(IniFile& file, const std::vector<size_t>& keysPerSection) {
    // keysPerSection holds, in file order, the count of key lines after each section line, so the
    // n-th section line met here takes the n-th count. Key lines before the first section belong
    // to no section and stay out of the index.
    file.indexed = true;
    file.sections.reserve(keysPerSection.size());
    SectionEntry* current = nullptr;
    size_t sectionNumber = 0;
    for (LineIt it = file.lines.begin(); it != file.lines.end(); ++it) {
        IniLine parsed = IniClassifyLine(*it);
        if (parsed.kind == IniLineKind::Section) {
            current = &AddSectionEntry(file, it, parsed);
            current->keys.reserve(keysPerSection[sectionNumber++]);
        } else if (parsed.kind == IniLineKind::Key && current) {
            AddKeyEntry(*current, it, parsed);
        }
    }
}

// Used when the file does not exist yet; the content reaches the disk only through a write-back.
void CreateNew(IniFile& file) {
    file.lines.clear();
    file.lines.push_back(kFirstComment);
    file.lines.push_back(" ");
}

enum class LoadResult { Ok, Missing, Failed, ScrambledWithoutKey };

// Appends to file.lines, so it expects a fresh IniFile. A missing file and an unreadable one are
// told apart, so that a missing file can be created while an unreadable one is never replaced.
LoadResult Load(IniFile& file, bool buildIndex) {
    std::string bytes;
    IniReadResult read = IniReadFile(file.name, bytes);
    if (read != IniReadResult::Ok)
        return read == IniReadResult::Missing ? LoadResult::Missing : LoadResult::Failed;
    std::string_view body = bytes;
    if (bytes.size() >= kHeaderLength &&
        std::memcmp(bytes.data(), kIniScrambledHeader, kHeaderLength) == 0) {
        file.scrambled = true;
        if (file.key.empty())
            return LoadResult::ScrambledWithoutKey;
        // Unscrambles in place after the header; body views bytes, so it sees the result once the
        // header is cut off.
        IniScramble(bytes.data() + kHeaderLength, bytes.size() - kHeaderLength, file.key.c_str());
        body.remove_prefix(kHeaderLength);
    }
    // When an index is wanted, the split also counts keys per section, so that BuildIndex can
    // reserve exactly.
    std::vector<size_t> keysPerSection;
    IniSplitLines(body, [&](std::string_view line) {
        file.lines.emplace_back(line);
        if (!buildIndex)
            return;
        IniLineKind kind = IniClassifyLine(line).kind;
        if (kind == IniLineKind::Section)
            keysPerSection.push_back(0);
        else if (kind == IniLineKind::Key && !keysPerSection.empty())
            ++keysPerSection.back();
    });
    if (buildIndex)
        BuildIndex(file, keysPerSection);
    return LoadResult::Ok;
}

// Names compare byte for byte, so two spellings of one path count as two files.
IniFile* FindOpen(const char* name) {
    for (const auto& file : g_engine.open)
        if (file->name == name)
            return file.get();
    return nullptr;
}

// ---- finding values -------------------------------------------------------------------------

struct Found {
    // keyLine stays empty when the section exists but the key does not; entry and keyEntry are set
    // only in indexed files.
    LineIt sectionLine;
    SectionEntry* entry = nullptr; // indexed files
    std::optional<LineIt> keyLine;
    KeyEntry* keyEntry = nullptr;
    size_t valueStart = 0;
};

// The key of a line in an unindexed file ends at the first tab or '='.
std::string_view WalkKey(std::string_view line, size_t start) {
    size_t end = line.find_first_of("\t=", start);
    if (end == std::string_view::npos)
        end = line.size();
    // Example: in "Color \t= red" from 0, the key ends at the tab and the trailing blank is cut,
    // giving "Color".
    while (end > start && (line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
    return line.substr(start, end - start);
}

// Where the value starts: past the first '=' and the blanks after it, so "a=  b" gives 4. A line
// without '=' gives its length, which is an empty value.
size_t WalkValueStart(std::string_view line) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return line.size();
    size_t i = eq + 1;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return i;
}

std::optional<LineIt> WalkSection(IniFile& file, const std::string& section) {
    SectionCache& cache = g_engine.section;
    // A hit returns the cached iterator without checking the line again, so ForgetCaches must run
    // before the file's lines go away.
    if (cache.file == &file && cache.name == section)
        return cache.line;
    for (LineIt it = file.lines.begin(); it != file.lines.end(); ++it) {
        IniLine parsed = IniClassifyLine(*it);
        if (parsed.kind == IniLineKind::Section &&
            IniCompareNoCase(std::string_view(*it).substr(parsed.nameStart, parsed.nameLength),
                             section) == 0) {
            cache = {&file, it, section};
            return it;
        }
    }
    return std::nullopt;
}

// Finds the section and, in it, the key. Returns false when the section is missing.
bool FindValue(IniFile& file, const std::string& section, const std::string& key, Found& found) {
    if (file.indexed) {
        auto [hit, at] = SortedArrayFind(
            file.sections, [&](const SectionEntry& e) { return CompareSection(section, e); });
        if (!hit)
            return false;
        // Points into file.sections and stays valid only until a section is added.
        found.entry = &file.sections[at];
        found.sectionLine = found.entry->line;
        auto [keyHit, keyAt] = SortedArrayFind(
            found.entry->keys, [&](const KeyEntry& e) { return IniCompareNoCase(key, e.Key()); });
        if (keyHit) {
            found.keyEntry = &found.entry->keys[keyAt];
            found.keyLine = found.keyEntry->line;
            found.valueStart = found.keyEntry->valueStart;
        }
        return true;
    }
    // Unindexed files walk from the section's line to the next section line; the first matching
    // key line wins.
    std::optional<LineIt> sectionLine = WalkSection(file, section);
    if (!sectionLine)
        return false;
    found.sectionLine = *sectionLine;
    for (LineIt it = std::next(*sectionLine); it != file.lines.end(); ++it) {
        IniLine parsed = IniClassifyLine(*it);
        if (parsed.kind == IniLineKind::Section)
            break;
        if (parsed.kind == IniLineKind::Key &&
            IniCompareNoCase(WalkKey(*it, parsed.nameStart), key) == 0) {
            found.keyLine = it;
            found.valueStart = WalkValueStart(*it);
            break;
        }
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A file that is not open: scanned on disk, without character-set conversion. The first
// section of that name and in it the first key line with '=' and that key decide.
std::optional<std::string> ValueFromDisk(const char* fileName, const std::string& section,
                                         const std::string& key) {
    std::string bytes;
    if (IniReadFile(fileName, bytes) != IniReadResult::Ok)
        return std::nullopt;
    enum { Seeking, InSection, Done } state = Seeking;
    std::optional<std::string> value;
    IniSplitLines(bytes, [&](std::string_view line) {
        if (state == Done)
            return;
        IniLine parsed = IniClassifyLine(line);
        if (parsed.kind == IniLineKind::Section) {
            if (state == InSection)
                state = Done;
            else if (IniCompareNoCase(line.substr(parsed.nameStart, parsed.nameLength), section) ==
                     0)
                state = InSection;
            return;
        }
        // Lines outside the wanted section, lines that are not keys and key lines without '=' are
        // skipped. The key is the trimmed text before '='.
        size_t eq = line.find('=');
        if (state != InSection || parsed.kind != IniLineKind::Key || eq == std::string_view::npos ||
            IniCompareNoCase(Trim(line.substr(0, eq)), key) != 0)
            return;
        std::string_view v = Trim(line.substr(eq + 1));
        // An empty value leaves the result unset, so the caller falls back to its default; the
        // scan still ends here.
        if (!v.empty())
            value = std::string(v);
        state = Done;
    });
    return value;
}

// Copies at most size-1 bytes and always terminates, so size must be at least 1. A null text gives
// an empty buffer.
void CopyCut(const char* text, char* buffer, int size) {
    size_t n = text ? std::strlen(text) : 0;
    n = std::min(n, static_cast<size_t>(size - 1));
    if (n)
        std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

// The value into the buffer when it fits (shorter than the buffer), otherwise the default.
void IniGetValue(const char* section, const char* key, const char* defaultValue, char* buffer,
                 int size, const char* fileName, bool convert) {
    // A missing section, key or file name gives the default without any lookup.
    if (!section || !*section || !key || !*key || !fileName) {
        CopyCut(defaultValue, buffer, size);
        return;
    }
    IniFile* file = FindOpen(fileName);
    std::string s = section, k = key;
    std::optional<std::string> value;
    if (file) {
        // Lookups happen in the file's character set, so the names are converted before searching.
        ToFileCharset(s, file->charset);
        ToFileCharset(k, file->charset);
        Found found;
        // The value runs from valueStart to the end of the line.
        if (FindValue(*file, s, k, found) && found.keyLine)
            value = (*found.keyLine)->substr(found.valueStart);
    } else {
        value = ValueFromDisk(fileName, s, k);
    }
    // Example: with size 8, a value of 7 characters fits beside its terminator, while one of 8
    // characters gives the default.
    if (!value || value->size() >= static_cast<size_t>(size)) {
        CopyCut(defaultValue, buffer, size);
        return;
    }
    std::memcpy(buffer, value->data(), value->size());
    buffer[value->size()] = '\0';
    // Only open files know their character set; values scanned from the disk come back as the
    // file's bytes.
    if (convert && file)
        FromFileCharset(buffer, file->charset);
}

// ---- writing --------------------------------------------------------------------------------

// Texts that a line of the file could not give back as they were written are refused.
bool WritableTexts(std::string_view section, std::string_view key, std::string_view value) {
    if (section.size() > kMaxText || key.size() > kMaxText || value.size() > kMaxText)
        return false;
    for (std::string_view t : {section, key, value})
        if (t.find_first_of("\r\n") != std::string_view::npos)
            return false;
    // After blanks, the key must start with a printable character other than '[' or ';', or it
    // would read back as a section, a comment or nothing. An all-blank key fails here too.
    size_t first = key.find_first_not_of(" \t");
    bool keyLine = first != std::string_view::npos && key[first] != '[' && key[first] != ';' &&
                   static_cast<unsigned char>(key[first]) >= 32;
    return keyLine && section.find(']') == std::string_view::npos &&
           key.find('=') == std::string_view::npos;
}

void SetValue(IniFile& file, const std::string& section, const std::string& key,
              const std::string& value) {
    // Key lines are always rewritten as key=value with no blanks, so the key spans 0 to key.size()
    // and the value starts just after the '='. Example: key "Mode" and value "2" give "Mode=2",
    // with the value at offset 5.
    std::string text = key + "=" + value;
    IniLine keyLine{IniLineKind::Key, 0, key.size(), key.size() + 1};
    Found found;
    if (FindValue(file, section, key, found)) {
        // The whole line is replaced, along with any spacing it had. The index entry gets new
        // offsets for the new text; its sort position stays correct because the key compares
        // equal.
        if (found.keyLine) {
            **found.keyLine = text;
            if (found.keyEntry)
                *found.keyEntry = KeyEntry{*found.keyLine, 0, key.size(), key.size() + 1};
            return;
        }
        // After the section's last line: the one before the next section, or the file's last.
        LineIt last = found.sectionLine;
        // Example: with lines [A], x=1, a blank line and [B], last ends at the blank line, so the
        // new key goes between it and [B].
        for (LineIt it = std::next(last); it != file.lines.end(); ++it) {
            if (IniClassifyLine(*it).kind == IniLineKind::Section)
                break;
            last = it;
        }
        LineIt added = file.lines.insert(std::next(last), text);
        if (found.entry)
            AddKeyEntry(*found.entry, added, keyLine);
        return;
    }
    // An unknown section is appended, with its key, at the end of the file.
    LineIt sectionLine = file.lines.insert(file.lines.end(), "[" + section + "]");
    LineIt added = file.lines.insert(file.lines.end(), text);
    if (file.indexed) {
        // nameStart 1 skips the '['.
        IniLine parsed{IniLineKind::Section, 1, section.size(), 0};
        AddKeyEntry(AddSectionEntry(file, sectionLine, parsed), added, keyLine);
    }
}

// Called for each file about to be destroyed, including WriteBack's temporary one, since a later
// IniFile at the same address would otherwise hit a stale cached iterator.
void ForgetCaches(const IniFile* file) {
    if (g_engine.section.file == file)
        g_engine.section = {};
}

// Counts only a CHARSET line whose value is not empty.
bool HasCharset(IniFile& file) {
    Found found;
    return FindValue(file, "INI_INTERN", "CHARSET", found) && found.keyLine &&
           found.valueStart < (*found.keyLine)->size();
}

// The file's edits go onto the file as it is on disk now, read and replaced under the lock of
// its folder that the profile functions take too, so that a change another program made since
// the open is kept.
bool WriteBack(IniFile& file) {
    std::string path = IniWritePath(file.name);
    // The lock lives until the return, spanning both the fresh read and the atomic replace.
    platform::FolderLock lock(platform::FolderOf(path));
    IniFile current;
    current.name = file.name;
    current.key = file.key;
    // Reloads the disk file into a temporary with the same key and index mode, so the edits apply
    // to what is on the disk now.
    LoadResult loaded = Load(current, file.indexed);
    if (loaded == LoadResult::Missing) {
        CreateNew(current);
        current.indexed = file.indexed;
    } else if (loaded != LoadResult::Ok) {
        g_engine.lastError = INI_ERROR_IO;
        return false;
    }
    // The CHARSET line held in memory reaches the disk only if the disk file still lacks one.
    if (file.addedCharset && !HasCharset(current))
        SetValue(current, "INI_INTERN", "CHARSET", std::to_string(kCurrentCharset));
    for (const IniEdit& edit : file.edits)
        SetValue(current, edit.section, edit.key, edit.value);
    ForgetCaches(&current);
    std::string text;
    // Lines are joined with CRLF, and the last line gets no line break.
    for (const std::string& line : current.lines) {
        if (&line != &current.lines.front())
            text += "\r\n";
        text += line;
    }
    // Only files that were scrambled when opened still hold a key here.
    if (!file.key.empty()) {
        IniScramble(text.data(), text.size(), file.key.c_str());
        text.insert(0, kIniScrambledHeader, kHeaderLength);
    }
    if (!platform::WriteFileAtomically(path, text)) {
        g_engine.lastError = INI_ERROR_IO;
        return false;
    }
    // Cleared only after a successful write. On failure the edits stay, though CloseOne then
    // forgets the file anyway.
    file.modified = false;
    file.edits.clear();
    return true;
}

bool CloseOne(std::list<std::unique_ptr<IniFile>>::iterator it) {
    IniFile& file = **it;
    // Read-only or unmodified files are dropped without touching the disk. The file is erased
    // whatever WriteBack returned.
    bool ok = !(file.modified && !file.readOnly) || WriteBack(file);
    ForgetCaches(&file);
    g_engine.open.erase(it);
    return ok;
}

// A value as a decimal number; a zero counts only when the text is exactly "0".
int ParseInt(const char* text, int defaultValue) {
    // Examples: "12abc" gives 12; "abc" and "00" give the default; "99999999999" is clamped to
    // INT_MAX.
    if (!text[0])
        return defaultValue;
    long long value = std::strtoll(text, nullptr, 10);
    if (value == 0)
        return std::strcmp(text, "0") == 0 ? 0 : defaultValue;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Takes the file's character set from [INI_INTERN] CHARSET; false when the file has none.
bool ReadCharset(IniFile& file) {
    char raw[kMaxText];
    IniGetValue("INI_INTERN", "CHARSET", "", raw, sizeof(raw), file.name.c_str(), false);
    // A missing CHARSET reads as "", so ParseInt returns -5, and -5 & 0xFF is 251. No conversion
    // knows 251, so texts pass through unchanged.
    file.charset = ParseInt(raw, -5) & 0xFF;
    return raw[0] != '\0';
}

// Only allocation failure is caught. It becomes INI_ERROR_MEMORY, and the given failure value is
// returned.
template <class R, class F> R Guarded(R failure, F body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        g_engine.lastError = INI_ERROR_MEMORY;
        return failure;
    }
}

} // namespace

IniFile* IniOpen(const char* fileName, const char* key, int mode, bool readOnly) {
    return Guarded<IniFile*>(nullptr, [&]() -> IniFile* {
        // Names longer than 260 characters are refused. A null key becomes empty, and longer keys
        // are cut to 255 characters.
        if (!fileName || !*fileName || std::strlen(fileName) > kMaxName) {
            g_engine.lastError = INI_ERROR_IO;
            return nullptr;
        }
        // For a file that is already open, the key, mode and readOnly flag from its first open
        // remain.
        IniFile* file = FindOpen(fileName);
        if (!file) {
            auto created = std::make_unique<IniFile>();
            created->name = fileName;
            created->key = std::string(key ? key : "").substr(0, kMaxKey);
            created->readOnly = readOnly;
            switch (Load(*created, mode != 0)) {
            case LoadResult::Ok:
                break;
            case LoadResult::ScrambledWithoutKey:
                g_engine.lastError = INI_ERROR_NO_KEY;
                return nullptr;
            case LoadResult::Missing:
                // A missing file opened read-only has nothing to read, so the open fails instead
                // of creating the file.
                if (readOnly) {
                    g_engine.lastError = INI_ERROR_IO;
                    return nullptr;
                }
                CreateNew(*created);
                created->indexed = mode != 0;
                break;
            case LoadResult::Failed:
                g_engine.lastError = INI_ERROR_IO;
                return nullptr;
            }
            if (!created->scrambled)
                created->key.clear();
            file = created.get();
            g_engine.open.push_back(std::move(created));
        }
        // Also runs for files that are already open; a file that gained CHARSET in memory finds it
        // there and keeps its set.
        if (!ReadCharset(*file) && !file->readOnly) {
            // Recorded in memory only: the character set alone never makes the file count as
            // changed, and is written with the first real change.
            SetValue(*file, "INI_INTERN", "CHARSET", std::to_string(kCurrentCharset));
            file->addedCharset = true;
            file->charset = kCurrentCharset;
        }
        return file;
    });
}

bool IniClose(const char* fileName) {
    if (!fileName) {
        // CloseOne comes before && so that every file is closed even after a failure. With nothing
        // open, the result is false.
        bool any = !g_engine.open.empty(), ok = true;
        while (!g_engine.open.empty())
            ok = CloseOne(g_engine.open.begin()) && ok;
        return any && ok;
    }
    for (auto it = g_engine.open.begin(); it != g_engine.open.end(); ++it)
        if ((*it)->name == fileName)
            return CloseOne(it);
    return false;
}

int IniGetString(const char* section, const char* key, const char* defaultValue, char* buffer,
                 int size, const char* fileName) {
    // An invalid buffer returns 0 before anything is written.
    if (!buffer || size <= 0)
        return 0;
    return Guarded<int>(0, [&] {
        // Read with an empty default, so that a missing or empty value can be told apart from one
        // that was found.
        IniGetValue(section, key, "", buffer, size, fileName, true);
        if (!buffer[0])
            CopyCut(defaultValue, buffer, size);
        // Escapes are decoded only when a backslash appears. A failed decode gives the default,
        // which is not decoded itself.
        if (std::strchr(buffer, '\\') && !IniDecodeEscape(buffer))
            CopyCut(defaultValue, buffer, size);
        return static_cast<int>(std::strlen(buffer));
    });
}

int IniGetInt(const char* section, const char* key, int defaultValue, const char* fileName) {
    return Guarded<int>(defaultValue, [&] {
        char buffer[kMaxText];
        // Read without conversion, since only its digits matter.
        IniGetValue(section, key, "", buffer, sizeof(buffer), fileName, false);
        return ParseInt(buffer, defaultValue);
    });
}

bool IniWriteString(const char* section, const char* key, const char* value, const char* fileName,
                    bool convertValue) {
    if (!section || !*section || !key || !*key || !fileName)
        return false;
    if (!value)
        value = "";
    // The key as a reader finds it again: a blank around it would read back as another key
    // and leave the old line behind.
    std::string_view trimmedKey = Trim(key);
    if (!WritableTexts(section, trimmedKey, value))
        return false;
    return Guarded<bool>(false, [&] {
        // A file that is not open is opened writable in mode 0 just for this write, and closing it
        // at the end writes it back at once.
        IniFile* file = FindOpen(fileName);
        bool writeNow = !file;
        if (writeNow && !(file = IniOpen(fileName, nullptr, 0, false)))
            return false;
        if (file->readOnly) {
            g_engine.lastError = INI_ERROR_READ_ONLY;
            return false;
        }
        // Section and key are always converted so they match the stored lines; the value is
        // converted only when convertValue asks for it.
        std::string s = section, k(trimmedKey), v = value;
        ToFileCharset(s, file->charset);
        ToFileCharset(k, file->charset);
        if (convertValue)
            ToFileCharset(v, file->charset);
        SetValue(*file, s, k, v);
        // Recorded in the file's set, since WriteBack replays it onto lines in that set.
        file->edits.push_back({std::move(s), std::move(k), std::move(v)});
        file->modified = true;
        return writeNow ? IniClose(fileName) : true;
    });
}

bool IniWriteInt(const char* section, const char* key, int value, const char* fileName) {
    // Decimal digits need no conversion, so convertValue is false.
    return IniWriteString(section, key, std::to_string(value).c_str(), fileName, false);
}

void IniScramble(char* buffer, size_t length, const char* key) {
    if (!buffer || !key || !*key)
        return;
    size_t keyLength = std::strlen(key);
    // Folds the key's bytes into a 32-bit state. Setting the low bit keeps the state nonzero,
    // because the xorshift steps below would stay at zero forever.
    uint32_t state = 2166136261u;
    for (size_t i = 0; i < keyLength; ++i)
        state = (state ^ static_cast<unsigned char>(key[i])) * 16777619u;
    state |= 1;
    // A keystream that depends only on the key and the position, so the same call undoes it.
    for (size_t i = 0; i < length; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Each byte is XORed with the state's top byte and with the key byte at the same position.
        // Applying the same stream twice gives the input back, so Load and WriteBack use one
        // function.
        buffer[i] = static_cast<char>(buffer[i] ^ (state >> 24) ^
                                      static_cast<unsigned char>(key[i % keyLength]));
    }
}

int IniGetLastError() {
    return g_engine.lastError;
}

void IniClearLastError() {
    g_engine.lastError = 0;
}
