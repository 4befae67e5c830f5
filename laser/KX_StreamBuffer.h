#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A byte buffer that commands are appended to; it grows in steps of 1024 bytes and is handed to
// the transport as it stands (pointer and length, no copy). A buffer that cannot grow throws
// std::bad_alloc and keeps what it held.
class KX_StreamBuffer {
public:
    static constexpr size_t kGrowStep = 1024;

    void Write(const unsigned char* data, size_t length);
    void WriteByte(unsigned char byte) { Write(&byte, 1); }
    // Position and length back to 0; the storage stays for the next fill.
    void Empty() { m_bytes.clear(); }
    const unsigned char* Data() const { return m_bytes.data(); }
    size_t Length() const { return m_bytes.size(); }

private:
    std::vector<unsigned char> m_bytes;
};
