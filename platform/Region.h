#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A region of the plane with the arithmetic of GDI regions: rectangles have exclusive right and
// bottom edges; a region is held as bands from top to bottom, each a list of disjoint spans from
// left to right; bands that touch and carry the same spans are merged (coalesced), as are spans
// that touch. Results depend on this form: GetRects lists the rectangles in exactly this order.
// Values only; no operation fails except by running out of memory.
namespace platform {

struct RegionRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const RegionRect&, const RegionRect&) = default;
};

// What a region holds, with GDI's numbers.
enum RegionKind : int {
    RGN_ERROR = 0,
    NULLREGION = 1,
    SIMPLEREGION = 2,
    COMPLEXREGION = 3,
};

// How two regions combine, with GDI's numbers.
enum CombineMode : int {
    RGN_AND = 1,
    RGN_OR = 2,
    RGN_XOR = 3,
    RGN_DIFF = 4,
    RGN_COPY = 5,
};

class Region {
public:
    // The empty region.
    Region() = default;
    // The rectangle's region; the corners are put in order first, so (10, 10, 0, 0) is the
    // same as (0, 0, 10, 10). A rectangle without width or height gives the empty region.
    explicit Region(const RegionRect& rect) { SetRect(rect); }

    RegionKind SetRect(const RegionRect& rect);
    void SetEmpty() { m_bands.clear(); }

    // This region becomes a (op) b; a and b may be this region. Returns the kind of the result.
    RegionKind Combine(const Region& a, const Region& b, CombineMode mode);

    RegionKind GetKind() const;
    bool IsEmpty() const { return m_bands.empty(); }
    // True when any part of the (ordered) rectangle lies in the region.
    bool RectInRegion(const RegionRect& rect) const;
    bool PtInRegion(int32_t x, int32_t y) const;
    // The smallest rectangle around the region; (0, 0, 0, 0) when empty.
    RegionRect GetBox() const;
    // The rectangles of the region: bands from top to bottom, each from left to right.
    std::vector<RegionRect> GetRects() const;
    size_t GetRectCount() const;

    friend bool operator==(const Region&, const Region&) = default;

private:
    struct Span {
        int32_t left;
        int32_t right;
        friend bool operator==(const Span&, const Span&) = default;
    };
    struct Band {
        int32_t top;
        int32_t bottom;
        std::vector<Span> spans;
        friend bool operator==(const Band&, const Band&) = default;
    };

    static void CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b,
                             CombineMode mode, std::vector<Span>& out);
    static void AppendBand(std::vector<Band>& bands, int32_t top, int32_t bottom,
                           std::vector<Span>& spans);

    std::vector<Band> m_bands;
};

} // namespace platform
