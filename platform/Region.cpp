/*
 * Region set operations work by sweeping. Combine cuts the plane at every band edge of both
 * operands. For each strip between neighbouring cuts, it merges the spans of each operand's
 * covering band (or none) with CombineSpans, a similar sweep over x-edges. AppendBand then drops
 * empty strips and joins equal strips that touch. The queries walk the sorted bands and spans and
 * stop once the rest lies past the target.
 */
#include "platform/Region.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// A mode outside the enum keeps nothing, so Combine then gives the empty region; RGN_COPY keeps a
// alone.
bool Keeps(CombineMode mode, bool inA, bool inB) {
    switch (mode) {
    case RGN_AND:
        return inA && inB;
    case RGN_OR:
        return inA || inB;
    case RGN_XOR:
        return inA != inB;
    case RGN_DIFF:
        return inA && !inB;
    case RGN_COPY:
        return inA;
    }
    return false;
}

RegionRect Ordered(const RegionRect& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

} // namespace

RegionKind Region::SetRect(const RegionRect& rect) {
    m_bands.clear();
    RegionRect r = Ordered(rect);
    if (!r.IsEmpty()) {
        m_bands.push_back({r.top, r.bottom, {{r.left, r.right}}});
    }
    return GetKind();
}

RegionKind Region::GetKind() const {
    if (m_bands.empty()) {
        return NULLREGION;
    }
    return m_bands.size() == 1 && m_bands.front().spans.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void Region::CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, CombineMode mode,
                          std::vector<Span>& out) {
    out.clear();
    // Every edge of either list, in order; between two edges membership does not change.
    std::vector<int32_t> edges;
    edges.reserve(2 * (a.size() + b.size()));
    for (const Span& s : a) {
        edges.push_back(s.left);
        edges.push_back(s.right);
    }
    size_t half = edges.size();
    for (const Span& s : b) {
        edges.push_back(s.left);
        edges.push_back(s.right);
    }
    // Each list's edges are already sorted, since its spans are disjoint and in order, so merging
    // the two halves sorts them all; dropping duplicates leaves every stretch with width.
    std::inplace_merge(edges.begin(), edges.begin() + static_cast<std::ptrdiff_t>(half),
                       edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    size_t ia = 0;
    size_t ib = 0;
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        int32_t x0 = edges[k];
        int32_t x1 = edges[k + 1];
        // Once the spans ending at or before x0 are skipped, the current span covers [x0, x1)
        // exactly when it starts at or before x0, as no edge lies inside the stretch. For a =
        // {[0,10)} and b = {[5,15)} under RGN_DIFF, only [0,5) is kept.
        while (ia < a.size() && a[ia].right <= x0) {
            ++ia;
        }
        while (ib < b.size() && b[ib].right <= x0) {
            ++ib;
        }
        bool inA = ia < a.size() && a[ia].left <= x0;
        bool inB = ib < b.size() && b[ib].left <= x0;
        if (!Keeps(mode, inA, inB)) {
            continue;
        }
        // Touching stretches join into one span, so RGN_OR of those same lists gives [0,15).
        if (!out.empty() && out.back().right == x0) {
            out.back().right = x1;
        } else {
            out.push_back({x0, x1});
        }
    }
}

void Region::AppendBand(std::vector<Band>& bands, int32_t top, int32_t bottom,
                        std::vector<Span>& spans) {
    if (spans.empty()) {
        return;
    }
    // Only a band ending exactly at top is joined, so an empty strip between two bands stays a
    // gap; the band copies the spans because Combine reuses the list for the next strip.
    if (!bands.empty() && bands.back().bottom == top && bands.back().spans == spans) {
        bands.back().bottom = bottom;
        return;
    }
    bands.push_back({top, bottom, spans});
}

RegionKind Region::Combine(const Region& a, const Region& b, CombineMode mode) {
    if (mode == RGN_COPY) {
        if (this != &a) {
            m_bands = a.m_bands;
        }
        return GetKind();
    }
    std::vector<int32_t> ys;
    ys.reserve(2 * (a.m_bands.size() + b.m_bands.size()));
    for (const Band& band : a.m_bands) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    size_t half = ys.size();
    for (const Band& band : b.m_bands) {
        ys.push_back(band.top);
        ys.push_back(band.bottom);
    }
    std::inplace_merge(ys.begin(), ys.begin() + static_cast<std::ptrdiff_t>(half), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

    static const std::vector<Span> none;
    std::vector<Band> result;
    std::vector<Span> spans;
    size_t ia = 0;
    size_t ib = 0;
    for (size_t k = 0; k + 1 < ys.size(); ++k) {
        int32_t y0 = ys[k];
        int32_t y1 = ys[k + 1];
        // For a = (0,0,10,10) and b = (5,5,15,15) under RGN_OR, the cuts are 0, 5, 10 and 15,
        // giving bands [0,5) with [0,10), [5,10) with [0,15) and [10,15) with [5,15): a
        // COMPLEXREGION.
        while (ia < a.m_bands.size() && a.m_bands[ia].bottom <= y0) {
            ++ia;
        }
        while (ib < b.m_bands.size() && b.m_bands[ib].bottom <= y0) {
            ++ib;
        }
        const std::vector<Span>& sa =
            ia < a.m_bands.size() && a.m_bands[ia].top <= y0 ? a.m_bands[ia].spans : none;
        const std::vector<Span>& sb =
            ib < b.m_bands.size() && b.m_bands[ib].top <= y0 ? b.m_bands[ib].spans : none;
        CombineSpans(sa, sb, mode, spans);
        AppendBand(result, y0, y1, spans);
    }
    // The result is built apart and moved in only at the end, because a or b may be this region
    // and are read until the last strip.
    m_bands = std::move(result);
    return GetKind();
}

bool Region::RectInRegion(const RegionRect& rect) const {
    RegionRect r = Ordered(rect);
    if (r.IsEmpty()) {
        return false;
    }
    for (const Band& band : m_bands) {
        if (band.bottom <= r.top) {
            continue;
        }
        if (band.top >= r.bottom) {
            break;
        }
        for (const Span& s : band.spans) {
            if (s.left >= r.right) {
                break;
            }
            if (s.right > r.left) {
                return true;
            }
        }
    }
    return false;
}

bool Region::PtInRegion(int32_t x, int32_t y) const {
    for (const Band& band : m_bands) {
        if (band.bottom <= y) {
            continue;
        }
        if (band.top > y) {
            break;
        }
        // Edges are exclusive on the right and bottom: in (0,0,10,10) the point (0,0) is inside
        // and (10,5) is not.
        for (const Span& s : band.spans) {
            if (s.left > x) {
                break;
            }
            if (x < s.right) {
                return true;
            }
        }
    }
    return false;
}

RegionRect Region::GetBox() const {
    if (m_bands.empty()) {
        return {};
    }
    // Left and right need each band's first and last span; no band is empty, since SetRect and
    // AppendBand never store one.
    RegionRect box{m_bands.front().spans.front().left, m_bands.front().top,
                   m_bands.front().spans.back().right, m_bands.back().bottom};
    for (const Band& band : m_bands) {
        box.left = std::min(box.left, band.spans.front().left);
        box.right = std::max(box.right, band.spans.back().right);
    }
    return box;
}

std::vector<RegionRect> Region::GetRects() const {
    std::vector<RegionRect> rects;
    rects.reserve(GetRectCount());
    for (const Band& band : m_bands) {
        for (const Span& s : band.spans) {
            rects.push_back({s.left, band.top, s.right, band.bottom});
        }
    }
    return rects;
}

size_t Region::GetRectCount() const {
    size_t count = 0;
    for (const Band& band : m_bands) {
        count += band.spans.size();
    }
    return count;
}

} // namespace platform
