/*
 * A byte string held in one heap block: 4 bytes of capacity, then the text, then a terminator. An
 * empty string points at a shared static block instead of allocating. Reserve and SetLength
 * replace the block rather than growing it in place.
 */
#include "components/store/QLString.h"

#include "components/store/QLExcept.h"
#include "components/store/QardoStatus.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Capacity 0 and an empty text; never freed, never written.
unsigned char g_sharedEmpty[5] = {0, 0, 0, 0, 0};

uint32_t CapacityOf(const unsigned char* block) {
    uint32_t c;
    std::memcpy(&c, block, 4);
    return c;
}

// A zeroed block of capacity n (text empty).
unsigned char* NewBlock(uint32_t n) {
    // n + 5 bytes: 4 for the capacity, n for the text and 1 for the terminator, all zeroed.
    auto* block = static_cast<unsigned char*>(std::calloc(size_t(n) + 5, 1));
    if (!block)
        throw QLExcept(QARDO_E_MEMORY, __LINE__, "QLSTRING");
    std::memcpy(block, &n, 4);
    return block;
}

} // namespace

QLString::QLString() : m_block(g_sharedEmpty) {}

QLString::~QLString() {
    Empty();
}

bool QLString::IsShared() const {
    return m_block == g_sharedEmpty;
}

void QLString::Empty() {
    if (!IsShared())
        std::free(m_block);
    m_block = g_sharedEmpty;
}

// The new block has exactly n bytes. Up to min(old capacity, n) bytes are copied: with byteCopy as
// raw bytes, otherwise only up to the old terminator, with zeros after it.
void QLString::SetLength(uint32_t n, bool byteCopy) {
    if (n == 0) {
        Empty();
        return;
    }
    unsigned char* fresh = NewBlock(n);
    if (!IsShared()) {
        uint32_t keep = CapacityOf(m_block);
        keep = (keep < n ? keep : n);
        if (byteCopy)
            std::memcpy(fresh + 4, m_block + 4, keep + 1);
        else
            std::strncpy(reinterpret_cast<char*>(fresh + 4),
                         reinterpret_cast<const char*>(m_block + 4), keep + 1);
        fresh[4 + n] = 0;
        std::free(m_block);
    }
    m_block = fresh;
}

void QLString::Reserve(uint32_t n) {
    if (n == 0) {
        if (!IsShared())
            m_block[4] = 0;
        return;
    }
    // The capacity is rounded up to a multiple of 10: 1 to 10 gives 10, and 11 gives 20.
    uint32_t capacity = ((n - 1) / 10 + 1) * 10;
    // A block that is already big enough is reused. Otherwise the old text is dropped, not copied,
    // and either way the text ends up empty.
    if (IsShared() || n > CapacityOf(m_block)) {
        unsigned char* fresh = NewBlock(capacity);
        Empty();
        m_block = fresh;
    }
    m_block[4] = 0;
}

QLString& QLString::operator=(const char* text) {
    if (!text || !*text) {
        Empty();
        return *this;
    }
    uint32_t length = static_cast<uint32_t>(std::strlen(text));
    Reserve(length);
    std::memcpy(m_block + 4, text, size_t(length) + 1);
    return *this;
}

void QLString::Format(const char* format, ...) {
    // Reserve(1024) gives a capacity of 1030. The output is cut to that size, and the block then
    // shrinks to the written length, so "%d" with 42 ends with a capacity of 2.
    Reserve(1024);
    uint32_t capacity = CapacityOf(m_block);
    va_list args;
    va_start(args, format);
    int written =
        std::vsnprintf(reinterpret_cast<char*>(m_block + 4), size_t(capacity) + 1, format, args);
    va_end(args);
    if (written >= 1)
        SetLength(uint32_t(written) < capacity ? uint32_t(written) : capacity, false);
}

uint32_t QLString::GetLength() const {
    // The text's length, up to its terminator, not the capacity.
    return static_cast<uint32_t>(std::strlen(reinterpret_cast<const char*>(m_block + 4)));
}

const char* QLString::GetText() const {
    return reinterpret_cast<const char*>(m_block + 4);
}

uint32_t QLString::GetCapacity() const {
    return CapacityOf(m_block);
}

char* QLString::GetAt(uint32_t i) {
    // i may equal the capacity, which is the terminator slot.
    if (i > CapacityOf(m_block))
        throw QLExcept(QARDO_E_CHECKSUM, __LINE__, "QLSTRING");
    // A caller may write through the address: the shared block must never be handed out.
    if (IsShared())
        m_block = NewBlock(0);
    return reinterpret_cast<char*>(m_block + 4 + i);
}
