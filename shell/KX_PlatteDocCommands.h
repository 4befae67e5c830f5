#pragma once

#include "foundation/KX_COORD.h"
#include "shellcore/KX_CommandTarget.h"

#include <functional>

class CPlatteDoc;
class QWidget;

// The plate document's place in the command route: the queue's placing commands (add the
// selected queued jobs, with copies, place automatically, quick position) and duplicating the
// selected plate job; starting the plate, cutting jobs again, resetting and deleting jobs,
// selecting all, the marker commands and the head moves to a typed position or a marker. The
// main frame's update handlers decide when adding is possible.
class KX_PlatteDocCommands : public KX_CommandTarget {
public:
    // `dialogParent` gives the window over which the copies dialog shows.
    KX_PlatteDocCommands(CPlatteDoc& document, std::function<QWidget*()> dialogParent);

    // The main frame's busy state (from a plate start until the engraver stops reporting busy):
    // jobs are not removed, reset or cut again meanwhile. Without it the frame counts as idle.
    void SetBusyQuery(std::function<bool()> isBusy) { m_isBusy = std::move(isBusy); }
    // Whether the engraver is connected: the head moves and the markers at the laser need it.
    // Without it the engraver counts as not connected.
    void SetConnectedQuery(std::function<bool()> isConnected) {
        m_isConnected = std::move(isConnected);
    }
    // The laser head's position as the plate view shows it (micrometres), for the markers at
    // the laser and at the cross hair. Without it those commands do nothing.
    void SetHeadQuery(std::function<KX_COORD()> head) { m_head = std::move(head); }

private:
    CPlatteDoc& m_document;
    std::function<QWidget*()> m_dialogParent;
    std::function<bool()> m_isBusy;
    std::function<bool()> m_isConnected;
    std::function<KX_COORD()> m_head;
};
