/*
 * Parses bytes into a list of lines, each keeping its text and line end, and classifies each as
 * blank, comment, section header, key or other text. A case-insensitive index of sections and
 * their first keys points at the list nodes. Reads go through the index. Edits insert, rewrite or
 * erase nodes, and they either extend the index in place or rebuild it with Reindex whenever a
 * node it refers to was erased. Serialize joins every line's text and end, so untouched lines come
 * back byte for byte.
 */
#include "platform/IniDocument.h"

#include <algorithm>

namespace platform {

namespace {

constexpr std::string_view kBlanks = " \t\r\f\v";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Folds only ASCII A to Z, so hash and equality agree, and names that differ outside that range
// stay distinct.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Strips one pair only when both ends are quotes: "a" in quotes gives a, and a lone quote stays as
// it is.
std::string_view StripQuotes(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

} // namespace

// Example: "  k\t" gives "k"; an empty or all-blank view gives an empty view.
std::string_view IniDocument::Trim(std::string_view s) {
    size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

size_t IniDocument::NoCaseHash::operator()(std::string_view s) const {
    // FNV-1a over the folded bytes, so names equal under NoCaseEqual hash alike.
    size_t h = 14695981039346656037ull;
    for (char c : s)
        h = (h ^ static_cast<unsigned char>(Lower(c))) * 1099511628211ull;
    return h;
}

bool IniDocument::NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

IniDocument::Line IniDocument::MakeLine(std::string text, std::string end, bool firstLine) {
    Line line;
    // A line's text ends at a NUL byte, as a C string does: what follows is kept in the file
    // but neither names nor adds anything.
    std::string_view view = std::string_view(text).substr(0, text.find('\0'));
    // The byte order mark is dropped only for classification; text keeps it, so Serialize writes
    // it back.
    if (firstLine && view.starts_with(kUtf8Bom))
        view.remove_prefix(kUtf8Bom.size());
    view = Trim(view);
    if (view.empty()) {
        // The checks run in this order, so ";a=b" is a comment and "[a]=1" is a header.
        line.kind = Kind::Blank;
    } else if (view.front() == ';') {
        line.kind = Kind::Comment;
    } else if (view.front() == '[') {
        line.kind = Kind::Section;
        // Without a ']' find gives npos, and npos - 1 lets substr run to the end: "[abc" names
        // "abc".
        line.name = Trim(view.substr(1, view.find(']') - 1));
    } else if (size_t eq = view.find('=');
               eq != std::string_view::npos && !Trim(view.substr(0, eq)).empty()) {
        // The line k = "v" gives name k, raw value "v" with its quotes, and value v; "=v" has no
        // name and counts as Text.
        line.kind = Kind::Key;
        line.name = Trim(view.substr(0, eq));
        line.rawValue = Trim(view.substr(eq + 1));
        line.value = StripQuotes(line.rawValue);
    } else {
        line.kind = Kind::Text;
    }
    line.text = std::move(text);
    line.end = std::move(end);
    return line;
}

// The moves stay defaulted because moving a std::list keeps its nodes, so the moved index still
// points into the new owner's lines.
IniDocument::IniDocument(const IniDocument& other)
    : m_lines(other.m_lines), m_newline(other.m_newline) {
    Reindex(); // the copy's index points at its own lines
}

IniDocument& IniDocument::operator=(const IniDocument& other) {
    if (this != &other) {
        m_lines = other.m_lines;
        m_newline = other.m_newline;
        Reindex();
    }
    return *this;
}

IniDocument IniDocument::Parse(std::string_view bytes) {
    IniDocument doc;
    bool endSeen = false;
    size_t pos = 0;
    // A line ends at CR LF, LF or a lone CR.
    while (pos < bytes.size()) {
        // Example: "a\r\nb\rc" gives "a" with "\r\n", "b" with "\r" and "c" with none; a final
        // line end adds no empty line.
        size_t stop = bytes.find_first_of("\r\n", pos);
        std::string_view text;
        std::string_view end;
        if (stop == std::string_view::npos) {
            text = bytes.substr(pos);
            pos = bytes.size();
        } else {
            end = bytes[stop] == '\n'                                  ? "\n"
                  : stop + 1 < bytes.size() && bytes[stop + 1] == '\n' ? "\r\n"
                                                                       : "\r";
            text = bytes.substr(pos, stop - pos);
            pos = stop + end.size();
        }
        // The first line end found becomes the newline for added lines; a file with none keeps the
        // default CR LF, and empty input gives no lines.
        if (!endSeen && !end.empty()) {
            doc.m_newline = std::string(end);
            endSeen = true;
        }
        doc.m_lines.push_back(MakeLine(std::string(text), std::string(end), doc.m_lines.empty()));
    }
    doc.Reindex();
    return doc;
}

std::string IniDocument::Serialize() const {
    std::string out;
    for (const Line& line : m_lines) {
        out += line.text;
        out += line.end;
    }
    return out;
}

void IniDocument::IndexLine(LineRef line, SectionIndex*& current) {
    if (line->kind == Kind::Section) {
        // A repeated header joins the first one's index entry, so its keys are looked up under the
        // same section.
        auto [it, added] = m_sections.try_emplace(line->name);
        if (added)
            m_sectionOrder.push_back(line->name);
        current = &it->second;
        current->headers.push_back(line);
    } else if (line->kind == Kind::Key && current) {
        if (current->keys.try_emplace(line->name, line).second)
            current->keyOrder.push_back(line->name);
    }
}

void IniDocument::Reindex() {
    // Clearing first drops the iterators to erased lines; every erasing edit calls this
    // afterwards.
    m_sections.clear();
    m_sectionOrder.clear();
    SectionIndex* current = nullptr;
    for (LineRef line = m_lines.begin(); line != m_lines.end(); ++line)
        IndexLine(line, current);
}

const IniDocument::SectionIndex* IniDocument::Find(std::string_view section) const {
    auto it = m_sections.find(Trim(section));
    return it == m_sections.end() ? nullptr : &it->second;
}

IniDocument::LineRef IniDocument::BodyEnd(LineRef header) const {
    // The index holds positions into the lines; the end position is theirs too.
    const LineRef end = const_cast<Lines&>(m_lines).end();
    LineRef i = std::next(header);
    // The body stops at the next header of any name, so comments and blanks before it belong to
    // this body.
    while (i != end && i->kind != Kind::Section)
        ++i;
    return i;
}

const IniDocument::Line* IniDocument::FindKey(std::string_view section,
                                              std::string_view key) const {
    const SectionIndex* s = Find(section);
    if (!s)
        return nullptr;
    auto it = s->keys.find(Trim(key));
    return it == s->keys.end() ? nullptr : &*it->second;
}

const std::string* IniDocument::Value(std::string_view section, std::string_view key) const {
    const Line* line = FindKey(section, key);
    return line ? &line->value : nullptr;
}

const std::string* IniDocument::RawValue(std::string_view section, std::string_view key) const {
    const Line* line = FindKey(section, key);
    return line ? &line->rawValue : nullptr;
}

bool IniDocument::HasSection(std::string_view section) const {
    return Find(section) != nullptr;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
    const SectionIndex* s = Find(section);
    return s ? s->keyOrder : std::vector<std::string>();
}

std::vector<std::string> IniDocument::SectionLines(std::string_view section) const {
    std::vector<std::string> out;
    const SectionIndex* s = Find(section);
    if (!s)
        return out;
    // Every header of the name contributes its body, so, unlike Value, a duplicated key appears
    // once per line.
    for (LineRef header : s->headers) {
        for (LineRef i = std::next(header), end = BodyEnd(header); i != end; ++i) {
            const Line& line = *i;
            if (line.kind == Kind::Key)
                out.push_back(line.name + "=" + line.rawValue);
            else if (line.kind == Kind::Text)
                out.emplace_back(Trim(std::string_view(line.text).substr(0, line.text.find('\0'))));
        }
    }
    return out;
}

IniDocument::LineRef IniDocument::Insert(LineRef at, std::string text) {
    // The old last line gains a line end when something follows it.
    if (at == m_lines.end() && !m_lines.empty() && m_lines.back().end.empty())
        m_lines.back().end = m_newline;
    // A line inserted at the front is classified as a first line, so a byte order mark there does
    // not hide its kind; every new line ends in the file's newline.
    const bool first = at == m_lines.begin();
    return m_lines.insert(at, MakeLine(std::move(text), m_newline, first));
}

// Right after the last line, without a blank line in between, so that the file keeps the shape
// the driver and the other programs that share it write. The new lines are indexed as they come:
// nothing above them moves.
void IniDocument::AppendSection(std::string_view section, const std::vector<std::string>& lines) {
    std::string header = "[";
    header += Trim(section);
    header += ']';
    SectionIndex* current = nullptr;
    // IndexLine sets current to the header's entry, new or existing, so the key lines that follow
    // join it.
    IndexLine(Insert(m_lines.end(), std::move(header)), current);
    for (const std::string& line : lines)
        IndexLine(Insert(m_lines.end(), line), current);
}

bool IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    std::string_view name = Trim(key);
    auto found = m_sections.find(Trim(section));
    // A missing section is appended at the file's end holding this one key.
    if (found == m_sections.end()) {
        AppendSection(section, {std::string(name) + "=" + std::string(value)});
        return true;
    }
    SectionIndex& s = found->second;
    if (auto it = s.keys.find(name); it != s.keys.end()) {
        Line& line = *it->second;
        std::string text = line.name + "=" + std::string(value);
        // The line is rebuilt as name=value, so "k = 1" set to 1 still becomes "k=1" and counts as
        // a change; the name keeps the file's spelling.
        if (text == line.text)
            return false;
        // Assigning in place keeps the list node, so the index's iterator and key stay valid; the
        // old line end is kept.
        line = MakeLine(std::move(text), std::move(line.end), false);
        return true; // the same key on the same line: the index stays as it is
    }
    // A new key follows the section's last key, ahead of the blank lines before the next section.
    // Keys first written in this first body of the section come first in its key order; the new
    // key goes right behind them, before those of later headers of the same name.
    LineRef header = s.headers.front();
    LineRef at = std::next(header);
    size_t keysBefore = 0;
    for (LineRef i = std::next(header), end = BodyEnd(header); i != end; ++i) {
        if (i->kind != Kind::Key)
            continue;
        // at ends up after the last key of the first body, ahead of any blanks and comments that
        // follow it; with no key it is right after the header.
        at = std::next(i);
        // Only lines that are their key's first occurrence count: a body a, b, a gives 2, matching
        // the places of a and b in keyOrder.
        if (s.keys.find(i->name)->second == i)
            ++keysBefore;
    }
    LineRef added = Insert(at, std::string(name) + "=" + std::string(value));
    s.keys.emplace(added->name, added);
    s.keyOrder.insert(s.keyOrder.begin() + static_cast<std::ptrdiff_t>(keysBefore), added->name);
    return true;
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
    const SectionIndex* s = Find(section);
    if (!s)
        return false;
    // Every line of that name goes, or a later duplicate would come to light.
    std::vector<LineRef> doomed;
    // Erasing list nodes leaves the other collected iterators valid, so all are gathered first and
    // erased after.
    for (LineRef header : s->headers)
        for (LineRef i = std::next(header), end = BodyEnd(header); i != end; ++i)
            if (i->kind == Kind::Key && NoCaseEqual()(i->name, Trim(key)))
                doomed.push_back(i);
    if (doomed.empty())
        return false;
    for (LineRef line : doomed)
        m_lines.erase(line);
    // The index held iterators to the erased lines, so it is rebuilt.
    Reindex();
    return true;
}

bool IniDocument::DeleteSection(std::string_view section) {
    const SectionIndex* s = Find(section);
    if (!s)
        return false;
    // Each erase takes a header with its whole body, comments and blanks included; each range ends
    // at the next header, so no two overlap.
    std::vector<LineRef> headers = s->headers;
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
        m_lines.erase(*it, BodyEnd(*it));
    Reindex();
    return true;
}

bool IniDocument::ReplaceSection(std::string_view section, const std::vector<std::string>& lines) {
    const SectionIndex* s = Find(section);
    if (!s) {
        AppendSection(section, lines);
        return true;
    }
    std::vector<LineRef> headers = s->headers;
    // Later headers of the name are removed with their bodies, and that alone counts as a change.
    bool changed = headers.size() > 1;
    for (size_t n = headers.size() - 1; n > 0; --n)
        m_lines.erase(headers[n], BodyEnd(headers[n]));
    // The blank lines that part this section from the next one stay.
    LineRef header = headers.front();
    LineRef bodyEnd = BodyEnd(header);
    // Example: a body of a=1 and two blank lines ends before the blanks; a body of only blanks
    // ends right after the header.
    while (bodyEnd != std::next(header) && std::prev(bodyEnd)->kind == Kind::Blank)
        --bodyEnd;
    LineRef i = std::next(header);
    size_t n = 0;
    // Compares raw texts, so "a = 1" against "a=1" counts as different.
    while (n < lines.size() && i != bodyEnd && i->text == lines[n]) {
        ++n;
        ++i;
    }
    const bool same = n == lines.size() && i == bodyEnd;
    if (!same) {
        m_lines.erase(std::next(header), bodyEnd);
        // Each line goes in before bodyEnd, so the lines keep their order and stay ahead of the
        // kept blank lines.
        for (const std::string& line : lines)
            Insert(bodyEnd, line);
        changed = true;
    }
    // An unchanged section skips the rebuild and returns false.
    if (changed)
        Reindex();
    return changed;
}

} // namespace platform
