#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A byte buffer that commands are appended to; it grows in steps of 1024 bytes and is handed to
// the transport as it stands (pointer and length, no copy). A buffer that cannot grow throws
// std::bad_alloc and keeps what it held.
//
// A buffer that keeps commands takes each Write as one command, so that it can hand its front
// over in whole commands: a command is never cut.
class KX_StreamBuffer {
public:
    static constexpr size_t kGrowStep = 1024;

    explicit KX_StreamBuffer(bool keepsCommands = false) : m_keepsCommands(keepsCommands) {}

    void Write(const unsigned char* data, size_t length);
    void WriteByte(unsigned char byte) { Write(&byte, 1); }
    // Position and length back to 0; the storage stays for the next fill.
    void Empty() {
        m_bytes.clear();
        m_ends.clear();
    }
    const unsigned char* Data() const { return m_bytes.data(); }
    size_t Length() const { return m_bytes.size(); }

    // A buffer that keeps commands: the bytes of the whole commands at its front that fit
    // within `most` bytes.
    size_t WholeCommandsWithin(size_t most) const;
    // Removes the front `length` bytes, which end a command; the later ones move up.
    void DropFront(size_t length);

private:
    std::vector<unsigned char> m_bytes;
    bool m_keepsCommands;
    std::vector<size_t> m_ends; // where each command ends, when commands are kept
};
