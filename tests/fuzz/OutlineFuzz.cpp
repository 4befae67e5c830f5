// The drawing records of a job file on any bytes: read into a job's outline, then cut through the
// vector output into the engraver's command stream, decoded by the simulated engraver. The first
// byte chooses the job's resolution, process, rotation, border and whether the cut line has
// bridges; the rest is the job file.
// A refused file leaves the outline empty; every element comes from one drawing record, with a
// pen the catalogue gives and points within the record's values scaled to micrometres; the
// stream decodes, and every move of a line, rectangle or polygon ends inside the job's place.
#include "FuzzTarget.h"
#include "JobFileFixture.h"
#include "OutputEnv.h"
#include "PlateEnvironment.h"
#include "TempDir.h"
#include "tests/sim/SimBurnDecoder.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobLoader.h"
#include "jobs/KX_Outline.h"
#include "jobs/KX_TaggedRecord.h"
#include "laser/KX_LaserStream.h"
#include "link/KX_ProtocolType.h"
#include "matlib/ZD_LaserLimits.h"
#include "matlib/ZD_Material.h"
#include "matlib/ZD_Process.h"
#include "platform/MessageBox.h"
#include "vectors/KX_OutlineOutput.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kProtocolType = 4;
constexpr int32_t kJobWidth = 10000;
constexpr int32_t kJobHeight = 5000;
const KX_COORD kJobPlace{20000, 30000};
// Pixel pitches in 1/1000 inch.
constexpr float kResIndices[] = {1.0f, 2.0f, 0.5f, 3.937f};
enum Option : uint8_t { kStamp = 4, kRotated = 8, kBorder = 16, kBridges = 32 };

const char* const kLimits = "[LaserLimits]\nPowerGravMin=0\nPowerGravMax=100\nVelocityGravMin=0\n"
                            "VelocityGravMax=100\nPowerCutMin=0\nPowerCutMax=100\n"
                            "VelocityCutMin=0\nVelocityCutMax=100\nPPIMin=0\nPPIMax=5000\n"
                            "FrequencyMin=0\nFrequencyMax=100000\nPassesMin=0\nPassesMax=20\n";

// Settings, catalogue and a plate whose material cuts with every pen.
struct World {
    kxtest::TempDir folder;
    kxtest::OutputEnv settingsEnv{kLimits};
    PlateEnvironment env;
    CPlatteDoc doc;

    World() {
        SetProtocolType(KX_ProtocolType(kProtocolType));
        KX_Settings& s = settingsEnv.Settings();
        s.SetMaxGraveVelocity(2000000);
        s.SetMaxCutVelocity(1000000);
        s.SetUseRotaryFixture(0);
        s.SetCutlineDisruptionGap(1.5f);
        s.SetCutlineDisruptionWidth(0.5f);
        env.materials.push_back(NamedMaterial("Standard"));
        ZD_Material m;
        m.SetName("Plywood");
        for (int pen = 1; pen <= KX_Outline::kMaxPen; ++pen) {
            ZD_Process p;
            p.SetKind(pen % 2 ? ZD_Process::KindCO2Cut : ZD_Process::KindYAGCut);
            p.SetFrequencyUnit(ZD_Process::UnitFrequency);
            p.SetFrequency(5000);
            p.SetPower(80);
            p.SetVelocity(10);
            p.SetCorrLimit(50);
            p.SetPasses(1);
            m.AddProcess(p);
        }
        doc.GetPlatte().SetMaterial(m);
        platform::SetMessageBoxHandler([](const std::string&, const std::string&, unsigned style) {
            return platform::DefaultAnswer(style);
        });
    }
};

World& TheWorld() {
    static World world;
    return world;
}

bool Inside(const KX_JobRect& r, int32_t x, int32_t y) {
    return x >= r.left && x <= std::max(r.left, r.right) && y >= r.top &&
           y <= std::max(r.top, r.bottom);
}

// Every point of the element lies within the values of the record that its pairs come from.
void CheckElement(const KX_OutlineElement& element, const KX_TaggedRecord& record, float resIndex) {
    const int n = record.GetValueCount();
    const bool polygon = record.GetName() == "DrawPolygon";
    // Without its colour values (a polygon's are values 2 to 4) a record makes no contour.
    if (n < (polygon ? 4 : 3)) {
        KX_FUZZ_CHECK(element.GetKind() == KX_OutlineElement::KindNone);
        KX_FUZZ_CHECK(element.GetPen() == KX_OutlineElement::kNoPen);
        KX_FUZZ_CHECK(element.GetPoints().empty());
        return;
    }
    // The test catalogue maps white to 17 and every other colour to 1..16.
    KX_FUZZ_CHECK(element.GetPen() >= 1 && element.GetPen() <= KX_Outline::kMaxPen + 1);
    KX_FUZZ_CHECK(element.GetKind() != KX_OutlineElement::KindNone);
    const int first = polygon ? 5 : 1;
    KX_FUZZ_CHECK(element.GetPoints().size() == size_t(std::max(0, (n - first + 1) / 2)));
    const double scale = double(resIndex) * 25.4;
    double low = 0, high = 0;
    for (int i = first; i <= n; ++i) {
        const double v = double(record.GetValueAsInt(i)) * scale;
        low = i == first ? v : std::min(low, v);
        high = i == first ? v : std::max(high, v);
    }
    for (const KX_COORD& p : element.GetPoints())
        for (int32_t c : {p.x, p.y}) {
            KX_FUZZ_CHECK(c >= KX_TruncateTo<int32_t>(low));
            KX_FUZZ_CHECK(c <= KX_TruncateTo<int32_t>(high));
        }
}

// The outline cut into a fresh stream: the decoded moves, or a failure to decode.
struct Cut {
    bool decoded = false;
    std::vector<kxsim::SimCut> moves;
};

Cut Output(World& w, const KX_Outline& outline, const KX_Job& job) {
    KX_LaserStream stream(w.settingsEnv.Settings());
    stream.Init();
    stream.SetStepSize(1.0);
    KX_OutlineOutput::BeginPlate();
    KX_OutlineOutput(stream, w.doc, w.settingsEnv.Settings()).OutputVectors(outline, job);
    kxsim::SimBurnDecoder decoder(kProtocolType);
    size_t length = 0;
    const unsigned char* data = stream.GetJobData(length);
    Cut cut;
    cut.decoded = decoder.Execute(data, length);
    cut.moves = decoder.Cuts();
    return cut;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    World& w = TheWorld();
    const uint8_t options = data[0];
    const std::string file = w.folder.str() + "job.tsf";
    kxtest::WriteFile(file, std::string(reinterpret_cast<const char*>(data + 1), size - 1));

    KX_Job job;
    job.SetDataFileName("job.tsf");
    const float resIndex = kResIndices[options % 4];
    job.GetWerkstueck().SetResIndex(resIndex);
    job.GetWerkstueck().SetProcess(options & kStamp ? KX_Werkstueck::Stamp
                                                    : KX_Werkstueck::Standard);
    job.SetRotated(options & kRotated);
    job.SetBorder(options & kBorder ? 700 : 0);
    job.SetSizeRect(KX_JobRect{0, 0, kJobWidth, kJobHeight});
    job.SetPosition(kJobPlace);
    w.settingsEnv.Settings().SetCutlineDisruption(options & kBridges);

    KX_Outline outline;
    try {
        outline.ReadElements(w.folder.str(), job);
    } catch (const std::exception&) {
        KX_FUZZ_CHECK(outline.GetCount() == 0);
        return 0;
    }
    KX_TaggedRecordList records;
    KX_JobLoader(w.folder.str(), "job.tsf").ReadGraphics(records);
    KX_FUZZ_CHECK(outline.GetCount() == records.size());
    for (size_t i = 0; i < outline.GetCount(); ++i)
        CheckElement(outline.GetElements()[i], records[i], resIndex);

    // Circles are arcs around their centre; every other kind is held inside the job.
    KX_Outline straight;
    std::vector<KX_OutlineElement> kept;
    for (const KX_OutlineElement& e : outline.GetElements())
        if (e.GetKind() != KX_OutlineElement::KindCircle)
            kept.push_back(e);
    straight.SetElements(std::move(kept));
    KX_JobRect place;
    job.GetRect(place);
    const Cut cut = Output(w, straight, job);
    KX_FUZZ_CHECK(cut.decoded);
    for (const kxsim::SimCut& move : cut.moves)
        KX_FUZZ_CHECK(Inside(place, move.x1, move.y1));
    KX_FUZZ_CHECK(Output(w, outline, job).decoded);
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    kxfix::JobContent content;
    content.bitmap.reset();
    content.drawings = {
        {"DrawLine", "10;20;110;20;255;0;0"},
        {"DrawRectangle", "5;5;150;80;0;0;255"},
        {"DrawPolygon", "4;1;0;255;0;10;10;100;10;100;60;10;60;10;10"},
        {"DrawCircle", "60;40;25;0;360;3;0;0"},
        {"DrawOval", "0;0;40;20;7;7;7"},
        {"DrawLine", "1;2"},
        {"DrawLine", "-99999999999;0;99999999999;5;255;255;255"},
    };
    const std::string file = kxfix::MakeJobFile(content).bytes;
    kxfix::JobContent withBitmap = content;
    withBitmap.bitmap = kxfix::BitmapContent{};
    return {std::string(1, '\0') + file, std::string(1, char(kStamp | kBorder | 1)) + file,
            std::string(1, char(kRotated | kBridges | 2)) + file,
            std::string(1, char(kBridges | 3)) + kxfix::MakeJobFile(withBitmap).bytes};
}
