#pragma once

#include "shell/KX_CommandTarget.h"

#include <functional>

class CPlatteDoc;
class QWidget;

// The plate document's place in the command route: the queue's placing commands (add the
// selected queued jobs, with copies, place automatically, quick position) and duplicating the
// selected plate job. The main frame's update handlers decide when adding is possible.
class KX_PlatteDocCommands : public KX_CommandTarget {
public:
    // `dialogParent` gives the window over which the copies dialog shows.
    KX_PlatteDocCommands(CPlatteDoc& document, std::function<QWidget*()> dialogParent);

private:
    CPlatteDoc& m_document;
    std::function<QWidget*()> m_dialogParent;
};
