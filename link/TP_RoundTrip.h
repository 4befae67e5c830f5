#pragma once

#include <cstdint>

// The round trip of the link as its acknowledgements show it: a frame's write to its
// acknowledgement, smoothed, with its variation. It sets how long the transport waits before it
// writes the oldest unacknowledged frame again ahead of the fixed re-send time-out.
class TP_RoundTrip {
public:
    // One round trip of a frame written once (a repeated frame's acknowledgement may answer
    // either write, so it tells nothing).
    void Sample(uint32_t ms);
    void Clear() { *this = TP_RoundTrip{}; }
    bool Known() const { return m_known; }
    uint32_t SmoothedMs() const { return uint32_t(m_smoothedMs); }

    // How long to wait for an acknowledgement: the smoothed round trip and four times its
    // variation, doubled for every early write the frame has had, held within
    // [floorMs, ceilingMs]; the ceiling while no round trip is known.
    uint32_t TimeoutMs(uint32_t floorMs, uint32_t ceilingMs, uint16_t earlyWrites) const;

private:
    double m_smoothedMs = 0;
    double m_variationMs = 0;
    bool m_known = false;
};

// The time the line needs for a full window: `slots` frames of `slotBytes` bytes at `baud`
// (ten bits a byte); `ceilingMs` when the rate is not known.
uint32_t TP_WindowLineMs(uint16_t slots, uint32_t slotBytes, uint32_t baud, uint32_t ceilingMs);
