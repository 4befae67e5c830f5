/*
 * Interprets an engraver command stream of protocol type 2 or 4 against a model of the head,
 * recording straight moves, arcs, Z steps and the stretches each raster line burns. Execute walks
 * the bytes one command at a time through Step, which dispatches by opcode on the protocol type
 * and updates the head's place, velocities, power table, outputs and parameters. A raster line
 * command only names the line; the run data that follows is decoded by RunData, which emits
 * SimBurn records and then puts the head at the line's end. A failure stores a message with the
 * stream offset, and later Execute calls then return false. Picture and Burnt render the recorded
 * burns afterwards.
 */
#include "tests/sim/SimBurnDecoder.h"

#include "platform/ByteOrder.h"
#include "tests/sim/SimOpcodes.h"
#include "tests/sim/SimRuns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kxsim {

namespace {
// Reads three bytes as a big-endian 24-bit value, e.g. bytes 01 02 03 give 0x010203; the largest
// run form carries its length this way.
uint32_t GetBE24(const unsigned char* p) {
    return uint32_t(p[0]) << 16 | GetBE16(p + 1);
}
// Letters A and B name lines that run along x; C and D name lines that run along y.
bool AlongX(char letter) {
    return letter == 'A' || letter == 'B';
}
// Travel sense along the line: B along +x, A along -x, C along -y, D along +y.
int Sense(char letter) {
    return letter == 'B' || letter == 'D' ? 1 : -1;
}
} // namespace

// m_offset only advances after a command succeeds, so the message names the offset of the command
// that failed; returning false lets callers write return Fail(...).
bool SimBurnDecoder::Fail(const std::string& why) {
    m_error = why + " at byte " + std::to_string(m_offset);
    return false;
}

int SimBurnDecoder::Count(uint8_t opcode) const {
    auto it = m_counts.find(opcode);
    return it == m_counts.end() ? 0 : it->second;
}

bool SimBurnDecoder::Execute(const unsigned char* data, size_t length) {
    // A stored error makes every later call fail at once, so a stream is never continued past its
    // first fault.
    if (!m_error.empty())
        return false;
    size_t at = 0;
    while (at < length) {
        size_t used = 0;
        // Step reports the command's full length in used, including any run data, so the loop
        // lands on the next opcode.
        if (!Step(data + at, length - at, used))
            return false;
        // Counted only after the command succeeds, so a failing command is never counted.
        ++m_counts[data[at]];
        at += used;
        m_offset += used;
    }
    return true;
}

bool SimBurnDecoder::Execute(const std::vector<unsigned char>& bytes,
                             const std::vector<SimImmediateBlock>& immediates) {
    size_t next = 0;
    // Runs, in order, every immediate block that arrived before byte offset end; next carries over
    // between calls, so each block runs once.
    auto actBefore = [&](size_t end) {
        for (; next < immediates.size() && immediates[next].at < end; ++next)
            if (!Execute(immediates[next].bytes))
                return false;
        return true;
    };
    size_t at = 0;
    while (at < bytes.size()) {
        // The command's length decides which blocks go first: a command at offset 10 with 8
        // operand bytes ends at 19, so a block at 15 arrived while it was incomplete and runs
        // before it, while a block at 19 waits for the next command.
        const long operands = SimOperandLength(m_type, bytes.data() + at, bytes.size() - at);
        // A command that does not parse fails below, where it is reported.
        const size_t end =
            operands < 0 ? bytes.size() : std::min(bytes.size(), at + 1 + size_t(operands));
        // Executes the command on its own, so its parsing reports any failure with the usual
        // message and offset.
        if (!actBefore(end) || !Execute(bytes.data() + at, end - at))
            return false;
        at = end;
    }
    // Blocks at or past the end of the job bytes run last.
    return actBefore(std::numeric_limits<size_t>::max());
}

// Records the move from the head's current place with the selected level (0 when none was
// selected), then puts the head at the target.
void SimBurnDecoder::MoveTo(int32_t x, int32_t y) {
    SimCut cut;
    cut.x0 = m_x;
    cut.y0 = m_y;
    cut.x1 = x;
    cut.y1 = y;
    cut.level = Level();
    m_cuts.push_back(cut);
    m_x = x;
    m_y = y;
}

// Collapses consecutive burns at one height: burns at heights 0, 0, -5, -5, 0 give 0, -5, 0.
std::vector<int32_t> SimBurnDecoder::BurnHeights() const {
    std::vector<int32_t> heights;
    for (const SimBurn& b : m_burns)
        if (heights.empty() || heights.back() != b.z)
            heights.push_back(b.z);
    return heights;
}

void SimBurnDecoder::StepZ(uint32_t units) {
    m_zMoves.push_back(units);
    // Subtracts in 64 bits so a large unsigned value cannot wrap, then clamps at the int32
    // minimum: m_z = 0 and units = 0xFFFFFFFF give -4294967295, stored as -2147483648.
    const int64_t z = int64_t(m_z) - int64_t(units);
    m_z = int32_t(std::max<int64_t>(z, std::numeric_limits<int32_t>::min()));
}

void SimBurnDecoder::ArcAt(int32_t cx, int32_t cy, int32_t angle) {
    SimArc arc;
    arc.startX = m_x;
    arc.startY = m_y;
    arc.centreX = cx;
    arc.centreY = cy;
    arc.angle = angle;
    arc.level = Level();
    m_arcs.push_back(arc);
    // The head ends where the turn about the centre takes it (angles in 1/100 degree, y down).
    const double a = angle / 100.0 * std::acos(-1.0) / 180.0;
    const double dx = m_x - cx, dy = m_y - cy;
    m_x = int32_t(std::lround(cx + dx * std::cos(a) - dy * std::sin(a)));
    m_y = int32_t(std::lround(cy + dx * std::sin(a) + dy * std::cos(a)));
}

// Decodes count runs from the head's place along the current line. In the level form each run's
// top two bits choose how its length is coded and its low six bits set the level of the stretch
// the next run covers, so the first run never burns; in the pulse-gap form runs alternate off and
// on, starting off. Each run moves pos by its length in the line's sense.
bool SimBurnDecoder::RunData(const unsigned char* p, size_t left, size_t& used, bool levelForm,
                             int32_t count, int32_t byteCount) {
    // Run data only makes sense after a raster line command has named the line.
    if (m_line == 0)
        return Fail("line data without a raster line command");
    // In type 2 the line's end comes from the 0x50 move that follows the line command, and RunData
    // needs it to check the runs.
    if (m_type == 2 && !m_lineEndKnown)
        return Fail("line data before the line's end");
    const bool alongX = AlongX(m_line);
    const int sense = Sense(m_line);
    const int32_t start = alongX ? m_x : m_y;
    const int32_t cross = alongX ? m_y : m_x;
    const int32_t end = m_lineEnd;
    int64_t pos = start;
    uint8_t level = 0;
    size_t i = 0;
    const int64_t u = m_pulseUnit;
    for (int32_t n = 0; n < count; ++n) {
        if (i >= left)
            return Fail("runs cut short");
        const unsigned char b = p[i];
        const int form = b >> 6;
        int64_t len = 0;
        // The run's size in bytes, as SimRunSize gives it for its first byte; the check below
        // keeps the length bytes inside the buffer.
        const size_t size = SimRunSize(b);
        if (i + size > left)
            return Fail("run cut short");
        if (levelForm) {
            switch (form) {
            case 0:
                len = u;
                break;
            case 1:
                len = (int64_t(p[i + 1]) + 1) * u;
                break;
            case 2:
                len = GetBE16(p + i + 1);
                break;
            default:
                len = GetBE24(p + i + 1);
                break;
            }
        } else {
            switch (form) {
            case 0:
                // The low six bits count pulse units less one, e.g. byte 0x05 covers 6 units.
                len = (int64_t(b & 0x3F) + 1) * u;
                break;
            case 1:
                if (b != 0x40)
                    return Fail("bad gap byte");
                len = p[i + 1];
                break;
            case 2:
                if (b != 0x80)
                    return Fail("bad gap byte");
                len = GetBE16(p + i + 1);
                break;
            default:
                if (b != 0xC0)
                    return Fail("bad gap byte");
                len = GetBE24(p + i + 1);
                break;
            }
        }
        i += size;
        // pos is 64-bit so long runs cannot overflow before the range check after the loop.
        const int64_t next = pos + sense * len;
        // Zero-length runs and runs with the laser off record nothing.
        if (level > 0 && next != pos) {
            SimBurn burn;
            burn.alongX = alongX;
            burn.cross = cross;
            burn.from = int32_t(std::min(pos, next));
            burn.to = int32_t(std::max(pos, next));
            burn.level = level;
            // The level form looks its level up in the power table; the pulse-gap form uses the
            // last entry. With an empty table size() - 1 wraps to the largest size_t, fails the
            // bound check and gives power 0.
            const size_t entry = levelForm ? level : m_levels.size() - 1;
            burn.power = entry < m_levels.size() ? m_levels[entry] : 0;
            // Type 2 lines run at the velocity, type 4 lines at the line velocity.
            burn.speed = m_type == 2 ? m_velocity : m_lineVelocity;
            burn.z = m_z;
            // Only output codes 0 to 31 fit the mask; others are left out.
            for (const auto& [code, on] : m_outputs)
                if (on && code >= 0 && code < 32)
                    burn.outputs |= 1u << code;
            m_burns.push_back(burn);
        }
        pos = next;
        level = levelForm ? uint8_t(b & 0x3F) : uint8_t(level == 0 ? 1 : 0);
    }
    // The last run must leave the laser off: in the level form its low six bits must be 0, in the
    // pulse-gap form the count must be even.
    if (level != 0)
        return Fail("laser left on at the line's end");
    // The head never leaves the line while it burns.
    const int64_t lo = std::min<int64_t>(start, end), hi = std::max<int64_t>(start, end);
    // The runs may stop short of the end but must stay between start and end inclusive.
    if (pos < lo || pos > hi)
        return Fail("runs leave the line");
    // A byteCount of -1 (type 2) skips this check.
    if (byteCount >= 0 && size_t(byteCount) != i)
        return Fail("line data length disagrees with its runs");
    used = i;
    // The head goes to the line's end even when the runs stopped short of it.
    if (alongX)
        m_x = end;
    else
        m_y = end;
    m_lineExtents.emplace_back(start, end);
    // Clearing the line means further run data needs a new raster line command.
    m_line = 0;
    m_lineEndKnown = false;
    ++m_rasterLines;
    return true;
}

// Looks up the opcode and its operand length for the protocol type, fails if either is missing or
// the command does not fit in left, then applies its effect. used is the command's length,
// extended by type 2 run data.
bool SimBurnDecoder::Step(const unsigned char* p, size_t left, size_t& used) {
    const unsigned char op = p[0];
    const SimOpcode* command = FindSimOpcode(m_type, op);
    if (!command)
        return Fail("no command of protocol type " + std::to_string(m_type));
    const long operands = SimOperandLength(m_type, p, left);
    if (operands == kSimNeedMore || size_t(operands) >= left)
        return Fail(std::string(command->name) + " cut short");
    used = 1 + size_t(operands);
    if (m_type == 2) {
        switch (op) {
        case 0x0E:
        case 0x0F:
        case 0x10:
        case 0x11:
            // Opcodes 0x0E to 0x11 give letters A to D; the next 0x50 move names the line's end.
            m_line = char('A' + (op - 0x0E));
            m_lineEndKnown = false;
            return true;
        case 0x80:
            m_pulseUnit = int32_t(GetBE16(p + 1));
            return true;
        case 0x06:
            // A count byte, then one byte per level.
            m_levels.assign(p + 2, p + 2 + p[1]);
            return true;
        case 0x07:
            m_selectedLevel = p[1];
            return true;
        case 0x1C:
        case 0x1D:
            // The output code is a 16-bit value; 0x1C switches it on, 0x1D off.
            m_outputs[int(GetBE16(p + 1))] = op == 0x1C;
            return true;
        case 0x1A:
            m_params[p[1]] = GetBE32(p + 2);
            return true;
        case 0x50: {
            const auto x = int32_t(GetBE32(p + 1)), y = int32_t(GetBE32(p + 5));
            // While a line awaits its end, the move must stay on the line's row or column and only
            // sets the end; the head itself moves there in RunData.
            if (m_line != 0 && !m_lineEndKnown) {
                // The line's far end: the head goes there while the runs burn.
                if ((AlongX(m_line) ? y != m_y : x != m_x))
                    return Fail("raster line end off the line");
                m_lineEnd = AlongX(m_line) ? x : y;
                m_lineEndKnown = true;
            } else {
                MoveTo(x, y);
            }
            return true;
        }
        case 0x52:
            ArcAt(int32_t(GetBE32(p + 1)), int32_t(GetBE32(p + 5)), int32_t(GetBE32(p + 9)));
            return true;
        case 0x54:
            m_velocity = GetBE32(p + 1);
            return true;
        case 0x60:
            m_z = int32_t(GetBE32(p + 1));
            return true;
        case 0x61:
            StepZ(GetBE32(p + 1));
            return true;
        case 0x70:
        case 0x84: {
            const auto count = int32_t(GetBE32(p + 1));
            size_t runs = 0;
            // The run count is at p + 1 and the runs start at p + 5; 0x70 uses the level form,
            // 0x84 the pulse-gap form, with no byte length to check.
            if (!RunData(p + 5, left - 5, runs, op == 0x70, count, -1))
                return false;
            used = 5 + runs;
            return true;
        }
        case 0x71:
            m_pulseUnit = int32_t(GetBE32(p + 2));
            return true;
        default:
            return true; // nothing that the model of the head keeps
        }
    }
    switch (op) {
    case 0x0A:
    case 0x0C:
        // The output code is one byte; 0x0A switches it on, 0x0C off.
        m_outputs[p[1]] = op == 0x0A;
        return true;
    case 0x1A:
        m_params[p[1]] = GetBE32(p + 2);
        if (p[1] == 218)
            m_velocity = GetBE32(p + 2);
        if (p[1] == 221)
            m_lineVelocity = GetBE32(p + 2);
        return true;
    case 0x1C:
        m_params[p[1]] = GetBE16(p + 2);
        return true;
    case 0x1E:
        m_params[p[1]] = p[2];
        return true;
    case 0x46:
        m_selectedLevel = p[1];
        return true;
    case 0x44:
        m_levels.clear();
        // A count byte, then a 16-bit value per level.
        for (size_t k = 0; k < p[1]; ++k)
            m_levels.push_back(uint16_t(GetBE16(p + 2 + 2 * k)));
        return true;
    case 0xAE:
        m_pulseUnit = int32_t(GetBE16(p + 1));
        return true;
    case 0x8A:
    case 0x8C:
    case 0x8E:
    case 0x90: {
        // 0x8A, 0x8C, 0x8E and 0x90 give A, B, C and D. The end lies steps away in the letter's
        // sense, e.g. a head at x = 100 with 50 steps ends B at 150 and A at 50.
        m_line = char('A' + (op - 0x8A) / 2);
        const auto steps = int32_t(GetBE32(p + 1));
        m_lineEnd = (AlongX(m_line) ? m_x : m_y) + Sense(m_line) * steps;
        m_lineEndKnown = true;
        return true;
    }
    case 0x9E:
    case 0x9F:
        MoveTo(int32_t(GetBE32(p + 1)), int32_t(GetBE32(p + 5)));
        return true;
    case 0xA2:
        ArcAt(int32_t(GetBE32(p + 1)), int32_t(GetBE32(p + 5)), int32_t(GetBE32(p + 9)));
        return true;
    case 0xA6:
        m_z = int32_t(GetBE32(p + 1));
        return true;
    case 0xA8:
        StepZ(GetBE32(p + 1));
        return true;
    case 0xAA:
    case 0xAB: {
        // The byte length counts the run count's four bytes and the runs.
        const auto bytes = int32_t(GetBE32(p + 1)) - 4;
        if (bytes < 0)
            return Fail("negative line data length");
        const auto count = int32_t(GetBE32(p + 5));
        // A zero or negative count burns nothing and only closes the line; its byte length must
        // then be 0.
        if (count > 0) {
            size_t runs = 0;
            if (!RunData(p + 9, left - 9, runs, op == 0xAA, count, bytes))
                return false;
        } else {
            if (bytes != 0)
                return Fail("line data length disagrees with its runs");
            m_line = 0;
            m_lineEndKnown = false;
        }
        return true;
    }
    case 0xAC:
        m_pulseUnit = int32_t(GetBE32(p + 2));
        return true;
    default:
        return true; // nothing that the model of the head keeps
    }
}

QImage SimBurnDecoder::Picture(double stepsPerPixel, int width, int height,
                               double stepsAcross) const {
    // Draws each burn's covered pixels with its level, later burns overwriting earlier ones. hits
    // counts writes per pixel, and every write after a pixel's first adds an overlap; m_overlaps
    // is mutable so this const method can reset and fill it.
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(0);
    std::vector<uint8_t> hits(size_t(width) * size_t(height), 0);
    m_overlaps = 0;
    const double ps = stepsPerPixel;
    for (const SimBurn& b : m_burns) {
        // The burn's row (or column) comes from its cross position divided by stepsAcross, or by
        // stepsPerPixel when stepsAcross is not positive.
        const int line = int(std::lround(b.cross / (stepsAcross > 0 ? stepsAcross : ps)));
        // Pixels whose centre lies in [from, to).
        const int first = int(std::ceil(b.from / ps - 0.5));
        // E.g. ps = 10, from = 15, to = 35 gives pixels 1 and 2, whose centres 15 and 25 lie
        // inside; 35 is excluded.
        const int last = int(std::ceil(b.to / ps - 0.5)) - 1;
        for (int k = std::max(first, 0); k <= last; ++k) {
            const int u = b.alongX ? k : line;
            const int v = b.alongX ? line : k;
            if (u < 0 || v < 0 || u >= width || v >= height)
                continue;
            uint8_t& hit = hits[size_t(v) * size_t(width) + size_t(u)];
            if (hit++ > 0)
                ++m_overlaps;
            image.scanLine(v)[u] = b.level;
        }
    }
    return image;
}

SimBurnt SimBurnDecoder::Burnt(double stepsPerPixel, int width, int height) const {
    SimBurnt b;
    // Picture runs first, so Overlaps then reports this picture's overlaps.
    b.picture = Picture(stepsPerPixel, width, height);
    b.lines = RasterLines();
    b.overlaps = Overlaps();
    return b;
}

} // namespace kxsim
