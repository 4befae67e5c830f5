#pragma once

#include "OutputEnv.h"
#include "PlateEnvironment.h"
#include "TestProcesses.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "laser/KX_LaserStream.h"
#include "matlib/ZD_Material.h"
#include "matlib/ZD_Process.h"
#include "tests/sim/SimBurnDecoder.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kxtest {

// A move of the head with the laser at a power level, in micrometres (the stream's step is one
// micrometre unless a test sets the engraver's own).
struct Stroke {
    KX_COORD from, to;
    int level; // 2 full power, 1 bridge
    friend bool operator==(const Stroke&, const Stroke&) = default;
};
inline void PrintTo(const Stroke& s, std::ostream* os) {
    *os << "(" << s.from.x << "," << s.from.y << ")->(" << s.to.x << "," << s.to.y << ") L"
        << s.level;
}

// A plate document whose material holds the given processes, a settings holder, a command
// stream over it and the simulated engraver's decoder of what the stream wrote.
class VectorFixture {
public:
    explicit VectorFixture(int protocolType = 4);
    ~VectorFixture();

    void SetMaterial(const std::vector<ZD_Process>& processes);
    // A job of w x h micrometres at `position`, not placed on the document.
    KX_Job& AddJob(int32_t w, int32_t h, KX_COORD position, int32_t border = 0);
    // Decodes everything written so far (once).
    kxsim::SimBurnDecoder& Decode();
    // The burning moves of the decoded stream, zero-length ones left out.
    std::vector<Stroke> Strokes();
    size_t Written() const { return stream->GetJobLength(); }

    OutputEnv settingsEnv;
    PlateEnvironment env;
    CPlatteDoc doc;
    std::unique_ptr<KX_LaserStream> stream;
    std::vector<std::unique_ptr<KX_Job>> jobs;
    std::vector<std::string> boxes; // message boxes shown
    int protocolType;

private:
    std::unique_ptr<kxsim::SimBurnDecoder> m_decoder;
};

} // namespace kxtest
