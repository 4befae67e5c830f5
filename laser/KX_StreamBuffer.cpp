#include "laser/KX_StreamBuffer.h"

#include <algorithm>

void KX_StreamBuffer::Write(const unsigned char* data, size_t length) {
    if (length == 0)
        return;
    const size_t needed = m_bytes.size() + length;
    if (needed > m_bytes.capacity())
        m_bytes.reserve((needed + kGrowStep - 1) / kGrowStep * kGrowStep);
    // Room for the command's end is made first, so that a failure leaves the buffer as it was.
    if (m_keepsCommands && m_ends.size() == m_ends.capacity())
        m_ends.reserve(std::max<size_t>(16, 2 * m_ends.capacity()));
    m_bytes.insert(m_bytes.end(), data, data + length);
    if (m_keepsCommands)
        m_ends.push_back(needed);
}

size_t KX_StreamBuffer::WholeCommandsWithin(size_t most) const {
    // The last command end not beyond `most`.
    auto past = std::upper_bound(m_ends.begin(), m_ends.end(), most);
    return past == m_ends.begin() ? 0 : *(past - 1);
}

void KX_StreamBuffer::DropFront(size_t length) {
    length = std::min(length, m_bytes.size());
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + std::ptrdiff_t(length));
    auto kept = std::upper_bound(m_ends.begin(), m_ends.end(), length);
    m_ends.erase(m_ends.begin(), kept);
    for (size_t& end : m_ends)
        end -= length;
}
