#include "laser/KX_StreamBuffer.h"

void KX_StreamBuffer::Write(const unsigned char* data, size_t length) {
    if (length == 0)
        return;
    const size_t needed = m_bytes.size() + length;
    if (needed > m_bytes.capacity())
        m_bytes.reserve((needed + kGrowStep - 1) / kGrowStep * kGrowStep);
    m_bytes.insert(m_bytes.end(), data, data + length);
}
