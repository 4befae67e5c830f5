/*
 * Builds the setup shared by the vector output tests: settings under fixed laser limits, a laser
 * stream at one micrometre a step, and a message box handler that records each text. The
 * destructor removes that handler. AddJob keeps each job owned by the fixture without putting it
 * on the document, and SetMaterial replaces the plate's material. Decode runs the simulated
 * decoder once over the bytes written so far and caches it, so anything written after the first
 * Decode is not seen. Strokes is built on that cached decode.
 */
#include "VectorFixture.h"

#include "link/KX_ProtocolType.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

namespace kxtest {

namespace {
// The limits in their INI form; the test values, such as Ppi(5000) or up to 20 passes, lie inside
// these ranges.
const char* const kLimits = "[LaserLimits]\nPowerGravMin=0\nPowerGravMax=100\nVelocityGravMin=0\n"
                            "VelocityGravMax=100\nPowerCutMin=0\nPowerCutMax=100\n"
                            "VelocityCutMin=0\nVelocityCutMax=100\nPPIMin=0\nPPIMax=5000\n"
                            "FrequencyMin=0\nFrequencyMax=100000\nPassesMin=0\nPassesMax=20\n";
} // namespace

// The protocol type is kept so that Decode can build its decoder for the same protocol the stream
// writes.
VectorFixture::VectorFixture(int type) : settingsEnv(kLimits), protocolType(type) {
    SetProtocolType(KX_ProtocolType(type));
    KX_Settings& s = settingsEnv.Settings();
    s.SetMaxGraveVelocity(2000000);
    s.SetMaxCutVelocity(1000000);
    // Disruption is off by default; tests that check bridges switch it on themselves.
    s.SetCutlineDisruption(false);
    s.SetUseRotaryFixture(0);
    env.maxGraveVelocity = 2000000;
    env.materials.push_back(NamedMaterial("Standard"));
    stream = std::make_unique<KX_LaserStream>(s);
    stream->Init();
    // With one micrometre a step, decoded coordinates can be compared directly with design
    // micrometres.
    stream->SetStepSize(1.0);
    // Returning the style's default answer lets the output go on as if a user had answered.
    platform::SetMessageBoxHandler(
        [this](const std::string& text, const std::string&, unsigned style) {
            boxes.push_back(text);
            return platform::DefaultAnswer(style);
        });
}

VectorFixture::~VectorFixture() {
    // The handler captures this, so it is cleared before the fixture is gone.
    platform::SetMessageBoxHandler({});
}

// Pen n is the n-th process in the list, counted from 1.
void VectorFixture::SetMaterial(const std::vector<ZD_Process>& processes) {
    ZD_Material m;
    m.SetName("Plywood");
    for (const ZD_Process& p : processes)
        m.AddProcess(p);
    doc.GetPlatte().SetMaterial(m);
}

// w and h are micrometres; the workpiece gets them in millimetres, and the size rect starts at the
// origin.
KX_Job& VectorFixture::AddJob(int32_t w, int32_t h, KX_COORD position, int32_t border) {
    auto job = std::make_unique<KX_Job>();
    job->GetWerkstueck().SetWidthMM(float(w) / 1000);
    job->GetWerkstueck().SetHeightMM(float(h) / 1000);
    job->SetSizeRect(KX_JobRect{0, 0, w, h});
    job->SetPosition(position);
    job->SetBorder(border);
    // The unique_ptr keeps the job at a fixed address, so the returned reference stays valid as
    // more jobs are added.
    jobs.push_back(std::move(job));
    return *jobs.back();
}

// The decoder is made only once, so the stream must be complete before the first call.
kxsim::SimBurnDecoder& VectorFixture::Decode() {
    if (!m_decoder) {
        m_decoder = std::make_unique<kxsim::SimBurnDecoder>(protocolType);
        size_t length = 0;
        const unsigned char* data = stream->GetJobData(length);
        // A decoding failure is reported, but the decoder is still returned so the test can carry
        // on.
        if (!m_decoder->Execute(data, length))
            ADD_FAILURE() << "stream does not decode: " << m_decoder->Error();
    }
    return *m_decoder;
}

// Keeps only cuts with a power level above 0 and distinct end points.
std::vector<Stroke> VectorFixture::Strokes() {
    std::vector<Stroke> out;
    for (const kxsim::SimCut& c : Decode().Cuts()) {
        if (c.level > 0 && (c.x0 != c.x1 || c.y0 != c.y1))
            out.push_back({{c.x0, c.y0}, {c.x1, c.y1}, c.level});
    }
    return out;
}

} // namespace kxtest
