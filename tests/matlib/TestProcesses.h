#pragma once

#include "matlib/ZD_Process.h"

#include <cstdint>

namespace kxtest {

// A process that cuts (or of another kind) at 80 % power and 10 % velocity, at 5000 Hz, with a
// correction limit of 50 %, that many passes and that air-assist output (0: none).
inline ZD_Process CutProcess(int16_t kind = ZD_Process::KindCO2Cut, int16_t passes = 1,
                             uint8_t airAssist = 0) {
    ZD_Process p;
    p.SetKind(kind);
    p.SetFrequencyUnit(ZD_Process::UnitFrequency);
    p.SetFrequency(5000);
    p.SetPower(80);
    p.SetVelocity(10);
    p.SetCorrLimit(50);
    p.SetPasses(uint16_t(passes));
    p.SetAirAssist(airAssist);
    return p;
}

} // namespace kxtest
