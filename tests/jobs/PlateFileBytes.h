/*
 * Builds plate files as byte strings from small little-endian encoders. `PlateFile` writes a
 * version-dependent header, the plate material, a plate block chosen by `plateVersion`, then the
 * jobs. The file ends with the window size, both rulers and, from version 2 on, the markers. Jobs
 * and markers share one `Classes` instance, so the object numbering of the markers continues where
 * the jobs left off. The field defaults give a complete file, and a test changes only the fields
 * it probes.
 */
#pragma once

#include "ArchiveBytes.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Plate files written out by hand from their layout, for the tests of the plate file reader and
// writer. Every piece is little-endian; objects carry class records numbered per file.
namespace platefix {

using kxbytes::Str;
using kxbytes::U16;
using kxbytes::U32;
using kxbytes::U8;

// The cast keeps the two's complement bits, e.g. -9 is written as 0xFFFFFFF7.
inline std::string I32(int32_t v) {
    return U32(static_cast<uint32_t>(v));
}
// memcpy copies the IEEE bit pattern without breaking aliasing rules, and the bits are written
// like an unsigned 32-bit number.
inline std::string F32(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return U32(u);
}
inline std::string F64(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    // The low word is written first, then the high word, which gives eight little-endian bytes.
    return U32(static_cast<uint32_t>(u)) + U32(static_cast<uint32_t>(u >> 32));
}

// Rectangles are stored top, left, bottom, right.
struct Rect {
    // The fields are declared left, top, right, bottom for brace initialisation, but the bytes are
    // written in a different order: {1, 2, 3, 4} is written as 2, 1, 4, 3.
    int32_t left, top, right, bottom;
};
inline std::string RectBytes(const Rect& r) {
    return I32(r.top) + I32(r.left) + I32(r.bottom) + I32(r.right);
}
// Each coordinate keeps only its low 16 bits, so -9 becomes 0xFFF7 and 600000 becomes 10176.
inline std::string Rect16(const Rect& r) {
    return U16(static_cast<uint16_t>(r.top)) + U16(static_cast<uint16_t>(r.left)) +
           U16(static_cast<uint16_t>(r.bottom)) + U16(static_cast<uint16_t>(r.right));
}

// A schema-5 material: name, text, colours, thickness, stored value, 16 processes (colour as
// blue, green, red; power; speed; kind; unit; name; air; passes; frequency; correction; number).
inline std::string Material(const std::string& name) {
    std::string out = Str(name) + Str("") + U32(0) + U32(0xFFFFFF) + F32(3.0f) + I32(5);
    // Every process gets values that differ from its neighbours: blue i, green 0, red 16 x i,
    // power 50 + i, frequency 1000 + i and number i. Speed, kind, unit, air, passes and correction
    // are the same for all 16.
    for (int i = 1; i <= 16; ++i) {
        out += U8(static_cast<uint8_t>(i)) + U8(0) + U8(static_cast<uint8_t>(16 * i)) +
               F32(50.0f + i) + F32(20.0f) + U16(1) + U16(0) + Str("P" + std::to_string(i)) +
               U8(0) + U16(1) + I32(1000 + i) + I32(0) + I32(i);
    }
    return out;
}

struct JobBytes {
    std::string material = "Wood";
    std::string name = "Job";
    std::string number = "1";
    std::string file = "job.tsf";
    int32_t x = 0, y = 0;
    uint16_t selected = 0;
    uint16_t processed = 0;
    uint16_t process = 1;
    float resIndex = 2.0f;
    int32_t engraveMode = 0;
    uint32_t dataOffset = 0;
};

// Material, workpiece settings (version 2), then the job's own fields (version 3).
inline std::string Job(const JobBytes& j) {
    // The workpiece block starts with its version 2. Only the resolution index, the process and
    // the engrave mode come from `JobBytes`; the other fields are fixed.
    std::string ws = I32(2) + Str("Piece") + U8(0) + U8(0) + I32(13) + I32(7) + F32(10.0f) +
                     F32(5.0f) + F32(j.resIndex) + U16(j.process) + U16(0) + U8(1) + U8(1) +
                     U16(1) + I32(j.engraveMode) + U32(0);
    // The job's own part starts with version 3, followed by its name, number, file, position,
    // flags and sizes. The data offset comes last.
    return Material(j.material) + ws + I32(3) + Str(j.name) + Str(j.number) + Str(j.file) +
           I32(j.x) + I32(j.y) + I32(0) + U16(j.selected) + U16(0) + U16(0) + U16(j.processed) +
           I32(13) + I32(7) + U8(1) + U16(0) + I32(0) + I32(0) + I32(0) + I32(10000) + I32(5000) +
           U32(j.dataOffset);
}

struct SnapLine {
    uint8_t orientation;
    int16_t index;
    double position;
};
struct Ruler {
    int32_t scale = 0;
    uint16_t horizontal = 0;
    float snapWidth = 0;
    std::vector<SnapLine> lines;
    int32_t claimedCount = -1; // >= 0: a count written instead of the true one
};
inline std::string RulerBytes(const Ruler& r) {
    // A claimed count lets a file state a number that differs from the lines that follow, e.g. a
    // count of 5 followed by only two lines.
    int32_t count = r.claimedCount >= 0 ? r.claimedCount : static_cast<int32_t>(r.lines.size());
    std::string out = I32(r.scale) + U16(r.horizontal) + F32(r.snapWidth) + I32(count);
    for (const SnapLine& l : r.lines) {
        // The index is stored as its 16-bit pattern, so -1 becomes 0xFFFF.
        out += U8(l.orientation) + U16(static_cast<uint16_t>(l.index)) + F64(l.position);
    }
    return out;
}

struct Marker {
    int32_t x, y;
    uint16_t selected;
};

struct Plate {
    int32_t version = 4;
    int32_t workingX = 600000, workingY = 300000, zoom = 28;
    Rect mark[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {-9, -10, 11, 12}};
    int32_t process = 1;
    float resIndex = 2.0f;
    int32_t dataKind = 1;
    int32_t engraveMode = 0;
    std::string material = "Acryl";
    int32_t plateVersion = 2;
    float width = 600.0f, height = 300.0f;
    uint16_t orientation = 0, direction = 1, stampOrientation = 0;
    uint8_t use2Plates = 0;
    Rect plateRect = {1, 2, 600000, 300001};
    std::vector<JobBytes> jobs;
    int32_t windowWidth = 0, windowHeight = 0;
    Ruler top, left;
    std::vector<Marker> markers;
};

// The class record on the first use of a class, its index tag afterwards.
class Classes {
public:
    std::string Tag(const std::string& name) {
        for (size_t i = 0; i < m_names.size(); ++i) {
            if (m_names[i] == name) {
                // A repeated class still uses up one number for its new object; the tag is 0x8000
                // plus the index of the class record. Trace with two jobs and then one marker: the
                // first job gets index 1 and leaves `m_next` at 3. The second job returns 0x8001
                // and leaves `m_next` at 4. The first marker's class record then gets index 4.
                ++m_next;
                return U16(static_cast<uint16_t>(0x8000 | m_indices[i]));
            }
        }
        m_names.push_back(name);
        m_indices.push_back(m_next);
        m_next += 2; // the class, then the object
        // A new class record is 0xFFFF, a schema of 0, the 16-bit length of the name, then the
        // name's characters.
        return U16(0xFFFF) + U16(0) + U16(static_cast<uint16_t>(name.size())) + name;
    }

private:
    std::vector<std::string> m_names;
    std::vector<uint32_t> m_indices;
    uint32_t m_next = 1;
};

inline std::string PlateFile(const Plate& p) {
    std::string out = I32(p.version);
    // A version below 1 ends the file right after the version number.
    if (p.version < 1) {
        return out;
    }
    // From version 3 the working area, zoom and mark rectangles are 32-bit; before that they are
    // 16-bit and truncated.
    if (p.version >= 3) {
        out += I32(p.workingX) + I32(p.workingY) + I32(p.zoom);
        for (const Rect& r : p.mark) {
            out += RectBytes(r);
        }
    } else {
        out += U16(static_cast<uint16_t>(p.workingX)) + U16(static_cast<uint16_t>(p.workingY)) +
               U16(static_cast<uint16_t>(p.zoom));
        for (const Rect& r : p.mark) {
            out += Rect16(r);
        }
    }
    if (p.version >= 4) {
        out += I32(p.process) + F32(p.resIndex) + I32(p.dataKind) + I32(p.engraveMode);
    }
    out += Material(p.material) + I32(p.plateVersion);
    // A `plateVersion` of 0 leaves out the size, orientation and rectangle block. Version 1 stores
    // the plate rectangle in 16 bits, and later versions store it in 32 bits.
    if (p.plateVersion >= 1) {
        out += F32(p.width) + F32(p.height) + U16(p.orientation) + U16(p.direction) +
               U16(p.stampOrientation) + U8(p.use2Plates);
        out += p.plateVersion == 1 ? Rect16(p.plateRect) : RectBytes(p.plateRect);
    }
    Classes classes;
    // The job count takes 16 bits, so more than 65535 jobs would wrap.
    out += U16(static_cast<uint16_t>(p.jobs.size()));
    for (const JobBytes& j : p.jobs) {
        out += classes.Tag("KX_Job") + Job(j);
    }
    out += I32(p.windowWidth) + I32(p.windowHeight) + RulerBytes(p.top) + RulerBytes(p.left);
    if (p.version >= 2) {
        out += U16(static_cast<uint16_t>(p.markers.size()));
        for (const Marker& m : p.markers) {
            out += classes.Tag("KX_Marker") + I32(m.x) + I32(m.y) + U16(m.selected);
        }
    }
    return out;
}

} // namespace platefix
