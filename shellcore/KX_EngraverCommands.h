#pragma once

#include "shellcore/KX_CommandTarget.h"

#include <functional>

class CPlatteDoc;
class KX_EngraverStatus;
struct KX_LaserFields;

// The main frame's engraver commands in the command route: connect, stop, the pause and start
// key, the exhaust button, the focus move and the intermediate plate of the active plate and the
// move to the laser position bar's values. The update handler of Stop
// also writes the job log of a finished run, so it runs on every tick of timer 42.
class KX_EngraverCommands : public KX_CommandTarget {
public:
    // `laserFields` reads the laser position bar for LaserMove (empty: the command does nothing).
    KX_EngraverCommands(KX_EngraverStatus& status, std::function<CPlatteDoc*()> activePlate,
                        std::function<KX_LaserFields()> laserFields = {});

private:
    KX_EngraverStatus& m_status;
    std::function<CPlatteDoc*()> m_activePlate;
    std::function<KX_LaserFields()> m_laserFields;
};
