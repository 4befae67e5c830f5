#include "jobs/KX_TaggedRecord.h"

#include <cstdlib>

long KX_TaggedRecord::GetValueAsInt(int i) const {
    // strtol skips leading white space and stops at the first non-digit, giving 0 for none.
    return std::strtol(GetValue(i).c_str(), nullptr, 10);
}

double KX_TaggedRecord::GetValueAsDouble(int i) const {
    return std::strtod(GetValue(i).c_str(), nullptr);
}

void KX_TaggedRecord::AppendBlob(const uint8_t* bytes, uint32_t n) {
    m_blobLength += n;
    if (!m_countOnly && n > 0) {
        m_blob.insert(m_blob.end(), bytes, bytes + n);
    }
}

void KX_TaggedRecord::AdjustBlobLength(int64_t delta) {
    int64_t length = static_cast<int64_t>(m_blobLength) + delta;
    m_blobLength = length < 0 ? 0 : static_cast<uint32_t>(length);
    // Kept bytes follow the length so that a taken-back end tag is not written as blob data.
    if (!m_countOnly && m_blob.size() > m_blobLength) {
        m_blob.resize(m_blobLength);
    }
}

std::string KX_TaggedRecord::Format(const std::string& open, const std::string& close,
                                    const std::string& separator,
                                    const std::string& valueSeparator) const {
    if (!m_blob.empty() && m_blobLength > 0) {
        return std::string(m_blob.begin(), m_blob.end());
    }
    std::string text = open + m_name;
    if (!m_values.empty()) {
        text += separator;
        for (size_t i = 0; i < m_values.size(); ++i) {
            if (i > 0) {
                text += valueSeparator;
            }
            text += m_values[i];
        }
    }
    text += close;
    return text;
}

KX_TaggedRecord KX_TaggedRecord::CountedCopy() const {
    KX_TaggedRecord copy(m_name);
    copy.m_values = m_values;
    copy.m_blobLength = m_blobLength;
    copy.m_countOnly = true;
    copy.m_source = m_source;
    copy.m_fileOffset = m_fileOffset;
    return copy;
}
