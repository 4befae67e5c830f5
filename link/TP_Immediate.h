#pragma once

#include <cstdint>
#include <deque>
#include <vector>

// Immediate commands of protocol type 4 on their way to the engraver. The engraver reads the
// immediate part of every frame it receives, first copies and repeats alike, so no frame may
// bring it commands older than those it has already read: every frame written carries the
// commands handed over and not yet read, oldest first, and nothing else. A set of commands
// leaves once an answer shows that the engraver has read it.
//
// Sets are numbered as they are taken. How far a frame reaches is the number of the last set it
// carries or, with none left to carry, of the last set read; frames written later never reach
// less far, so the reach of the write an answer belongs to tells what the engraver has read.
class TP_ImmediateQueue {
public:
    // Takes a set of commands (1 to 255 bytes) behind those not yet read.
    void Add(const unsigned char* data, uint8_t length);
    // The commands a frame written now carries: the oldest sets, whole, that fit into the
    // immediate part of one frame.
    const std::vector<unsigned char>& Front() const { return m_front; }
    // How far a frame written now reaches, and the number of the first set it carries (0: none).
    uint32_t Reach() const { return m_frontReach; }
    uint32_t FrontFirst() const { return m_front.empty() ? 0 : m_sets.front().number; }
    // Every set up to this number was read or dropped.
    uint32_t Settled() const { return m_settled; }
    // The number of the set taken last (0: none yet).
    uint32_t Taken() const { return m_taken; }
    // The engraver has read a write that reached this far: the sets up to it leave.
    void Read(uint32_t reach);
    // Every set leaves unread: none of them goes out any more.
    void Clear();
    bool Empty() const { return m_sets.empty(); }

private:
    struct Set {
        uint32_t number;
        std::vector<unsigned char> bytes;
    };
    void UpdateFront();

    std::deque<Set> m_sets;
    uint32_t m_taken = 0;   // number of the last set taken
    uint32_t m_settled = 0; // every set up to this number was read or dropped
    std::vector<unsigned char> m_front;
    uint32_t m_frontReach = 0;
};
