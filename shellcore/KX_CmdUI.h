#pragma once

#include <optional>

// What an update handler decides about one command before its menu item or button shows: the
// state is applied to the command's action afterwards. A handler that wants the next target of
// the route to decide calls ContinueRouting.
class KX_CmdUI {
public:
    explicit KX_CmdUI(int id) : m_id(id) {}

    int GetId() const { return m_id; }

    void Enable(bool on = true) { m_enabled = on; }
    void SetCheck(bool on = true) { m_checked = on; }
    void ContinueRouting() { m_continueRouting = true; }

    // Unset until a handler sets them.
    const std::optional<bool>& Enabled() const { return m_enabled; }
    const std::optional<bool>& Checked() const { return m_checked; }

    // Consumed by the router: true once after ContinueRouting.
    bool TakeContinueRouting() {
        bool on = m_continueRouting;
        m_continueRouting = false;
        return on;
    }

private:
    int m_id;
    std::optional<bool> m_enabled;
    std::optional<bool> m_checked;
    bool m_continueRouting = false;
};
