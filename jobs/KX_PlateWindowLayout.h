#pragma once

#include <cstdint>
#include <vector>

namespace platform {
class CArchive;
}

// What a plate file keeps of the plate window: its size and both rulers with their snap lines.
// Plain values, so that a file is read whole before any window changes; the window side turns
// them into its frame and rulers (KX_PlateWindowLink).
//
// Reading throws platform::ArchiveException when the data end early or a ruler claims more snap
// lines than kMaxSnapLines; the record is then left as it was.

// One snap line of a ruler.
struct KX_SnapLineRecord {
    uint8_t orientation = 0;
    int16_t index = 0;
    double position = 0; // micrometres

    friend bool operator==(const KX_SnapLineRecord&, const KX_SnapLineRecord&) = default;
};

// One ruler: scale, direction, snap width and its snap lines in list order.
struct KX_RulerRecord {
    // A ruler never holds more lines than this; a larger count marks a damaged file.
    static constexpr int32_t kMaxSnapLines = 255;

    int32_t scale = 0;
    uint16_t horizontal = 0; // 1 for the top ruler, 0 for the left one
    float snapWidth = 0;     // micrometres
    std::vector<KX_SnapLineRecord> lines;

    void Serialize(platform::CArchive& ar);
    friend bool operator==(const KX_RulerRecord&, const KX_RulerRecord&) = default;
};

// The window piece of a plate file. A plate without a window is stored as all zeros.
struct KX_PlateWindowLayout {
    int32_t width = 0; // pixels
    int32_t height = 0;
    KX_RulerRecord top;
    KX_RulerRecord left;

    void Serialize(platform::CArchive& ar);
    friend bool operator==(const KX_PlateWindowLayout&, const KX_PlateWindowLayout&) = default;
};

// The plate window that shows a plate document, as the document sees it: the window installs
// itself in its document and removes itself before it goes.
class KX_PlateWindowLink {
public:
    virtual ~KX_PlateWindowLink() = default;
    // The window's size and rulers as they are now.
    virtual KX_PlateWindowLayout GetWindowLayout() const = 0;
    // Takes over a layout read from a plate file.
    virtual void SetWindowLayout(const KX_PlateWindowLayout& layout) = 0;
};
