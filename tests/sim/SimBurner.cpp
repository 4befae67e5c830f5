/*
 * Models the engraver's side of a connection. Feed buffers incoming bytes, splits complete
 * commands off the front and queues them with their lengths, skipping single bytes that start no
 * command. Execute applies queued commands as byte credit allows, or all of them, tracking the
 * head's place, Z height, selected level, raster lines and a running hash of what each raster line
 * burnt. The last two commands fed are kept so AtPlateEnd can recognise a move to the origin
 * followed by an end of group. Drop discards pending input, the queue and raster-line state;
 * DropUnfinished discards only the partial bytes.
 */
#include "tests/sim/SimBurner.h"

#include "platform/ByteOrder.h"
#include "tests/sim/SimOpcodes.h"

#include <algorithm>

namespace kxsim {

namespace {

// Folds the bytes in one at a time, xor then multiply, so both their values and their order change
// the hash.
void Mix(uint64_t& hash, const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        hash ^= p[i];
        hash *= 1099511628211ull;
    }
}

void Mix32(uint64_t& hash, uint32_t v) {
    unsigned char b[4];
    // Written big-endian so the hash does not depend on the host's byte order.
    PutBE32(b, v);
    Mix(hash, b, 4);
}

} // namespace

void SimBurner::Feed(const unsigned char* data, size_t length) {
    m_partial.insert(m_partial.end(), data, data + length);
    size_t at = 0;
    while (at < m_partial.size()) {
        long operands = SimOperandLength(m_type, m_partial.data() + at, m_partial.size() - at);
        // An incomplete command stays in m_partial until more bytes arrive.
        if (operands == kSimNeedMore)
            break;
        if (operands == kSimNoCommand) {
            // A byte that starts no command is counted and skipped alone, so parsing resumes at
            // the next byte.
            ++m_unknown;
            ++at;
            continue;
        }
        size_t total = 1 + size_t(operands);
        if (m_partial.size() - at < total)
            break;
        SimCommand command;
        command.opcode = m_partial[at];
        command.operands.assign(m_partial.begin() + std::ptrdiff_t(at + 1),
                                m_partial.begin() + std::ptrdiff_t(at + total));
        // Keeps the last two commands fed, oldest first, for AtPlateEnd.
        m_fed[0] = std::move(m_fed[1]);
        m_fed[1] = command;
        m_queue.push_back({total, std::move(command)});
        m_queuedBytes += total;
        at += total;
    }
    // Only the incomplete tail, if any, remains buffered.
    m_partial.erase(m_partial.begin(), m_partial.begin() + std::ptrdiff_t(at));
}

bool SimBurner::IsMoveToOrigin(const SimCommand& c) const {
    const uint8_t move = m_type == 4 ? 0x9E : 0x50;
    // A move to the origin is the protocol's move opcode with all eight operand bytes zero.
    return c.opcode == move && c.operands.size() == 8 &&
           std::all_of(c.operands.begin(), c.operands.end(),
                       [](unsigned char b) { return b == 0; });
}

bool SimBurner::IsEndGroup(const SimCommand& c) const {
    return c.opcode == (m_type == 4 ? 0x86 : 0x0A);
}

bool SimBurner::AtPlateEnd() const {
    // Also requires no partial command to be waiting.
    return m_partial.empty() && IsMoveToOrigin(m_fed[0]) && IsEndGroup(m_fed[1]);
}

void SimBurner::Execute(size_t bytes, bool all) {
    // Credit accumulates across calls; a command runs only once the credit covers its whole
    // length, e.g. credit 3 and a 5-byte command waits until 2 more bytes are executed. With all
    // set every queued command runs and the credit ends at 0.
    m_credit += bytes;
    while (!m_queue.empty() && (all || m_queue.front().bytes <= m_credit)) {
        Queued next = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= next.bytes;
        m_credit = all ? 0 : m_credit - next.bytes;
        Apply(next.command);
    }
    if (m_queue.empty())
        m_credit = 0;
}

void SimBurner::Drop() {
    m_queue.clear();
    m_queuedBytes = 0;
    m_credit = 0;
    m_partial.clear();
    m_lineBegun = m_lineEndKnown = false;
    m_fed[0] = m_fed[1] = SimCommand{};
}

void SimBurner::DropUnfinished() {
    m_partial.clear();
    if (!m_queue.empty())
        return; // the line's data may still wait in the queue
    m_lineBegun = m_lineEndKnown = false;
}

void SimBurner::MoveHead(uint32_t x, uint32_t y) {
    m_headX = x;
    m_headY = y;
    // While a type 2 line awaits its end, the move names that end and leaves m_atX and m_atY, the
    // line's start, unchanged.
    if (m_lineBegun && !m_lineEndKnown) {
        m_lineEndX = x;
        m_lineEndY = y;
        m_lineEndKnown = true;
        return;
    }
    m_atX = x;
    m_atY = y;
}

void SimBurner::Apply(const SimCommand& c) {
    ++m_commandsExecuted;
    if (m_logging)
        m_executed.push_back(c);
    const unsigned char* o = c.operands.data();
    bool type4 = m_type == 4;
    switch (c.opcode) {
    case 0x50:
    case 0x9E:
    case 0x9F:
        // Opcodes of both protocols share this switch; each test against type4 lets only the
        // current protocol's meaning act, e.g. 0x50 moves in type 2 and 0x9E or 0x9F in type 4.
        if ((c.opcode == 0x50) != type4)
            MoveHead(GetBE32(o), GetBE32(o + 4));
        break;
    case 0x0E:
    case 0x0F:
    case 0x10:
    case 0x11:
        // Protocol type 2: the move that follows names the line's end.
        if (!type4) {
            m_lineBegun = true;
            m_lineEndKnown = false;
        }
        break;
    case 0x8A:
    case 0x8C:
    case 0x8E:
    case 0x90:
        // Protocol type 4: the line runs its length from the head, B along +x, A along -x,
        // C along -y, D along +y.
        if (type4) {
            const int64_t length = GetBE32(o);
            const bool alongX = c.opcode == 0x8A || c.opcode == 0x8C;
            const int64_t sense = c.opcode == 0x8C || c.opcode == 0x90 ? 1 : -1;
            // Coordinates are unsigned, so an end before 0 is clamped: m_atX = 10 with an A line
            // of length 30 gives -20, stored as 0.
            const int64_t x = alongX ? int64_t(m_atX) + sense * length : m_atX;
            const int64_t y = alongX ? m_atY : int64_t(m_atY) + sense * length;
            m_lineEndX = uint32_t(std::max<int64_t>(x, 0));
            m_lineEndY = uint32_t(std::max<int64_t>(y, 0));
            m_lineBegun = m_lineEndKnown = true;
        }
        break;
    case 0x60:
    case 0xA6:
        if ((c.opcode == 0x60) != type4)
            m_headZ = GetBE32(o);
        break;
    case 0x61:
    case 0xA8:
        if ((c.opcode == 0x61) != type4) {
            const uint32_t step = GetBE32(o);
            // A step beyond the travel is recorded and ignored; otherwise the table steps down,
            // stopping at 0.
            if (step > (type4 ? kZTravel4 : kZTravel2))
                m_refusedZ.push_back(step);
            else
                m_headZ = step > m_headZ ? 0 : m_headZ - step;
        }
        break;
    case 0x07:
    case 0x46:
        if ((c.opcode == 0x07) != type4)
            m_level = o[0];
        break;
    case 0x0C:
    case 0x88:
        // 0x0C ends the connection in type 2, 0x88 in type 4.
        if ((c.opcode == 0x0C) == !type4)
            m_endOfConnection = true;
        break;
    case 0x84:
    case 0xAB:
    case 0x70:
    case 0xAA: {
        bool ours =
            type4 ? (c.opcode == 0xAA || c.opcode == 0xAB) : (c.opcode == 0x70 || c.opcode == 0x84);
        if (!ours)
            break;
        // A raster line burns along the row at the head's place, in the command's direction.
        ++m_rasterLines;
        Mix32(m_picture, m_headX);
        Mix32(m_picture, m_headY);
        // The direction byte is 1 for 0x84 and 0xAB, 0 otherwise, so the hash tells the two forms
        // apart.
        unsigned char direction = (c.opcode == 0x84 || c.opcode == 0xAB) ? 1 : 0;
        Mix(m_picture, &direction, 1);
        Mix(m_picture, &m_level, 1);
        Mix(m_picture, o, c.operands.size());
        // The head has travelled the line.
        if (m_lineBegun && m_lineEndKnown) {
            m_atX = m_lineEndX;
            m_atY = m_lineEndY;
        }
        m_lineBegun = m_lineEndKnown = false;
        break;
    }
    default:
        break;
    }
}

} // namespace kxsim
