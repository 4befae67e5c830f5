#include "jobs/KX_RasterImage.h"

#include "foundation/KX_Exception.h"
#include "jobs/KX_JobErrors.h"
#include "jobs/KX_JobFileBase.h"

#include <algorithm>
#include <cstdio>

KX_RasterImage::KX_RasterImage(KX_JobFileBase* dataFile, int n, const uint8_t* table,
                               int bitsPerPixel)
    : m_dataFile(dataFile), m_bitsPerPixel(bitsPerPixel) {
    SetShoulderTable(table, n);
}

void KX_RasterImage::SetShoulderTable(const uint8_t* table, int n) {
    // The rows queued so far keep the levels of the table they were processed with.
    if (m_byReach) {
        m_reach.ApplyToWindow(m_window);
    }
    // The table holds at most MaxSteps + 1 levels.
    m_steps = table == nullptr ? 0 : std::clamp(n, 0, MaxSteps);
    std::fill(std::begin(m_table), std::end(m_table), uint8_t{0});
    if (table != nullptr) {
        std::copy(table, table + m_steps + 1, m_table);
    }
    m_tableRises = std::is_sorted(m_table + 1, m_table + m_steps + 1);
    m_byReach = KX_ShoulderReach::Suits(m_table, m_steps, m_bitsPerPixel);
    if (m_byReach) {
        m_reach.Configure(m_table, m_steps, m_width, m_window.GetCount());
    }
}

void KX_RasterImage::Open(bool rotated) {
    if (m_dataFile == nullptr) {
        throw KX_Exception(kx_code::kImageSource, "loader is NULL");
    }
    if (m_dataFile->GetBitsPerPixel() != 1) {
        throw KX_Exception(kx_code::kImageSource, "unsupported color depth");
    }
    m_width = rotated ? m_dataFile->GetHeight() : m_dataFile->GetWidth();
    m_height = rotated ? m_dataFile->GetWidth() : m_dataFile->GetHeight();
    m_window.Init(m_bitsPerPixel, m_width);
    m_line.assign(static_cast<size_t>(m_window.GetRowByteSize()) + 5, 0);
    m_processedThrough = -1;
    if (m_byReach) {
        m_reach.Configure(m_table, m_steps, m_width, 0);
    }
}

void KX_RasterImage::Close() {
    m_window.Clear();
    m_processedThrough = -1;
}

void KX_RasterImage::SetPath(const std::string& path) {
    if (m_dataFile != nullptr) {
        m_dataFile->SetPath(path);
    }
}

int32_t KX_RasterImage::GetWidth() const {
    return m_dataFile != nullptr ? m_dataFile->GetWidth() : 0;
}

double KX_RasterImage::GetResIndex() const {
    return m_dataFile != nullptr ? m_dataFile->GetResIndex() : 0.0;
}

bool KX_RasterImage::GetLine(const uint8_t*& data, int32_t& byteSize, int32_t y, bool rotated,
                             bool fromTop) {
    data = nullptr;
    byteSize = 0;
    if (y < 0 || y >= m_height) {
        char key[96];
        std::snprintf(key, sizeof key, "invalid line specified - y = %d ;Height = %d;", y,
                      m_height);
        throw KX_Exception(kx_code::kImageLine, key);
    }
    try {
        if (m_window.GetCount() == 0 || m_window.GetFirstRowNumber() != y) {
            m_window.Clear();
            m_processedThrough = y - 1;
            const int32_t last = std::min(m_height - 1, y + 2 * m_steps);
            for (int32_t line = y; line <= last; ++line) {
                if (!ReadAndPush(line, rotated, fromTop)) {
                    break;
                }
            }
            ProcessReadyLines();
        }
        if (m_window.GetCount() == 0 || m_window.GetFirstRowNumber() != y) {
            m_window.Clear();
            return false;
        }
        m_window.PopRowInto(m_line.data());
        if (m_byReach) {
            m_reach.ApplyToOldest(m_line.data());
        }
        const int32_t next = y + m_window.GetCount() + 1;
        if (m_window.GetCount() > 0 && next < m_height) {
            ReadAndPush(next, rotated, fromTop);
        }
        ProcessReadyLines();
    } catch (...) {
        // A window with a gap would mix up the lines; the next call starts anew.
        m_window.Clear();
        throw;
    }
    data = m_line.data();
    byteSize = m_window.GetRowByteSize();
    return true;
}

bool KX_RasterImage::ReadAndPush(int32_t line, bool rotated, bool fromTop) {
    const uint8_t* bits = nullptr;
    int32_t bytes = 0;
    if (m_dataFile->ReadRow(bits, bytes, line, rotated, fromTop) != 1) {
        return false;
    }
    if (m_window.PushRow(bits, std::min<int64_t>(m_width, int64_t{bytes} * 8), line) != 0) {
        return false;
    }
    if (m_byReach) {
        m_reach.RowPushed(m_window.GetCount());
    }
    return true;
}

void KX_RasterImage::ProcessReadyLines() {
    const int count = m_window.GetCount();
    if (m_steps < 1 || count == 0) {
        return;
    }
    const int32_t first = m_window.GetFirstRowNumber();
    const int32_t last = first + count - 1;
    // A line is finished by the edges up to n - 1 lines away; it is processed once the lines
    // that far below it are queued, or the image ends. The last lines of the image are
    // processed as well, so that their edges reach the lines above them.
    while (m_processedThrough < last) {
        const int32_t line = m_processedThrough + 1;
        if (line + m_steps > last && last < m_height - 1) {
            break;
        }
        if (line >= first) {
            if (m_byReach) {
                m_reach.AddEdgesOf(m_window, line - first);
            } else if (m_tableRises) {
                ShoulderByDistance(line - first);
            } else {
                Shoulder(line - first);
            }
        }
        m_processedThrough = line;
    }
}

void KX_RasterImage::Shoulder(int level) {
    const int n = m_steps;
    const uint8_t unengraved = m_table[0];
    KX_ImageRow& row = m_window.Row(level);
    bool previousEdge = false;
    for (int32_t x = 0; x < m_width; ++x) {
        const bool edge = row.GetPixel(x) == unengraved && m_window.HasSetNeighbour(x, level);
        if (edge) {
            for (int r = 0; r < n; ++r) {
                for (int j = 0; j < n - r; ++j) {
                    const int d = r + j;
                    if (d < 1) {
                        continue;
                    }
                    const uint8_t value = m_table[d];
                    m_window.LowerPixel(x + r, level + j, value);
                    m_window.LowerPixel(x + r, level - j, value);
                    // Behind an edge pixel the one before has lowered its left side already.
                    if (!previousEdge) {
                        m_window.LowerPixel(x - r, level - j, value);
                        m_window.LowerPixel(x - r, level + j, value);
                    }
                }
            }
        }
        previousEdge = edge;
    }
}

// With levels that rise with the distance, lowering to table[d] around every edge pixel leaves
// each pixel at the level of its nearest edge: the distance along the line to the nearest edge
// of line `level` plus the rows between gives it.
void KX_RasterImage::ShoulderByDistance(int level) {
    const int n = m_steps;
    const uint8_t unengraved = m_table[0];
    const int32_t far = n; // any distance >= n lowers nothing
    KX_ImageRow& row = m_window.Row(level);
    m_distance.assign(static_cast<size_t>(m_width), far);
    bool any = false;
    int32_t last = -far;
    for (int32_t x = 0; x < m_width; ++x) {
        if (row.GetPixel(x) == unengraved && m_window.HasSetNeighbour(x, level)) {
            last = x;
            any = true;
        }
        m_distance[static_cast<size_t>(x)] = std::min(far, x - last);
    }
    if (!any) {
        return;
    }
    last = m_width - 1 + far;
    for (int32_t x = m_width - 1; x >= 0; --x) {
        if (m_distance[static_cast<size_t>(x)] == 0) {
            last = x;
        }
        int32_t& d = m_distance[static_cast<size_t>(x)];
        d = std::min(d, last - x);
    }
    // Only the stretches of the line within reach of an edge are visited in every row.
    m_near.clear();
    for (int32_t x = 0; x < m_width;) {
        if (m_distance[static_cast<size_t>(x)] >= n) {
            ++x;
            continue;
        }
        int32_t end = x;
        while (end < m_width && m_distance[static_cast<size_t>(end)] < n) {
            ++end;
        }
        m_near.emplace_back(x, end);
        x = end;
    }
    const int count = m_window.GetCount();
    for (int j = -(n - 1); j <= n - 1; ++j) {
        const int k = level + j;
        if (k < 0 || k >= count) {
            continue;
        }
        KX_ImageRow& target = m_window.Row(k);
        const int32_t rows = j < 0 ? -j : j;
        for (const auto& [from, to] : m_near) {
            for (int32_t x = from; x < to; ++x) {
                const int32_t d = m_distance[static_cast<size_t>(x)] + rows;
                if (d >= 1 && d <= n - 1) {
                    target.LowerPixel(x, m_table[d]);
                }
            }
        }
    }
}
