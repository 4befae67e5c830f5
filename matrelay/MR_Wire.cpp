/*
 * Turns frames into bytes and a byte stream back into frames. Encode visits the variant with
 * Encoder, which writes the length field, the kind byte and the body at fixed offsets. FrameReader
 * keeps received bytes in m_buffer, with m_start at the first byte not yet returned. Append adds
 * bytes, and each Next cuts at most one frame, so a caller loops on Next until it stops returning
 * Ready. After Next sets m_malformed, Append drops its input and Next keeps returning Malformed.
 */
#include "matrelay/MR_Wire.h"

#include "platform/ByteOrder.h"

#include <algorithm>

namespace mr_wire {

namespace {

// The high half goes first, so all eight bytes are big-endian; GetBE64 joins them in the same
// order.
void PutBE64(unsigned char* p, uint64_t v) {
    PutBE32(p, uint32_t(v >> 32));
    PutBE32(p + 4, uint32_t(v));
}

uint64_t GetBE64(const unsigned char* p) {
    return (uint64_t(GetBE32(p)) << 32) | GetBE32(p + 4);
}

struct Encoder {
    std::string operator()(const Request& r) const {
        unsigned char b[kLengthSize + kRequestLength];
        PutBE16(b, uint16_t(kRequestLength));
        b[2] = uint8_t(FrameKind::Request);
        // The body starts at b + 2, so these offsets are the decoder's body offsets plus
        // kLengthSize: message at body + 1 is b + 3 here.
        PutBE32(b + 3, r.message);
        PutBE64(b + 7, r.wParam);
        PutBE64(b + 15, uint64_t(r.lParam));
        return std::string(reinterpret_cast<const char*>(b), sizeof b);
    }
    std::string operator()(const Select& s) const {
        // The length field must stay within kMaxFrameLength: a 2000-byte text is cut to 1019
        // bytes, and the length field then reads 1024.
        const size_t textSize = std::min(s.text.size(), kMaxSelectText);
        unsigned char b[kLengthSize + kSelectHeaderLength];
        PutBE16(b, uint16_t(kSelectHeaderLength + textSize));
        b[2] = uint8_t(FrameKind::Select);
        PutBE16(b + 3, s.command);
        PutBE16(b + 5, s.comboBox);
        return std::string(reinterpret_cast<const char*>(b), sizeof b) + s.text.substr(0, textSize);
    }
    std::string operator()(const Done& d) const {
        unsigned char b[kLengthSize + kDoneLength];
        PutBE16(b, uint16_t(kDoneLength));
        b[2] = uint8_t(FrameKind::Done);
        PutBE64(b + 3, uint64_t(d.result));
        return std::string(reinterpret_cast<const char*>(b), sizeof b);
    }
};

} // namespace

std::string Encode(const Frame& frame) {
    return std::visit(Encoder{}, frame);
}

void FrameReader::Append(const char* data, size_t size) {
    if (m_malformed)
        return;
    // Drop what was consumed before the buffer grows.
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > kMaxFrameLength) {
        m_buffer.erase(0, m_start);
        m_start = 0;
    }
    m_buffer.append(data, size);
}

FrameReader::Status FrameReader::Next(Frame& frame) {
    if (m_malformed)
        return Status::Malformed;
    if (Pending() < kLengthSize)
        return Status::NeedMore;
    const auto* p = reinterpret_cast<const unsigned char*>(m_buffer.data()) + m_start;
    const size_t length = GetBE16(p);
    // A length of 0 leaves no kind byte to read.
    if (length == 0 || length > kMaxFrameLength) {
        m_malformed = true;
        return Status::Malformed;
    }
    // m_start stays put, so the next call reads this length field again once more bytes have
    // arrived.
    if (Pending() < kLengthSize + length)
        return Status::NeedMore;
    const unsigned char* body = p + kLengthSize;
    bool ok = false;
    // A kind byte that matches no case leaves ok false, so it is treated as malformed, like a
    // wrong length.
    switch (FrameKind(body[0])) {
    case FrameKind::Request:
        if ((ok = length == kRequestLength))
            frame = Request{GetBE32(body + 1), GetBE64(body + 5), int64_t(GetBE64(body + 13))};
        break;
    case FrameKind::Select:
        // The text is whatever follows the header: a length of 8 carries 3 text bytes, and a
        // length of 5 carries an empty text.
        if ((ok = length >= kSelectHeaderLength))
            frame = Select{GetBE16(body + 1), GetBE16(body + 3),
                           std::string(reinterpret_cast<const char*>(body) + kSelectHeaderLength,
                                       length - kSelectHeaderLength)};
        break;
    case FrameKind::Done:
        if ((ok = length == kDoneLength))
            frame = Done{int64_t(GetBE64(body + 1))};
        break;
    }
    if (!ok) {
        m_malformed = true;
        return Status::Malformed;
    }
    m_start += kLengthSize + length;
    return Status::Ready;
}

} // namespace mr_wire
