#pragma once

#include <QVariant>

#include <cstdint>
#include <istream>
#include <string>

// The text type of the material library and of the manager's material records. Positions count
// from 1 and a failed search gives 0. Most operations come twice: a static form that returns a
// new string and a member that changes the object itself. Characters are single bytes of the
// current code page.
class ZD_String {
public:
    ZD_String() = default;
    ZD_String(const ZD_String&) = default;
    ZD_String(ZD_String&&) noexcept = default;
    explicit ZD_String(long value);
    explicit ZD_String(int value);
    explicit ZD_String(short value);
    explicit ZD_String(unsigned long value);
    explicit ZD_String(double value);
    ZD_String(const char* text);
    ZD_String(const unsigned char* text);
    ZD_String(const std::string& text);
    ZD_String(const char* text, int length);
    ZD_String(char c, int n);
    virtual ~ZD_String() = default;

    ZD_String& operator=(const ZD_String& other);
    ZD_String& operator=(ZD_String&& other) noexcept = default;
    ZD_String& operator=(const std::string& text);
    ZD_String& operator=(const char* text);
    ZD_String& operator+=(const char* text);
    ZD_String& operator+=(const ZD_String& text);
    ZD_String& operator+=(char c);

    long ToLong() const;
    double ToDouble() const;
    unsigned GetLength() const { return static_cast<unsigned>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    const char* c_str() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }

    // The character at a 1-based position (0 counts as 1). No check against the length.
    const char* At(unsigned pos) const;
    // As At, writable; a position beyond the end first extends the text with spaces to it.
    char* AtGrow(unsigned pos);
    ZD_String& Self() { return *this; }
    virtual QVariant ToVariant() const;

    static ZD_String Reverse(const ZD_String& src);
    ZD_String& MakeReverse();

    // `count` characters from `start`, filled up with `pad` when fewer remain.
    ZD_String Mid(unsigned start, unsigned count, char pad = ' ') const;
    // The characters from `start` on. A start more than one position beyond the end counts as 1.
    ZD_String Mid(unsigned start) const;

    static ZD_String PadLeft(const ZD_String& src, unsigned width, char pad = ' ');
    ZD_String& PadLeft(unsigned width, char pad = ' ');
    static ZD_String PadRight(const ZD_String& src, unsigned width, char pad = ' ');
    ZD_String& PadRight(unsigned width, char pad = ' ');
    static ZD_String Center(const ZD_String& src, unsigned width, char pad = ' ');
    ZD_String& Center(unsigned width, char pad = ' ');

    bool Contains(char c) const;
    bool Contains(const ZD_String& text) const;
    int16_t Find(char c, unsigned start = 1) const;
    int16_t Find(const ZD_String& text, unsigned start = 1) const;
    int16_t ReverseFind(char c, unsigned start = 1) const;
    int16_t ReverseFind(const ZD_String& text, unsigned start = 1) const;

    // White space as the C library classifies it. The copy forms take the character or text to
    // remove; the white-space copy form is ZD_String(src).Trim().
    ZD_String& TrimLeft();
    ZD_String& TrimRight();
    ZD_String& Trim();
    static ZD_String TrimLeft(const ZD_String& src, char ch);
    static ZD_String TrimRight(const ZD_String& src, char ch);
    static ZD_String Trim(const ZD_String& src, char ch);
    ZD_String& TrimLeft(char ch);
    ZD_String& TrimRight(char ch);
    ZD_String& Trim(char ch);
    static ZD_String TrimLeft(const ZD_String& src, const ZD_String& text);
    static ZD_String TrimRight(const ZD_String& src, const ZD_String& text);
    static ZD_String Trim(const ZD_String& src, const ZD_String& text);
    ZD_String& TrimLeft(const ZD_String& text);
    ZD_String& TrimRight(const ZD_String& text);
    ZD_String& Trim(const ZD_String& text);

    static ZD_String Lower(const ZD_String& src);
    static ZD_String Upper(const ZD_String& src);
    ZD_String& MakeLower();
    ZD_String& MakeUpper();

    // Non-overlapping replacement from `start`, at most `count` times (0 means 10000). The
    // replacement text is never searched again; an empty search text changes nothing.
    static ZD_String Replace(const ZD_String& src, const ZD_String& find, const ZD_String& with,
                             unsigned start = 1, unsigned count = 0);
    ZD_String& Replace(const ZD_String& find, const ZD_String& with, unsigned start = 1,
                       unsigned count = 0);

    static ZD_String Delete(const ZD_String& src, unsigned start, unsigned count);
    ZD_String& Delete(unsigned start, unsigned count);
    static ZD_String Truncate(const ZD_String& src, unsigned start);
    ZD_String& Truncate(unsigned start);

    static ZD_String Insert(const ZD_String& src, const ZD_String& text, unsigned keep,
                            char pad = ' ');
    // Inserts so that the text starts at 1-based `pos`.
    ZD_String& Insert(const ZD_String& text, unsigned pos, char pad = ' ');
    // Keeps the first `keep` characters (padding with `pad` when shorter), then `text`, then
    // the rest.
    ZD_String& InsertAfter(const ZD_String& text, unsigned keep, char pad = ' ');

    // Non-overlapping occurrences of `text` from `start` on; an empty text counts 0.
    unsigned Count(const ZD_String& text, unsigned start = 1) const;
    // Non-overlapping runs of `n` characters `c` in the whole text; n 0 counts 0.
    unsigned Count(char c, unsigned n) const;

    unsigned CountFields(char sep) const;
    static ZD_String Token(const ZD_String& src, unsigned n, char sep);
    ZD_String GetToken(unsigned n, char sep) const;
    ZD_String& SetToken(const ZD_String& value, unsigned n, char sep);

    unsigned CountWords() const;
    ZD_String GetWord(unsigned n) const;
    unsigned FindWord(const ZD_String& word) const;

    static ZD_String SimplifySpace(const ZD_String& src, unsigned n = 1, char c = ' ');
    ZD_String& SimplifySpace(unsigned n = 1, char c = ' ');

    bool Like(const ZD_String& pattern, char anySeq = '*', char anyOne = '?') const;

    static ZD_String CharRange(unsigned char from, unsigned char to);
    bool ConsistsOf(const ZD_String& set) const;
    bool IsAlpha() const;
    bool IsAlnum() const;
    bool IsAscii() const;
    bool IsBinary() const;
    bool IsControl() const;
    bool IsDigit() const;
    bool IsGraph() const;
    bool IsHex() const;
    bool IsLower() const;
    bool IsPrint() const;
    bool IsUpper() const;
    bool IsSpace() const;

    // Characters up to `delim` or the end of the stream, without the delimiter.
    static ZD_String ReadUntil(std::istream& stream, char delim);

    friend bool operator==(const ZD_String& a, const ZD_String& b) { return a.m_text == b.m_text; }
    friend bool operator==(const ZD_String& a, const char* b) { return a.m_text == b; }
    friend auto operator<=>(const ZD_String& a, const ZD_String& b) {
        return a.m_text <=> b.m_text;
    }
    friend ZD_String operator+(const ZD_String& a, const ZD_String& b);

private:
    // The 0-based offset where Mid(start) begins.
    size_t MidOffset(unsigned start) const;

    std::string m_text;
};
