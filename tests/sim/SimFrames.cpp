/*
 * Builds engraver-link frames byte by byte in big-endian order, closing each section with the
 * fixtures' Crc16Arc checksum of that section alone, written big-endian. A protocol type 2 frame
 * has one checksum over its 12-byte header and one over its payload. A protocol type 4 frame
 * checks its header, its immediate part and its data part separately. Engraver frames of type 2
 * reuse the host layout with a zero counter, and StatusRecord2 builds a payload for them.
 */
#include "tests/sim/SimFrames.h"

#include "tests/fixtures/Crc16Arc.h"

namespace kxsim {

namespace {

// Checksums only the bytes from `from` to the current end, so each call must come right after its
// section is appended and before the next section goes in.
void PutCrc(Bytes& v, size_t from) {
    AppendBE16(v, fixtures::Crc16Arc(v.data() + from, v.size() - from));
}

} // namespace

void AppendBE16(Bytes& v, uint16_t x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}

void AppendBE32(Bytes& v, uint32_t x) {
    AppendBE16(v, uint16_t(x >> 16));
    AppendBE16(v, uint16_t(x));
}

Bytes HostFrame2(uint16_t id, uint16_t counter, uint8_t flagsKind, uint8_t coding,
                 const Bytes& payload) {
    Bytes f = {0xFF, 0xA5, 0xA5, 0xA5};
    AppendBE16(f, id);
    AppendBE16(f, counter);
    f.push_back(flagsKind);
    f.push_back(coding);
    AppendBE16(f, uint16_t(payload.size()));
    // The header is 4 preamble bytes, id 2, counter 2, flags 1, coding 1 and length 2, which makes
    // 12 bytes; with its checksum it is 14 bytes, so the payload starts at 14.
    PutCrc(f, 0);
    f.insert(f.end(), payload.begin(), payload.end());
    PutCrc(f, 14);
    return f;
}

Bytes EngraverFrame2(uint16_t id, uint8_t kind, uint8_t coding, const Bytes& payload) {
    return HostFrame2(id, 0, kind, coding, payload);
}

Bytes HostFrame4(uint8_t id, const Bytes& immediate, const Bytes& data) {
    // Seven header bytes: "SF", id, a zero kind, the immediate length (low 8 bits only) and a
    // 16-bit data length; with the checksum the header is 9 bytes.
    Bytes f = {'S', 'F', id, 0, uint8_t(immediate.size())};
    AppendBE16(f, uint16_t(data.size()));
    PutCrc(f, 0);
    // An empty immediate part adds no checksum at all, while the data part below gets one even
    // when empty.
    if (!immediate.empty()) {
        size_t from = f.size();
        f.insert(f.end(), immediate.begin(), immediate.end());
        PutCrc(f, from);
    }
    size_t from = f.size();
    f.insert(f.end(), data.begin(), data.end());
    PutCrc(f, from);
    f.push_back(0);
    f.push_back(0);
    return f;
}

Bytes EngraverFrame4(uint8_t id, uint8_t kind, const Bytes& tagged) {
    // The tagged bytes take the immediate slot, and the data length is fixed at zero; an empty
    // tagged part leaves a bare 9-byte frame.
    Bytes f = {'S', 'F', id, kind, uint8_t(tagged.size()), 0, 0};
    PutCrc(f, 0);
    if (!tagged.empty()) {
        size_t from = f.size();
        f.insert(f.end(), tagged.begin(), tagged.end());
        PutCrc(f, from);
    }
    return f;
}

Bytes StatusRecord2(uint16_t ackId, uint8_t flag, uint16_t status, uint32_t x, uint32_t y,
                    bool longForm) {
    Bytes r;
    AppendBE16(r, ackId);
    r.push_back(flag);
    AppendBE16(r, status);
    // The long form is 2+1+2+1+8 = 14 bytes; the short form keeps only the low 16 bits of x and y,
    // for 10 bytes.
    r.push_back(0);
    if (longForm) {
        AppendBE32(r, x);
        AppendBE32(r, y);
    } else {
        AppendBE16(r, uint16_t(x));
        AppendBE16(r, uint16_t(y));
    }
    return r;
}

} // namespace kxsim
