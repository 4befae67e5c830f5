#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kxsim {

// One engraver command taken apart: its opcode and operand bytes.
struct SimCommand {
    uint8_t opcode = 0;
    std::vector<unsigned char> operands;
};

// The engraver's executing side: decodes the job stream of a protocol type into commands as
// the bytes arrive (a command may span frames), lets them execute as the burn time passes, and
// keeps what the burning leaves: the head position, the table's height, the laser level, and a
// picture made of every raster line at the place it was burnt.
//
// The head travels along a raster line as the line burns: it reaches the line's end when the
// line's data have executed, not before (protocol type 2 names the end by the move between the
// raster line command and its data, type 4 by the length the command carries).
class SimBurner {
public:
    // The Z travel of the firmware, 200 mm in its Z units: 0.75 micrometres (protocol type 2)
    // or 0.167 (type 4).
    static constexpr uint32_t kZTravel2 = 266666;
    static constexpr uint32_t kZTravel4 = 1197604;

    explicit SimBurner(int protocolType = 2) : m_type(protocolType) {}
    void SetProtocolType(int type) { m_type = type; }

    // Job bytes delivered in order.
    void Feed(const unsigned char* data, size_t length);
    // Executes decoded commands worth `bytes` job bytes; everything when `all`.
    void Execute(size_t bytes, bool all);
    // A stop: every decoded command not yet executed is dropped.
    void Drop();
    // A new session: the command the line cut short, and a raster line begun without its data,
    // are dropped (their rest can no longer come); what was taken whole still burns.
    void DropUnfinished();

    bool Busy() const { return !m_queue.empty(); }
    size_t QueuedBytes() const { return m_queuedBytes; }
    // Where the head is, in motor steps.
    uint32_t HeadX() const { return m_atX; }
    uint32_t HeadY() const { return m_atY; }
    // A focus move sets the table's height; a Z move steps it down by its value (not below 0).
    // The firmware takes a Z move only within 0 ... the Z travel: any other value is refused,
    // moves nothing and is kept here, in order.
    uint32_t HeadZ() const { return m_headZ; }
    const std::vector<uint32_t>& RefusedZMoves() const { return m_refusedZ; }
    // FNV-1a of every burnt raster line with its place, in order.
    uint64_t Picture() const { return m_picture; }
    uint64_t RasterLines() const { return m_rasterLines; }
    // Commands executed, in order (kept only while logging is on).
    const std::vector<SimCommand>& Executed() const { return m_executed; }
    void SetLogging(bool on) { m_logging = on; }
    // Commands executed since the burner began, logged or not.
    uint64_t CommandsExecuted() const { return m_commandsExecuted; }
    void ClearLog() { m_executed.clear(); }
    // Bytes that did not begin a known command.
    uint64_t UnknownBytes() const { return m_unknown; }
    bool EndOfConnection() const { return m_endOfConnection; }
    // The bytes fed last end with a plate's end: the head's move back to the origin and the end
    // of its group, with no command begun behind them.
    bool AtPlateEnd() const;

private:
    void Apply(const SimCommand& command);
    // A move: the head goes there, unless the move names the end of a raster line whose data
    // are still to burn.
    void MoveHead(uint32_t x, uint32_t y);
    bool IsMoveToOrigin(const SimCommand& command) const;
    bool IsEndGroup(const SimCommand& command) const;

    int m_type;
    std::vector<unsigned char> m_partial;
    struct Queued {
        size_t bytes;
        SimCommand command;
    };
    std::deque<Queued> m_queue;
    // The last two commands fed, the newer second.
    SimCommand m_fed[2];
    size_t m_queuedBytes = 0;
    size_t m_credit = 0;
    // The place the last move named (the picture's place of a raster line) and where the head
    // is.
    uint32_t m_headX = 0, m_headY = 0, m_headZ = 0;
    uint32_t m_atX = 0, m_atY = 0;
    // The raster line begun and not burnt yet: its command seen, and its end once known.
    bool m_lineBegun = false;
    bool m_lineEndKnown = false;
    uint32_t m_lineEndX = 0, m_lineEndY = 0;
    uint8_t m_level = 0;
    uint64_t m_picture = 1469598103934665603ull;
    uint64_t m_rasterLines = 0;
    uint64_t m_unknown = 0;
    std::vector<uint32_t> m_refusedZ;
    bool m_endOfConnection = false;
    bool m_logging = true;
    std::vector<SimCommand> m_executed;
    uint64_t m_commandsExecuted = 0;
};

} // namespace kxsim
