/*
 * Keeps numbered command sets in the order taken and recomputes the front after every change.
 */
#include "link/TP_Immediate.h"

#include "link/TP_Frame.h"

void TP_ImmediateQueue::Add(const unsigned char* data, uint8_t length) {
    m_sets.push_back({++m_taken, std::vector<unsigned char>(data, data + length)});
    UpdateFront();
}

void TP_ImmediateQueue::Read(uint32_t reach) {
    // A reach at or below the settled number changes nothing, so a stale answer cannot move it
    // back.
    if (reach <= m_settled)
        return;
    m_settled = reach;
    while (!m_sets.empty() && m_sets.front().number <= reach)
        m_sets.pop_front();
    UpdateFront();
}

void TP_ImmediateQueue::Clear() {
    m_sets.clear();
    m_settled = m_taken;
    UpdateFront();
}

void TP_ImmediateQueue::UpdateFront() {
    m_front.clear();
    m_frontReach = m_settled;
    for (const Set& set : m_sets) {
        // Stops at the first set that does not fit, so sets go whole and in order.
        if (m_front.size() + set.bytes.size() > TP_MAX_IMMEDIATE)
            break;
        m_front.insert(m_front.end(), set.bytes.begin(), set.bytes.end());
        m_frontReach = set.number;
    }
}
