/*
 * Reads and writes the plate window's size and its two rulers in an archive, top ruler before
 * left. Reading builds a fresh record and assigns it only at the end.
 */
#include "jobs/KX_PlateWindowLayout.h"

#include "platform/Archive.h"

#include <string>

namespace {

// Orientation, index and position.
constexpr uint64_t kSnapLineBytes = 1 + 2 + 8;

} // namespace

void KX_RulerRecord::Serialize(platform::CArchive& ar) {
    if (ar.IsStoring()) {
        ar << scale << horizontal << snapWidth << static_cast<int32_t>(lines.size());
        for (const KX_SnapLineRecord& line : lines) {
            ar << line.orientation << line.index << line.position;
        }
        return;
    }
    KX_RulerRecord read;
    int32_t count = 0;
    ar >> read.scale >> read.horizontal >> read.snapWidth >> count;
    // Counts outside 0 to 255 throw before anything is allocated.
    if (count < 0 || count > kMaxSnapLines) {
        throw platform::ArchiveException(platform::ArchiveException::Cause::BadLength,
                                         "plate file: ruler with " + std::to_string(count) +
                                             " snap lines");
    }
    // Checks that count lines of 11 bytes each remain before the vector grows, so a short archive
    // fails without a large allocation.
    ar.RequireAvailable(static_cast<uint64_t>(count), kSnapLineBytes);
    read.lines.resize(static_cast<size_t>(count));
    for (KX_SnapLineRecord& line : read.lines) {
        ar >> line.orientation >> line.index >> line.position;
    }
    *this = std::move(read);
}

void KX_PlateWindowLayout::Serialize(platform::CArchive& ar) {
    if (ar.IsStoring()) {
        ar << width << height;
        top.Serialize(ar);
        left.Serialize(ar);
        return;
    }
    KX_PlateWindowLayout read;
    ar >> read.width >> read.height;
    read.top.Serialize(ar);
    read.left.Serialize(ar);
    *this = std::move(read);
}
