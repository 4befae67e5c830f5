#pragma once

#include "tests/sim/SimImmediate.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kxsim {

// One stretch that the laser burnt on a raster line, in motor steps.
struct SimBurn {
    bool alongX = true;
    int32_t cross = 0; // the line's position across (y steps for lines along x)
    int32_t from = 0;  // first step burnt
    int32_t to = 0;    // first step past the stretch
    uint8_t level = 0; // run value of the level form; 1 for the pulse-gap form
    // The power table's entry for the level when it burnt (the pulse-gap form fires the last
    // entry), 0 without one; and the speed the line ran at (protocol type 2 the velocity,
    // type 4 the line velocity).
    uint16_t power = 0;
    uint32_t speed = 0;
    uint32_t outputs = 0; // bit c: output code c (below 32) switched on
    int32_t z = 0;        // the table's height (HeadZ) when it burnt, Z units
};

// One straight move of the head outside raster lines, in motor steps, with the power level
// selected while it ran (0: laser off, a move only).
struct SimCut {
    int32_t x0 = 0, y0 = 0;
    int32_t x1 = 0, y1 = 0;
    int level = 0;
};

// One arc: the head's place when it began, its centre in steps, its angle in 1/100 degree and
// the power level selected.
struct SimArc {
    int32_t startX = 0, startY = 0;
    int32_t centreX = 0, centreY = 0;
    int32_t angle = 0;
    int level = 0;
};

// What a stream burnt, in short: its picture (SimBurnDecoder::Picture), its raster lines and the
// pixels of that picture burnt more than once.
struct SimBurnt {
    QImage picture;
    int lines = 0;
    int overlaps = 0;
};

// The engraver's interpreter of the command stream of protocol type 2 or 4: it executes moves,
// velocities, power levels, switches and raster lines on a model of the head and records what
// the laser burns. It knows every command's operands, so a stream that does not parse is caught
// at the first byte that is no command.
class SimBurnDecoder {
public:
    explicit SimBurnDecoder(int protocolType) : m_type(protocolType) {}

    // Executes the bytes (several calls continue one stream; a command may not be split across
    // calls). False, with Error(), at a byte that is no command, a command cut short or a raster
    // line whose runs leave the line.
    bool Execute(const unsigned char* data, size_t length);
    bool Execute(const std::vector<unsigned char>& bytes) {
        return Execute(bytes.data(), bytes.size());
    }
    // The job bytes with the immediate commands that arrived among them: each block acts
    // before the first command that was not complete when it arrived.
    bool Execute(const std::vector<unsigned char>& bytes,
                 const std::vector<SimImmediateBlock>& immediates);
    const std::string& Error() const { return m_error; }

    const std::vector<SimBurn>& Burns() const { return m_burns; }
    // Every vector move and arc, in order.
    const std::vector<SimCut>& Cuts() const { return m_cuts; }
    const std::vector<SimArc>& Arcs() const { return m_arcs; }
    // The burnt picture: pixel (u, v) of stepsPerPixel x stepsPerPixel steps takes the level of
    // the burn that covers its centre; 0 unburnt.
    // Pixel (0, 0) lies at the plate's origin. Lines are placed by stepsAcross per pixel (0: the
    // same as along them).
    QImage Picture(double stepsPerPixel, int width, int height, double stepsAcross = 0) const;
    // Pixels burnt more than once while building the last picture.
    int Overlaps() const { return m_overlaps; }
    // The picture with the raster lines and the overlaps it has.
    SimBurnt Burnt(double stepsPerPixel, int width, int height) const;

    int32_t HeadX() const { return m_x; }
    int32_t HeadY() const { return m_y; }
    // The table's height in Z units, from where it stood before the stream (0 unless set): a
    // focus move sets it; a Z move steps the table down by its value read unsigned, as the
    // engraver reads it (the layers of a Layer plate step down one at a time). The engraver
    // refuses a value beyond its travel (SimBurner); here the table falls as far as it can.
    int32_t HeadZ() const { return m_z; }
    void SetHeadZ(int32_t z) { m_z = z; }
    // The value of every Z move, in order, as the stream carried it.
    const std::vector<uint32_t>& ZMoves() const { return m_zMoves; }
    // The heights the burns ran at, in the order they burnt, each once for a run of burns.
    std::vector<int32_t> BurnHeights() const;
    uint32_t Velocity() const { return m_velocity; }
    uint32_t LineVelocity() const { return m_lineVelocity; }
    int32_t PulseUnit() const { return m_pulseUnit; }
    const std::vector<uint16_t>& PowerLevels() const { return m_levels; }
    int SelectedLevel() const { return m_selectedLevel; }
    // Outputs switched on (by code) and the parameters set, by id.
    const std::map<int, bool>& Outputs() const { return m_outputs; }
    const std::map<int, uint32_t>& Parameters() const { return m_params; }
    // How often each opcode ran.
    int Count(uint8_t opcode) const;
    int RasterLines() const { return m_rasterLines; }
    // Where each raster line began and ended along its direction, in steps.
    const std::vector<std::pair<int32_t, int32_t>>& LineExtents() const { return m_lineExtents; }

private:
    bool Fail(const std::string& why);
    bool Step(const unsigned char* p, size_t left, size_t& used);
    bool RunData(const unsigned char* p, size_t left, size_t& used, bool levelForm, int32_t count,
                 int32_t byteCount);
    void MoveTo(int32_t x, int32_t y);
    void ArcAt(int32_t cx, int32_t cy, int32_t angle);
    void StepZ(uint32_t units);
    int Level() const { return m_selectedLevel < 0 ? 0 : m_selectedLevel; }

    int m_type;
    std::string m_error;
    size_t m_offset = 0; // of the stream, for messages
    std::vector<SimBurn> m_burns;
    std::vector<SimCut> m_cuts;
    std::vector<SimArc> m_arcs;
    mutable int m_overlaps = 0;
    std::map<int, int> m_counts;
    int32_t m_x = 0, m_y = 0, m_z = 0;
    std::vector<uint32_t> m_zMoves;
    uint32_t m_velocity = 0, m_lineVelocity = 0;
    int32_t m_pulseUnit = 1;
    std::vector<uint16_t> m_levels;
    int m_selectedLevel = -1;
    std::map<int, bool> m_outputs;
    std::map<int, uint32_t> m_params;
    int m_rasterLines = 0;
    std::vector<std::pair<int32_t, int32_t>> m_lineExtents;
    // The raster line being set up: its letter (0 none, 'A' to 'D'), its end in steps along the
    // line once known.
    char m_line = 0;
    bool m_lineEndKnown = false;
    int32_t m_lineEnd = 0;
};

} // namespace kxsim
