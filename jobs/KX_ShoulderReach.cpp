#include "jobs/KX_ShoulderReach.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace {

constexpr uint8_t kFull = 15;  // the level of a set 4-bit pixel: lowers nothing
constexpr size_t kMargin = 32; // beyond the longest step of NearestEdge

// 0 at the edge pixels of the line (unset, with a set neighbour), `far` elsewhere; whether there
// is an edge. `here` has a set pixel before and behind the line.
bool MarkEdges(const uint8_t* above, const uint8_t* here, const uint8_t* below, size_t width,
               uint8_t far, uint8_t* out) {
    uint8_t any = 0;
    for (size_t x = 0; x < width; ++x) {
        const uint8_t edge =
            (here[x] == 0) & ((here[x - 1] | here[x + 1] | above[x] | below[x]) != 0);
        out[x] = edge ? 0 : far;
        any |= edge;
    }
    return any != 0;
}

// Each pixel's distance to the nearest edge, at most `far`: steps of 1, 2, 4, ... each way,
// every one of which reaches twice as far as the ones before, up to `far`. Both buffers have a
// margin of `far` on each side; the result is in one of them.
uint8_t* NearestEdge(uint8_t* from, uint8_t* to, size_t width, uint8_t far) {
    for (size_t step = 1; step < far; step *= 2) {
        const uint8_t add = static_cast<uint8_t>(step);
        for (size_t x = 0; x < width; ++x) {
            const uint8_t side = std::min(from[x - step], from[x + step]);
            to[x] = std::min(from[x], static_cast<uint8_t>(side + add));
        }
        std::swap(from, to);
    }
    return from;
}

void Spread(uint8_t* target, const uint8_t* distance, uint8_t rows, size_t width) {
    for (size_t x = 0; x < width; ++x) {
        target[x] = std::min(target[x], static_cast<uint8_t>(distance[x] + rows));
    }
}

} // namespace

bool KX_ShoulderReach::Suits(const uint8_t* table, int n, int bitsPerPixel) {
    if (bitsPerPixel != 4 || table == nullptr || n < 1 || table[0] != 0) {
        return false;
    }
    // Entry n lies beyond the reach of the shoulder.
    return n < 2 || (table[1] != 0 && std::is_sorted(table + 1, table + n));
}

void KX_ShoulderReach::Configure(const uint8_t* table, int n, int32_t width, int rows) {
    m_steps = std::clamp(n, 0, static_cast<int>(m_cap.size()) - 1);
    m_width = width;
    m_cap.fill(kFull);
    for (int d = 1; d < m_steps; ++d) {
        m_cap[static_cast<size_t>(d)] = std::min(table[d], kFull);
    }
    m_first = 0;
    for (int k = 0; k < rows; ++k) {
        RowPushed(k + 1);
    }
}

void KX_ShoulderReach::RowPushed(int count) {
    Slot(count - 1).assign(static_cast<size_t>(m_width), static_cast<uint8_t>(m_steps));
}

void KX_ShoulderReach::Unpack(const KX_ImageRow& row, uint8_t* out) const {
    const uint8_t* packed = nullptr;
    int32_t bytes = 0;
    row.GetData(packed, bytes);
    const int32_t pairs = m_width / 2;
    for (int32_t i = 0; i < pairs; ++i) {
        out[2 * i] = (packed[i] & 0xF0) != 0;
        out[2 * i + 1] = (packed[i] & 0x0F) != 0;
    }
    if (m_width % 2 != 0) {
        out[m_width - 1] = (packed[pairs] & 0xF0) != 0;
    }
}

void KX_ShoulderReach::AddEdgesOf(const KX_ImageRowStore& window, int level) {
    const int n = m_steps;
    const size_t width = static_cast<size_t>(m_width);
    const int count = window.GetCount();
    // Rows outside the window count as unset, the ends of the line as set.
    m_above.assign(width, 0);
    m_below.assign(width, 0);
    m_here.resize(width + 2);
    if (level > 0) {
        Unpack(window.Row(level - 1), m_above.data());
    }
    if (level + 1 < count) {
        Unpack(window.Row(level + 1), m_below.data());
    }
    Unpack(window.Row(level), m_here.data() + 1);
    m_here[0] = 1;
    m_here[width + 1] = 1;

    // The distances get a margin of `far` on each side, so that the passes need no bounds.
    const uint8_t far = static_cast<uint8_t>(n);
    m_distance.assign(width + 2 * kMargin, far);
    m_spare.assign(width + 2 * kMargin, far);
    uint8_t* distance = m_distance.data() + kMargin;
    if (!MarkEdges(m_above.data(), m_here.data() + 1, m_below.data(), width, far, distance)) {
        return;
    }
    distance = NearestEdge(distance, m_spare.data() + kMargin, width, far);

    // Each row within reach keeps the nearer of its distance so far and this row's distance
    // plus the rows between.
    for (int j = -(n - 1); j <= n - 1; ++j) {
        const int k = level + j;
        if (k < 0 || k >= count) {
            continue;
        }
        Spread(Slot(k).data(), distance, static_cast<uint8_t>(j < 0 ? -j : j), width);
    }
}

void KX_ShoulderReach::ApplyToOldest(uint8_t* packed) {
    const uint8_t* distance = Slot(0).data();
    const int32_t pairs = m_width / 2;
    for (int32_t i = 0; i < pairs; ++i) {
        const uint8_t high = std::min<uint8_t>(packed[i] >> 4, m_cap[distance[2 * i]]);
        const uint8_t low = std::min<uint8_t>(packed[i] & 0x0F, m_cap[distance[2 * i + 1]]);
        packed[i] = static_cast<uint8_t>(high << 4 | low);
    }
    if (m_width % 2 != 0) {
        const uint8_t high = std::min<uint8_t>(packed[pairs] >> 4, m_cap[distance[m_width - 1]]);
        packed[pairs] = static_cast<uint8_t>(high << 4 | (packed[pairs] & 0x0F));
    }
    m_first = (m_first + 1) % KX_ImageRowStore::MaxRows;
}

void KX_ShoulderReach::ApplyToWindow(KX_ImageRowStore& window) {
    for (int k = 0; k < window.GetCount(); ++k) {
        const std::vector<uint8_t>& distance = Slot(k);
        KX_ImageRow& row = window.Row(k);
        for (int32_t x = 0; x < m_width && static_cast<size_t>(x) < distance.size(); ++x) {
            row.LowerPixel(x, m_cap[distance[static_cast<size_t>(x)]]);
        }
    }
}
