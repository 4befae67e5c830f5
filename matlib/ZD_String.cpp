/*
 * Implements the 1-based text class on one std::string member. Most static forms copy the source
 * and call the member form, which edits in place and returns *this so calls can chain. MidOffset
 * turns a 1-based start into a 0-based offset and sends out-of-range starts back to the beginning;
 * Mid, Find, ReverseFind, Count and Replace all start from that offset. Field and word operations
 * build on Token and SimplifySpace. The character-class tests check the text against sets built by
 * CharRange.
 */
#include "matlib/ZD_String.h"

#include "platform/CodePage.h"
#include "platform/NumericLocale.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Formats one value into a 64-byte buffer; snprintf cuts longer output, which the integer formats
// used here never reach.
std::string Format(const char* format, auto value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Casts to unsigned char first so that bytes above 127 do not reach isspace as negative values.
bool IsWhite(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

ZD_String::ZD_String(long value) : m_text(Format("%ld", value)) {}
ZD_String::ZD_String(int value) : ZD_String(static_cast<long>(value)) {}
ZD_String::ZD_String(short value) : ZD_String(static_cast<long>(value)) {}
ZD_String::ZD_String(unsigned long value) : m_text(Format("%lu", value)) {}
ZD_String::ZD_String(double value) : m_text(platform::FormatDecimal("%f", value)) {}
// A null pointer gives an empty text instead of building a std::string from null.
ZD_String::ZD_String(const char* text) : m_text(text ? text : "") {}
ZD_String::ZD_String(const unsigned char* text) : ZD_String(reinterpret_cast<const char*>(text)) {}
ZD_String::ZD_String(const std::string& text) : m_text(text) {}
// Takes at most length bytes and stops earlier at a NUL, so "ab\0cd" with length 5 keeps "ab"; a
// null text or a length of 0 or less leaves the text empty.
ZD_String::ZD_String(const char* text, int length) {
    if (text && length > 0)
        m_text.assign(text, strnlen(text, static_cast<size_t>(length)));
}
// A count of 0 or less gives an empty text instead of turning a negative int into a huge size.
ZD_String::ZD_String(char c, int n) : m_text(n > 0 ? static_cast<size_t>(n) : 0, c) {}

ZD_String& ZD_String::operator=(const ZD_String& other) {
    if (this != &other)
        m_text = other.m_text;
    return *this;
}

ZD_String& ZD_String::operator=(const std::string& text) {
    // Comparing addresses catches assigning str() of this same object back to it.
    if (&text != &m_text)
        m_text = text;
    return *this;
}

ZD_String& ZD_String::operator=(const char* text) {
    m_text = text ? text : "";
    return *this;
}

ZD_String& ZD_String::operator+=(const char* text) {
    if (text)
        m_text += text;
    return *this;
}

ZD_String& ZD_String::operator+=(const ZD_String& text) {
    m_text += text.m_text;
    return *this;
}

ZD_String& ZD_String::operator+=(char c) {
    m_text += c;
    return *this;
}

ZD_String operator+(const ZD_String& a, const ZD_String& b) {
    return ZD_String(a.m_text + b.m_text);
}

long ZD_String::ToLong() const {
    return std::atol(m_text.c_str());
}

double ZD_String::ToDouble() const {
    return platform::ParseDecimal(m_text.c_str());
}

const char* ZD_String::At(unsigned pos) const {
    // Positions 0 and 1 both point at the first character; for "abc", At(3) points at "c".
    return m_text.c_str() + (pos == 0 ? 0 : pos - 1);
}

// For "ab", AtGrow(5) makes the text "ab   " and returns a pointer to its fifth character, so
// callers can write past the old end.
char* ZD_String::AtGrow(unsigned pos) {
    if (pos == 0)
        pos = 1;
    if (pos > m_text.size())
        m_text.resize(pos, ' ');
    return m_text.data() + pos - 1;
}

QVariant ZD_String::ToVariant() const {
    return QVariant(platform::ToQString(m_text));
}

ZD_String ZD_String::Reverse(const ZD_String& src) {
    return ZD_String(std::string(src.m_text.rbegin(), src.m_text.rend()));
}

ZD_String& ZD_String::MakeReverse() {
    std::reverse(m_text.begin(), m_text.end());
    return *this;
}

size_t ZD_String::MidOffset(unsigned start) const {
    // Starts from 1 to size+1 map to start-1, so for "abc" Mid(4) is empty; 0 and anything past
    // size+1 map to 0, so Mid(5) is "abc" again.
    if (start == 0 || start > m_text.size() + 1)
        return 0;
    return start - 1;
}

ZD_String ZD_String::Mid(unsigned start, unsigned count, char pad) const {
    // substr takes fewer than count characters near the end, and resize then fills up the rest:
    // "abc".Mid(2, 4, '.') gives "bc..".
    std::string part = m_text.substr(MidOffset(start), count);
    part.resize(count, pad);
    return ZD_String(part);
}

ZD_String ZD_String::Mid(unsigned start) const {
    return ZD_String(m_text.substr(MidOffset(start)));
}

ZD_String ZD_String::PadLeft(const ZD_String& src, unsigned width, char pad) {
    ZD_String s(src);
    return s.PadLeft(width, pad);
}

ZD_String& ZD_String::PadLeft(unsigned width, char pad) {
    // Shorter texts get pad characters in front; longer ones lose characters from the front, so
    // "abcdef" at width 3 keeps "def".
    if (m_text.size() < width)
        m_text.insert(0, width - m_text.size(), pad);
    else
        m_text.erase(0, m_text.size() - width);
    return *this;
}

ZD_String ZD_String::PadRight(const ZD_String& src, unsigned width, char pad) {
    ZD_String s(src);
    return s.PadRight(width, pad);
}

ZD_String& ZD_String::PadRight(unsigned width, char pad) {
    // resize pads and cuts on the right: "abcdef" at width 3 keeps "abc".
    m_text.resize(width, pad);
    return *this;
}

ZD_String ZD_String::Center(const ZD_String& src, unsigned width, char pad) {
    ZD_String s(src);
    return s.Center(width, pad);
}

ZD_String& ZD_String::Center(unsigned width, char pad) {
    size_t len = m_text.size();
    // A longer text keeps a window that starts at len/2 + len%2 - width/2: "abcdefg" at width 3
    // gives 3+1-1 = 3 and keeps "def", and "abcdef" at width 2 gives 3+0-1 = 2 and keeps "cd".
    if (len > width) {
        size_t first = len / 2 + len % 2 - width / 2; // 0-based start of the middle
        m_text = m_text.substr(first, width);
    } else if (len < width) {
        // Half the padding, rounded down, goes in front and the rest behind: "ab" at width 5
        // becomes " ab  ".
        m_text.insert(0, (width - len) / 2, pad);
        m_text.resize(width, pad);
    }
    return *this;
}

bool ZD_String::Contains(char c) const {
    return m_text.find(c) != std::string::npos;
}

bool ZD_String::Contains(const ZD_String& text) const {
    return m_text.find(text.m_text) != std::string::npos;
}

// Searches run in Mid(start) and report positions of the whole text: found + start - 1.
int16_t ZD_String::Find(char c, unsigned start) const {
    return Find(ZD_String(std::string(1, c)), start);
}

int16_t ZD_String::Find(const ZD_String& text, unsigned start) const {
    // For starts from 1 to size+1 the offset is start-1 and the result reduces to at+1, a 1-based
    // position in the whole text: "a.b.c".Find('.', 3) searches from offset 2, finds offset 3 and
    // returns 4.
    size_t at = m_text.find(text.m_text, MidOffset(start));
    if (at == std::string::npos)
        return 0;
    return static_cast<int16_t>(at - MidOffset(start) + 1 + (start ? start - 1 : 0));
}

int16_t ZD_String::ReverseFind(char c, unsigned start) const {
    return ReverseFind(ZD_String(std::string(1, c)), start);
}

int16_t ZD_String::ReverseFind(const ZD_String& text, unsigned start) const {
    size_t offset = MidOffset(start);
    // Only the last occurrence in the whole text is a candidate; it counts only if it lies at or
    // after the start: "a.b.c".ReverseFind('.') gives 4, and with start 5 the offset is 4, so the
    // result is 0.
    size_t at = m_text.rfind(text.m_text);
    if (at == std::string::npos || at < offset)
        return 0;
    return static_cast<int16_t>(at - offset + 1 + (start ? start - 1 : 0));
}

ZD_String& ZD_String::TrimLeft() {
    size_t n = 0;
    while (n < m_text.size() && IsWhite(m_text[n]))
        ++n;
    m_text.erase(0, n);
    return *this;
}

ZD_String& ZD_String::TrimRight() {
    size_t n = m_text.size();
    while (n > 0 && IsWhite(m_text[n - 1]))
        --n;
    m_text.resize(n);
    return *this;
}

ZD_String& ZD_String::Trim() {
    return TrimRight().TrimLeft();
}

ZD_String ZD_String::TrimLeft(const ZD_String& src, char ch) {
    return ZD_String(src).TrimLeft(ch);
}

ZD_String ZD_String::TrimRight(const ZD_String& src, char ch) {
    return ZD_String(src).TrimRight(ch);
}

ZD_String ZD_String::Trim(const ZD_String& src, char ch) {
    return ZD_String(src).Trim(ch);
}

ZD_String& ZD_String::TrimLeft(char ch) {
    // Builds a one-character text so that the repeated-text overload does the removal;
    // "xxaxx".Trim('x') gives "a".
    return TrimLeft(ZD_String(std::string(1, ch)));
}

ZD_String& ZD_String::TrimRight(char ch) {
    return TrimRight(ZD_String(std::string(1, ch)));
}

ZD_String& ZD_String::Trim(char ch) {
    return TrimRight(ch).TrimLeft(ch);
}

ZD_String ZD_String::TrimLeft(const ZD_String& src, const ZD_String& text) {
    return ZD_String(src).TrimLeft(text);
}

ZD_String ZD_String::TrimRight(const ZD_String& src, const ZD_String& text) {
    return ZD_String(src).TrimRight(text);
}

ZD_String ZD_String::Trim(const ZD_String& src, const ZD_String& text) {
    return ZD_String(src).Trim(text);
}

ZD_String& ZD_String::TrimLeft(const ZD_String& text) {
    const std::string& t = text.m_text;
    if (t.empty())
        return *this;
    size_t n = 0;
    // Whole copies of text are removed one after another from the front: "ababa".TrimLeft("ab")
    // leaves "a".
    while (m_text.compare(n, t.size(), t) == 0 && m_text.size() - n >= t.size())
        n += t.size();
    m_text.erase(0, n);
    return *this;
}

ZD_String& ZD_String::TrimRight(const ZD_String& text) {
    const std::string& t = text.m_text;
    if (t.empty())
        return *this;
    // Whole copies are removed from the end: "xabab".TrimRight("ab") leaves "x"; the size check
    // keeps the compare offset from going below zero.
    while (m_text.size() >= t.size() && m_text.compare(m_text.size() - t.size(), t.size(), t) == 0)
        m_text.resize(m_text.size() - t.size());
    return *this;
}

ZD_String& ZD_String::Trim(const ZD_String& text) {
    return TrimRight(text).TrimLeft(text);
}

ZD_String ZD_String::Lower(const ZD_String& src) {
    return ZD_String(src).MakeLower();
}

ZD_String ZD_String::Upper(const ZD_String& src) {
    return ZD_String(src).MakeUpper();
}

// Letters of the ASCII range only, as the "C" locale converts them.
ZD_String& ZD_String::MakeLower() {
    for (char& c : m_text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return *this;
}

ZD_String& ZD_String::MakeUpper() {
    for (char& c : m_text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return *this;
}

ZD_String ZD_String::Replace(const ZD_String& src, const ZD_String& find, const ZD_String& with,
                             unsigned start, unsigned count) {
    const std::string& f = find.m_text;
    if (f.empty())
        return src;
    unsigned limit = count == 0 ? 10000 : count;
    // The part kept in front is the part that Mid(start) leaves out, so that a start beyond
    // the end (which Mid takes as 1) does not repeat the text.
    size_t offset = src.MidOffset(start);
    size_t at = src.m_text.find(f, offset);
    if (at == std::string::npos)
        return src;
    std::string result = src.m_text.substr(0, offset);
    size_t from = offset;
    unsigned done = 0;
    // Each match copies the source between the previous match and this one, then the replacement,
    // and the next search starts behind the match in the source, so inserted text is never
    // searched: "a-b-c" with start 3 keeps "a-" and gives "a-b+c".
    while (at != std::string::npos && done < limit) {
        result.append(src.m_text, from, at - from);
        result += with.m_text;
        from = at + f.size();
        ++done;
        at = src.m_text.find(f, from);
    }
    result.append(src.m_text, from, std::string::npos);
    return ZD_String(result);
}

ZD_String& ZD_String::Replace(const ZD_String& find, const ZD_String& with, unsigned start,
                              unsigned count) {
    *this = Replace(*this, find, with, start, count);
    return *this;
}

ZD_String ZD_String::Delete(const ZD_String& src, unsigned start, unsigned count) {
    return ZD_String(src).Delete(start, count);
}

ZD_String& ZD_String::Delete(unsigned start, unsigned count) {
    // A start outside 1..size changes nothing; erase cuts count to what remains, so
    // "abcdef".Delete(5, 9) gives "abcd".
    if (start >= 1 && start <= m_text.size())
        m_text.erase(start - 1, count);
    return *this;
}

ZD_String ZD_String::Truncate(const ZD_String& src, unsigned start) {
    return ZD_String(src).Truncate(start);
}

ZD_String& ZD_String::Truncate(unsigned start) {
    // Keeps the start-1 characters in front of start: "abcdef".Truncate(3) gives "ab"; a start of
    // 0 or past the end leaves the text as it is.
    if (start >= 1 && start <= m_text.size())
        m_text.resize(start - 1);
    return *this;
}

ZD_String ZD_String::Insert(const ZD_String& src, const ZD_String& text, unsigned keep, char pad) {
    return ZD_String(src).InsertAfter(text, keep, pad);
}

ZD_String& ZD_String::Insert(const ZD_String& text, unsigned pos, char pad) {
    // Position 0 counts as 1, and pos-1 characters stay in front.
    return InsertAfter(text, pos == 0 ? 0 : pos - 1, pad);
}

ZD_String& ZD_String::InsertAfter(const ZD_String& text, unsigned keep, char pad) {
    // A keep beyond the end pads first: "ab".InsertAfter("X", 4, '.') gives "ab..X".
    if (m_text.size() < keep)
        m_text.resize(keep, pad);
    m_text.insert(keep, text.m_text);
    return *this;
}

unsigned ZD_String::Count(const ZD_String& text, unsigned start) const {
    const std::string& t = text.m_text;
    if (t.empty())
        return 0;
    unsigned n = 0;
    // Each next search starts behind the whole match, so "aaaa" counts "aa" twice, not three
    // times.
    for (size_t at = m_text.find(t, MidOffset(start)); at != std::string::npos;
         at = m_text.find(t, at + t.size()))
        ++n;
    return n;
}

unsigned ZD_String::Count(char c, unsigned n) const {
    if (n == 0 || n > m_text.size())
        return 0;
    // Counts runs by searching for n copies of c: "aaaaa".Count('a', 2) gives 2.
    return Count(ZD_String(c, static_cast<int>(n)), 1);
}

unsigned ZD_String::CountFields(char sep) const {
    if (m_text.empty())
        return 0;
    // Fields are the separators plus one, empty fields included: "a,,b" has 3; an empty text has
    // none.
    return Count(sep, 1) + 1;
}

ZD_String ZD_String::Token(const ZD_String& src, unsigned n, char sep) {
    if (n == 0)
        return ZD_String();
    size_t from = 0;
    // Skips n-1 separators; if the text runs out first the field does not exist and the result is
    // empty. For "a,b,c" with ',', field 2 is "b" and field 4 is empty.
    for (unsigned field = 1; field < n; ++field) {
        size_t at = src.m_text.find(sep, from);
        if (at == std::string::npos)
            return ZD_String();
        from = at + 1;
    }
    size_t end = src.m_text.find(sep, from);
    // Without a following separator the field runs to the end.
    return ZD_String(src.m_text.substr(from, end == std::string::npos ? end : end - from));
}

ZD_String ZD_String::GetToken(unsigned n, char sep) const {
    return Token(*this, n, sep);
}

ZD_String& ZD_String::SetToken(const ZD_String& value, unsigned n, char sep) {
    if (n == 0)
        return *this;
    unsigned separators = Count(sep, 1);
    // Missing separators are appended first so that the walk below finds each one:
    // "a".SetToken("x", 3, ',') becomes "a,," and then "a,,x".
    if (separators < n - 1)
        m_text.append(n - 1 - separators, sep);
    size_t fieldStart = 0;
    for (unsigned field = 1; field < n; ++field)
        fieldStart = m_text.find(sep, fieldStart) + 1;
    size_t fieldEnd = m_text.find(sep, fieldStart);
    // The separator that ends field n and everything after it stay; only the field's own text is
    // replaced.
    std::string tail = fieldEnd == std::string::npos ? std::string() : m_text.substr(fieldEnd);
    m_text = m_text.substr(0, fieldStart) + value.m_text + tail;
    return *this;
}

unsigned ZD_String::CountWords() const {
    // SimplifySpace first, so a run of white space separates words only once and leading or
    // trailing blanks make no empty words.
    return SimplifySpace(*this).CountFields(' ');
}

ZD_String ZD_String::GetWord(unsigned n) const {
    return Token(SimplifySpace(*this), n, ' ');
}

unsigned ZD_String::FindWord(const ZD_String& word) const {
    ZD_String words = SimplifySpace(*this);
    unsigned found = 0;
    // The loop runs to the end, so the index of the last matching word wins; 0 means no match.
    for (unsigned i = 1, count = words.CountFields(' '); i <= count; ++i)
        if (words.GetToken(i, ' ') == word)
            found = i;
    return found;
}

ZD_String ZD_String::SimplifySpace(const ZD_String& src, unsigned n, char c) {
    return ZD_String(src).SimplifySpace(n, c);
}

ZD_String& ZD_String::SimplifySpace(unsigned n, char c) {
    // Bytes 9 to 13 become spaces before trimming, so they trim and collapse like spaces.
    for (char& ch : m_text)
        if (ch >= 9 && ch <= 13)
            ch = ' ';
    Trim();
    std::string out;
    for (char ch : m_text)
        if (ch != ' ' || out.empty() || out.back() != ' ')
            out += ch;
    // Each remaining space becomes n copies of c, and n 0 removes them: "  a\t\tb " with n 2 and c
    // '_' ends as "a__b".
    if (!(n == 1 && c == ' ')) {
        std::string spread;
        for (char ch : out) {
            if (ch == ' ')
                spread.append(n, c);
            else
                spread += ch;
        }
        out = std::move(spread);
    }
    m_text = std::move(out);
    return *this;
}

// Only the last `anySeq` is kept as the point to retry from.
bool ZD_String::Like(const ZD_String& pattern, char anySeq, char anyOne) const {
    const std::string& p = pattern.m_text;
    const std::string& t = m_text;
    // Equal texts match even when the pattern holds wildcard characters; an empty pattern
    // therefore matches only an empty text.
    if (t == p)
        return true;
    if (p.empty())
        return false;
    size_t pi = 0, ti = 0;
    bool haveRestart = false;
    size_t restartPattern = 0, attemptStart = 0;
    while (pi < p.size()) {
        if (p[pi] == anySeq) {
            // A trailing anySeq matches whatever is left of the text.
            if (pi + 1 == p.size())
                return true;
            // Remembers where the pattern goes on behind anySeq and where in the text the current
            // attempt began.
            haveRestart = true;
            restartPattern = ++pi;
            attemptStart = ti;
            continue;
        }
        if (ti >= t.size())
            return false;
        if (p[pi] == anyOne || p[pi] == t[ti]) {
            ++pi;
            ++ti;
        } else if (!haveRestart) {
            return false;
        } else {
            pi = restartPattern;
            ti = ++attemptStart;
        }
    }
    // The pattern is used up, and the match holds only if the text is too.
    return ti == t.size();
}

ZD_String ZD_String::CharRange(unsigned char from, unsigned char to) {
    std::string set;
    // A from greater than to gives an empty set; the unsigned loop variable lets to be 255 without
    // wrapping.
    for (unsigned c = from; c <= to; ++c)
        set += static_cast<char>(c);
    return ZD_String(set);
}

bool ZD_String::ConsistsOf(const ZD_String& set) const {
    // An empty text has no character outside the set, so it passes every Is test below.
    return m_text.find_first_not_of(set.m_text) == std::string::npos;
}

bool ZD_String::IsAlpha() const {
    return ConsistsOf(CharRange('A', 'Z') + CharRange('a', 'z'));
}

bool ZD_String::IsAlnum() const {
    return ConsistsOf(CharRange('A', 'Z') + CharRange('a', 'z') + CharRange('0', '9'));
}

bool ZD_String::IsAscii() const {
    // The range starts at 1, so a NUL byte fails.
    return ConsistsOf(CharRange(1, 127));
}

bool ZD_String::IsBinary() const {
    return ConsistsOf("01");
}

bool ZD_String::IsControl() const {
    return ConsistsOf(CharRange(1, 31) + CharRange(127, 127));
}

bool ZD_String::IsDigit() const {
    return ConsistsOf(CharRange('0', '9'));
}

bool ZD_String::IsGraph() const {
    return ConsistsOf(CharRange(33, 126));
}

bool ZD_String::IsHex() const {
    return ConsistsOf(CharRange('0', '9') + CharRange('A', 'F') + CharRange('a', 'f'));
}

bool ZD_String::IsLower() const {
    return ConsistsOf(CharRange('a', 'z'));
}

bool ZD_String::IsPrint() const {
    return ConsistsOf(CharRange(32, 126));
}

bool ZD_String::IsUpper() const {
    return ConsistsOf(CharRange('A', 'Z'));
}

bool ZD_String::IsSpace() const {
    // Bytes 9 to 13 and the space, the same bytes SimplifySpace treats as blank.
    return ConsistsOf(CharRange(9, 13) + CharRange(32, 32));
}

ZD_String ZD_String::ReadUntil(std::istream& stream, char delim) {
    std::string text;
    // get consumes the delimiter, so the next read starts behind it; a failed stream ends the text
    // like end of file.
    for (int c = stream.get(); stream && c != std::char_traits<char>::eof() && c != delim;
         c = stream.get())
        text += static_cast<char>(c);
    return ZD_String(text);
}
