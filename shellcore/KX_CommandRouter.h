#pragma once

#include "shellcore/KX_CmdUI.h"

#include <functional>
#include <vector>

class KX_CommandTarget;

// Offers a command to the targets of the route in order: the active view, its document, the
// active child frame, the main frame, the application. Missing links (no window open) are null.
class KX_CommandRouter {
public:
    using Route = std::function<std::vector<KX_CommandTarget*>()>;

    explicit KX_CommandRouter(Route route) : m_route(std::move(route)) {}

    // The first target with a handler runs it; false when none has one.
    bool Execute(int id) const;
    // The first target with an update handler decides, unless it continues the routing. When no
    // update handler decides whether the command is enabled, it is enabled exactly when some
    // target of the route has a handler for it: a command nobody handles stays disabled.
    KX_CmdUI Update(int id) const;

private:
    Route m_route;
};
