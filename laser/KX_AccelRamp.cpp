/*
 * Compute first builds a speed profile in milliseconds in three arrays: the increment, the speed
 * as a running sum of increments, and the distance as a running sum of speeds. It then fills p and
 * q for every distance from 0 to n. Lookup needs SetLine for the current line.
 */
#include "laser/KX_AccelRamp.h"

#include "jobs/KX_JobGeometry.h"
#include "matlib/ZD_LaserLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

void KX_AccelRamp::Compute(double accel, int32_t speed, int32_t power, int32_t k1, int32_t k2,
                           int32_t k3, int32_t uks) {
    const double s = m_stepSize;
    const int32_t base = RoundToInt(uks / s);
    // Steps per millisecond at the target speed (micrometres per second / s / 1000).
    const int32_t target = KX_TruncateTo<int32_t>(speed / s * 0.001);

    // Speed profile in milliseconds: speed up by 1..9, hold at +10 until the target is near,
    // slow the increments down by 9..1, then hold.
    std::fill(std::begin(m_t0), std::end(m_t0), 0);
    std::fill(std::begin(m_t1), std::end(m_t1), 0);
    std::fill(std::begin(m_t2), std::end(m_t2), 0);
    m_t0[1] = m_t1[1] = m_t2[1] = 1;
    int i = 2;
    auto step = [this](int k, int32_t increment) {
        m_t0[k] = increment;
        m_t1[k] = m_t1[k - 1] + increment;
        m_t2[k] = m_t2[k - 1] + m_t1[k];
    };
    for (; i <= 9; ++i)
        step(i, i);
    for (; i <= kLastConstant; ++i) {
        step(i, 10);
        // The hold ends once its speed, plus the 45 that the slow-down still adds (t1[9]) and 5,
        // reaches the target. For a target of 100 it stops at index 10 with a speed of 55, slows
        // to 100 by index 19, and m_last becomes 20.
        if (m_t1[i] + m_t1[9] + 5 >= target) {
            ++i;
            break;
        }
    }
    for (int32_t inc = 9; inc >= 1; --inc, ++i)
        step(i, inc);
    step(i, 0);
    m_last = i;

    int32_t n = 0;
    if (k1 != 0) {
        accel = std::max(accel, kMinAccel);
        const double x = target * 0.1 - 9.0;
        n = RoundToInt(((x + 30.0) * x + 200.0) * 5.0);
        if (k3 != 0)
            n = m_t2[m_last];
        n = std::max(n, 0);
    }

    m_p.clear();
    m_q.clear();
    try {
        m_p.resize(static_cast<size_t>(n) + 1);
        m_q.resize(static_cast<size_t>(n) + 1);
    } catch (const std::bad_alloc&) {
        m_p.clear();
        m_q.clear();
        m_p.shrink_to_fit();
        m_q.shrink_to_fit();
        m_length = 0;
        return;
    }
    int j = 0;
    for (int32_t k = 0; k <= n; ++k) {
        m_p[size_t(k)] =
            RoundToInt(base + (100 - power) * k2 * 0.01 + std::sqrt(k * accel * 1.962e-5) * k1);
        m_q[size_t(k)] = RoundToInt(k3 * 0.1 * m_t0[j]);
        // q takes the increment of the profile step reached at distance k; j moves on once k
        // reaches that step's distance.
        if (m_t2[j] == k && j < m_last)
            ++j;
    }
    m_length = n;
}

int32_t KX_AccelRamp::Lookup(int32_t q) const {
    if (m_p.empty())
        return 0;
    const int64_t d1 = std::llabs(int64_t{m_lineStart} - q);
    const int64_t d2 = std::llabs(int64_t{m_lineEnd} - q);
    const auto m = static_cast<size_t>(std::min<int64_t>({m_length, d1, d2}));
    // The index is the distance to the nearer line end, capped at n. Near the start the correction
    // is p − q, and near the end it is p + q.
    return d1 >= d2 ? m_p[m] + m_q[m] : m_p[m] - m_q[m];
}
