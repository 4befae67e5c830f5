#pragma once

#include <cstdint>

// The store's length-prefixed string: one pointer to a block of [32-bit capacity][characters]
// [NUL], or to the shared empty block (capacity 0, never freed). The capacity is not the text
// length: the text ends at its NUL. Failures throw QLExcept (-1001 no memory, -1010 index above
// the capacity).
class QLString {
public:
    QLString();
    ~QLString();
    QLString(const QLString&) = delete;
    QLString& operator=(const QLString&) = delete;

    // Frees an own block and points back at the shared empty block.
    void Empty();
    // Capacity n, keeping min(old capacity, n) characters (byte by byte with byteCopy, else up
    // to the old text's end), terminated at n. n = 0 is Empty.
    void SetLength(uint32_t n, bool byteCopy);
    // At least n characters of room (a multiple of 10); the text becomes empty.
    void Reserve(uint32_t n);
    QLString& operator=(const char* text);
    // printf-style into a capacity of 1030, then the capacity shrinks to the written length.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    uint32_t GetLength() const;
    const char* GetText() const;
    uint32_t GetCapacity() const;
    // The address of character i; throws QLExcept (-1010) when i is above the capacity.
    char* GetAt(uint32_t i);
    bool IsShared() const;

private:
    unsigned char* m_block;
};
