/*
 * Implements archiving and size conversion of KX_Werkstueck, and archiving of its owning array.
 * Setting a size in millimetres recomputes the matching pixel count from the current ResIndex; the
 * result is truncated and clamped to the int32 range. Serialize always writes the version-2
 * layout. It reads versions 0 to 2 into a temporary copy, which replaces the object only once
 * every field was read. The array hands its archive form to the platform object-array helpers.
 */
#include "jobs/KX_Werkstueck.h"

#include "platform/ObjectArray.h"

#include <cmath>

IMPLEMENT_SERIAL(KX_Werkstueck, platform::CObject, 0)
IMPLEMENT_SERIAL(KX_WerkstueckArray, platform::CObject, 0)

namespace {

// Pixels of a side: millimetres over the pitch, truncated. The single-precision millimetres
// lie slightly off their decimal value (25.4 mm at 500 dpi gives 499).
int32_t PixelsOf(float mm, float resIndex) {
    // Worked: 10 mm at a ResIndex of 2 gives 10 * 1000 / 50.8 = 196.85, truncated to 196. While
    // ResIndex is still its default -1, the result is negative and becomes 0.
    double pixels = double{mm} * 1000 / (double{resIndex} * 25.4);
    // NaN, the infinity that a zero ResIndex gives, and non-positive sizes all give 0 pixels.
    if (!std::isfinite(pixels) || pixels <= 0) {
        return 0;
    }
    // Values past the int32 range clamp to INT32_MAX, since converting them would be undefined.
    return pixels >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(pixels);
}

} // namespace

void KX_Werkstueck::SetWidthMM(float w) {
    m_widthMm = w;
    m_widthPx = PixelsOf(w, m_resIndex);
}

void KX_Werkstueck::SetHeightMM(float h) {
    m_heightMm = h;
    m_heightPx = PixelsOf(h, m_resIndex);
}

void KX_Werkstueck::Serialize(platform::CArchive& ar) {
    // Fields are written with fixed widths: flags as 8 bits; process, flanke and cut frequency as
    // 16 bits; the engrave mode as its int32; the reserved value widened to 32 bits. The read
    // branch takes them back in the same order and widths. RotaryValue, cut line kind, layers,
    // auto position and quick print are not part of the archive.
    if (ar.IsStoring()) {
        // Always the current layout, whatever version the record was read with.
        ar << int32_t{kVersion} << m_name << static_cast<uint8_t>(m_useRotary)
           << static_cast<uint8_t>(m_isCircle) << m_widthPx << m_heightPx << m_widthMm << m_heightMm
           << m_resIndex << static_cast<uint16_t>(m_process) << static_cast<uint16_t>(m_flanke)
           << static_cast<uint8_t>(m_autoCut) << static_cast<uint8_t>(m_doRaster)
           << static_cast<uint16_t>(m_cutFreq) << m_engraveMode
           << static_cast<uint32_t>(m_reserved);
        return;
    }
    // Read into a copy, so that a damaged archive leaves this one as it was.
    KX_Werkstueck read(*this);
    // The version read is kept, so GetVersion reports the archive's version, while storing still
    // writes kVersion. A version-0 archive carries nothing more, and the copy keeps this object's
    // values for every other field.
    ar >> read.m_version;
    if (read.m_version >= 1) {
        // Read through temporaries of the stored widths, then widened into the int32 members.
        uint8_t useRotary, isCircle, autoCut, doRaster;
        uint16_t process, flanke, cutFreq;
        ar >> read.m_name >> useRotary >> isCircle >> read.m_widthPx >> read.m_heightPx >>
            read.m_widthMm >> read.m_heightMm >> read.m_resIndex >> process >> flanke >> autoCut >>
            doRaster >> cutFreq;
        read.m_useRotary = useRotary;
        read.m_isCircle = isCircle;
        read.m_process = process;
        read.m_flanke = flanke;
        read.m_autoCut = autoCut;
        read.m_doRaster = doRaster;
        read.m_cutFreq = cutFreq;
        if (read.m_version >= 2) {
            uint32_t reserved;
            ar >> read.m_engraveMode >> reserved;
            // Only the low 16 bits of the archived reserved value are kept.
            read.m_reserved = static_cast<uint16_t>(reserved);
        }
    }
    *this = read;
}

int KX_WerkstueckArray::Add(std::unique_ptr<KX_Werkstueck> item) {
    // Returns the new item's index, one less than the new size.
    m_items.push_back(std::move(item));
    return GetSize() - 1;
}

void KX_WerkstueckArray::Serialize(platform::CArchive& ar) {
    if (ar.IsStoring()) {
        platform::WriteObjectArray(ar, m_items);
    } else {
        // Reading replaces the whole array; the previous items are destroyed when m_items is
        // assigned.
        m_items = platform::ReadObjectArray<KX_Werkstueck>(ar);
    }
}
