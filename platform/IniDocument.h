#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// An ini file as lines, with an index for lookups. A line ends at CR LF, LF or a lone CR, and its
// text counts up to a NUL byte. Every line keeps its bytes and its own line end, so that an edit
// changes only the lines it touches. Section and key names compare without
// ASCII letter case; a section named twice counts as one, and of keys named twice the first
// one wins. Lines keep their place in memory while others come and go, so that adding a key or a
// section costs the length of its section, not of the whole file.
namespace platform {

class IniDocument {
public:
    IniDocument() = default;
    IniDocument(const IniDocument& other);
    IniDocument& operator=(const IniDocument& other);
    IniDocument(IniDocument&&) noexcept = default;
    IniDocument& operator=(IniDocument&&) noexcept = default;

    // Accepts any bytes: lines that are neither sections, keys nor comments are kept as they are.
    static IniDocument Parse(std::string_view bytes);
    std::string Serialize() const;

    // The text without the blanks that parsing drops around names, values and lines (space,
    // tab, CR, form feed, vertical tab). A writer checks a name or value with this, so that what
    // it writes reads back as written.
    static std::string_view Trim(std::string_view s);

    // The value of the key (trimmed, one pair of surrounding quotes stripped), or null.
    const std::string* Value(std::string_view section, std::string_view key) const;
    // The value as written: trimmed, quotes kept.
    const std::string* RawValue(std::string_view section, std::string_view key) const;
    bool HasSection(std::string_view section) const;
    // Names as first written in the file, in file order, each once.
    const std::vector<std::string>& SectionNames() const { return m_sectionOrder; }
    std::vector<std::string> KeyNames(std::string_view section) const;
    // The section's key lines "key=value" (value trimmed, quotes kept) and other text lines,
    // in file order; comments and blank lines left out.
    std::vector<std::string> SectionLines(std::string_view section) const;

    // Edits; each returns whether the document changed. Names and lines must be free of line
    // ends; the caller checks that.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view section);
    // Replaces the section's body by `lines`; creates the section when missing.
    bool ReplaceSection(std::string_view section, const std::vector<std::string>& lines);

private:
    enum class Kind { Blank, Comment, Section, Key, Text };
    struct Line {
        std::string text; // without its line end
        std::string end;  // "\r\n", "\n", "\r", or "" for a last line without one
        Kind kind = Kind::Blank;
        std::string name;     // section or key name, trimmed
        std::string rawValue; // trimmed
        std::string value;    // trimmed, quotes stripped
    };
    struct NoCaseHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const;
    };
    struct NoCaseEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };
    template <class T>
    using NoCaseMap = std::unordered_map<std::string, T, NoCaseHash, NoCaseEqual>;
    using Lines = std::list<Line>;
    using LineRef = Lines::iterator;
    struct SectionIndex {
        std::vector<LineRef> headers;      // every header line of this name
        NoCaseMap<LineRef> keys;           // first line of each key
        std::vector<std::string> keyOrder; // as first written
    };

    static Line MakeLine(std::string text, std::string end, bool firstLine);
    void Reindex();
    // Adds one line to the index; `current` is the section the lines above it belong to.
    void IndexLine(LineRef line, SectionIndex*& current);
    const SectionIndex* Find(std::string_view section) const;
    const Line* FindKey(std::string_view section, std::string_view key) const;
    // The lines from the one after `header` up to this end are the body of its section.
    LineRef BodyEnd(LineRef header) const;
    LineRef Insert(LineRef at, std::string text);
    void AppendSection(std::string_view section, const std::vector<std::string>& lines);

    Lines m_lines;
    std::string m_newline = "\r\n"; // the file's own line end, for new lines
    NoCaseMap<SectionIndex> m_sections;
    std::vector<std::string> m_sectionOrder;
};

} // namespace platform
