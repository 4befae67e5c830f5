#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

// Where the engraver's table stands, in the Z units the commands carry, as the commands written
// for the engraver tell it in the order they go out: a focus move puts the table at the height
// it carries, a Z move steps it down by its own (not below 0). Only the focus move is absolute,
// so the height is unknown until the first one after connecting, and again once commands already
// written were dropped (a stop, a lost or refused send): the table then stands where the
// engraver or the operator left it.
//
// The transmission controller owns the one record of its engraver and hands it to its streams,
// which keep it as they write.
class KX_TableHeight {
public:
    bool IsKnown() const { return m_units.has_value(); }
    // The height when known.
    std::optional<int32_t> Units() const { return m_units; }
    void Set(int32_t units) { m_units = std::max(0, units); }
    void StepDown(int32_t units) {
        if (m_units)
            m_units = std::max(0, *m_units - units);
    }
    void Forget() { m_units.reset(); }

private:
    std::optional<int32_t> m_units;
};
