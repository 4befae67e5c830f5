/*
 * Runs and updates commands by walking the route that m_route builds afresh on each call, skipping
 * null links.
 */
#include "shellcore/KX_CommandRouter.h"

#include "shellcore/KX_CommandTarget.h"

bool KX_CommandRouter::Execute(int id) const {
    for (KX_CommandTarget* target : m_route())
        if (target && target->OnCommand(id))
            return true;
    return false;
}

KX_CmdUI KX_CommandRouter::Update(int id) const {
    KX_CmdUI ui(id);
    std::vector<KX_CommandTarget*> route = m_route();
    for (KX_CommandTarget* target : route) {
        if (!target || !target->OnUpdateCommand(ui))
            continue;
        // A handler that called ContinueRouting lets the next target with an update handler decide
        // too; its calls overwrite earlier states.
        if (!ui.TakeContinueRouting())
            break;
    }
    if (!ui.Enabled()) {
        bool handled = false;
        for (KX_CommandTarget* target : route)
            handled = handled || (target && target->HasHandler(id));
        ui.Enable(handled);
    }
    return ui;
}
