#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <vector>

// The correction of a raster line's change positions for the head's acceleration: the head
// reaches the engraving speed only some way into a line, so a change near a line end fires
// later than on the move at full speed. The correction is a table over the distance from the
// nearer line end, in motor steps.
//
// Compute builds the tables (a failed allocation leaves the ramp off, n = 0 and no tables);
// Lookup never fails: without tables it gives 0, which leaves a position uncorrected.
class KX_AccelRamp : public platform::CObject {
public:
    static constexpr int kProfileSize = 200;
    // The constant part of the speed profile ends at this index at the latest.
    static constexpr int kLastConstant = 189;
    static constexpr double kMinAccel = 0.2;

    void SetStepSize(double micrometresPerStep) { m_stepSize = micrometresPerStep; }
    // accel: [AdvancedSetup] Accel; speed in 1/10000 cm/s; power 0..255; UKS in micrometres.
    void Compute(double accel, int32_t speed, int32_t power, int32_t k1, int32_t k2, int32_t k3,
                 int32_t uks);
    // The correction in steps for a change at step position q of the current line.
    int32_t Lookup(int32_t q) const;
    void SetLine(int32_t start, int32_t end) {
        m_lineStart = start;
        m_lineEnd = end;
    }

    int32_t GetLength() const { return m_length; }
    int32_t GetLastProfileIndex() const { return m_last; }
    const std::vector<int32_t>& GetP() const { return m_p; }
    const std::vector<int32_t>& GetQ() const { return m_q; }
    const int32_t* GetIncrements() const { return m_t0; }
    const int32_t* GetSpeeds() const { return m_t1; }
    const int32_t* GetDistances() const { return m_t2; }

private:
    double m_stepSize = 1;
    std::vector<int32_t> m_p;
    std::vector<int32_t> m_q;
    int32_t m_length = 0; // n
    int32_t m_lineStart = 0;
    int32_t m_lineEnd = 0;
    int32_t m_last = 0; // e
    int32_t m_t0[kProfileSize] = {};
    int32_t m_t1[kProfileSize] = {};
    int32_t m_t2[kProfileSize] = {};
};
