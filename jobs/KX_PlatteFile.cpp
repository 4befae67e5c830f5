/*
 * Reads and writes plate files. Read fills a KX_PlatteFile value from an archive, choosing 16-bit
 * or 32-bit readers by the stored version and skipping the fields an older version lacks. Write
 * emits the current version straight from a CPlatteDoc and a window piece. Both walk the same
 * field order, so a change to one must be matched in the other.
 */
#include "jobs/KX_PlatteFile.h"

#include "jobs/CPlatteDoc.h"
#include "platform/Archive.h"
#include "platform/ObjectArray.h"

namespace {

constexpr int32_t kFirstVersionWith32Bits = 3;
constexpr int32_t kFirstVersionWithJobValues = 4;
constexpr int32_t kFirstVersionWithMarkers = 2;

// Old files hold these values as unsigned 16 bits.
int32_t ReadU16(platform::CArchive& ar) {
    uint16_t value = 0;
    ar >> value;
    return value;
}

int32_t ReadI32(platform::CArchive& ar) {
    int32_t value = 0;
    ar >> value;
    return value;
}

void ReadRect(platform::CArchive& ar, KX_JobRect& r, int32_t (*read)(platform::CArchive&)) {
    r.top = read(ar);
    r.left = read(ar);
    r.bottom = read(ar);
    r.right = read(ar);
}

void WriteRect(platform::CArchive& ar, const KX_JobRect& r) {
    ar << r.top << r.left << r.bottom << r.right;
}

} // namespace

KX_PlatteFile KX_PlatteFile::Read(platform::CArchive& ar) {
    KX_PlatteFile file;
    ar >> file.version;
    // Below version 1 nothing more is read and platte stays empty.
    if (file.version < 1) {
        return file;
    }
    // Version 2 reads each size, zoom and rectangle value as unsigned 16 bits; version 3 and later
    // read 32 bits.
    auto read = file.version >= kFirstVersionWith32Bits ? &ReadI32 : &ReadU16;
    file.workingSize.x = read(ar);
    file.workingSize.y = read(ar);
    file.zoom = read(ar);
    // The stored zoom is still read to advance the archive, then replaced.
    if (file.version < kFirstVersionWith32Bits) {
        file.zoom = kOldZoom;
    }
    // Each rectangle is read top, left, bottom, right, the order WriteRect writes.
    for (KX_JobRect& rect : file.markRect) {
        ReadRect(ar, rect, read);
    }
    if (file.version >= kFirstVersionWithJobValues) {
        ar >> file.process >> file.resIndex >> file.dataKind >> file.engraveMode;
    }
    file.platte.emplace();
    file.platte->Serialize(ar);
    file.jobs = platform::ReadObjectArray<KX_Job>(ar);
    // The window piece is always there; whether a window takes it is the document's business.
    file.window.Serialize(ar);
    if (file.version >= kFirstVersionWithMarkers) {
        file.markers = platform::ReadObjectArray<KX_Marker>(ar);
    }
    return file;
}

void KX_PlatteFile::Write(platform::CArchive& ar, const CPlatteDoc& doc,
                          const KX_PlateWindowLayout& window) {
    // The version is written as int32_t to match the read into file.version.
    ar << int32_t{kVersion} << doc.m_workingSize.x << doc.m_workingSize.y << doc.m_zoom;
    WriteRect(ar, doc.m_markRect1);
    WriteRect(ar, doc.m_markRect2);
    WriteRect(ar, doc.m_markRect3);
    ar << doc.m_process << doc.m_resIndex << doc.m_dataKind << doc.m_engraveMode;
    // Serialize serves both directions and is not const; storing changes nothing.
    const_cast<KX_Platte&>(doc.m_platte).Serialize(ar);
    const_cast<KX_JobArray&>(doc.m_jobs).Serialize(ar);
    // A temporary copy takes the non-const Serialize call, so the caller's layout is untouched.
    KX_PlateWindowLayout(window).Serialize(ar);
    const_cast<KX_MarkerArray&>(doc.m_markers).Serialize(ar);
}
