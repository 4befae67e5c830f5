#pragma once

#include "shell/KX_CommandTarget.h"

#include <functional>

class CPlatteDoc;
class KX_EngraverStatus;

// The main frame's engraver commands in the command route: connect, stop, the pause and start
// key, the exhaust button and the focus move of the active plate. The update handler of Stop
// also writes the job log of a finished run, so it runs on every tick of timer 42.
class KX_EngraverCommands : public KX_CommandTarget {
public:
    KX_EngraverCommands(KX_EngraverStatus& status, std::function<CPlatteDoc*()> activePlate);

private:
    KX_EngraverStatus& m_status;
    std::function<CPlatteDoc*()> m_activePlate;
};
