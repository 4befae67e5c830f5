/*
 * Keeps a target's message map as a list of id ranges, each with a handler or an update handler.
 * Lookups scan it in order and take the first range that holds the id and has the wanted kind.
 */
#include "shellcore/KX_CommandTarget.h"

bool KX_CommandTarget::OnCommand(int id) {
    const Entry* entry = Find(id, false);
    if (!entry)
        return false;
    // A copy: the handler may change the map of its own target.
    auto handler = entry->handler;
    handler(id);
    return true;
}

bool KX_CommandTarget::OnUpdateCommand(KX_CmdUI& ui) {
    const Entry* entry = Find(ui.GetId(), true);
    if (!entry)
        return false;
    auto update = entry->update;
    update(ui);
    return true;
}

bool KX_CommandTarget::HasHandler(int id) const {
    return Find(id, false) != nullptr;
}

void KX_CommandTarget::OnCmd(int id, Handler handler) {
    // A single-id handler is stored as a range of one, wrapped to take the id and ignore it.
    m_map.push_back({id, id, [h = std::move(handler)](int) { h(); }, {}});
}

void KX_CommandTarget::OnCmdRange(int first, int last, std::function<void(int)> handler) {
    m_map.push_back({first, last, std::move(handler), {}});
}

void KX_CommandTarget::OnUpdate(int id, UpdateHandler handler) {
    m_map.push_back({id, id, {}, std::move(handler)});
}

void KX_CommandTarget::OnUpdateRange(int first, int last, UpdateHandler handler) {
    m_map.push_back({first, last, {}, std::move(handler)});
}

const KX_CommandTarget::Entry* KX_CommandTarget::Find(int id, bool update) const {
    for (const Entry& entry : m_map)
        if (id >= entry.first && id <= entry.last &&
            (update ? bool(entry.update) : bool(entry.handler)))
            return &entry;
    return nullptr;
}
