#include "jobs/KX_Outline.h"

#include "jobs/KX_Job.h"
#include "jobs/KX_JobLoader.h"
#include "jobs/KX_TaggedRecord.h"
#include "matlib/ZD_LaserLimits.h"

namespace {

constexpr double kMicrometresPerInchThousandth = 25.4;
// Drawing records need their three colour values at least: values 1 to 3 lie in front of the
// last colour value of most records, a polygon's colour is values 2 to 4.
constexpr int kColourValues = 3;
constexpr int kPolygonColourValues = 4;

struct KindName {
    const char* name;
    int16_t kind;
};
constexpr KindName kKinds[] = {
    {"DrawPolygon", KX_OutlineElement::KindPolygon},
    {"DrawCircle", KX_OutlineElement::KindCircle},
    {"DrawOval", KX_OutlineElement::KindOval},
    {"DrawRectangle", KX_OutlineElement::KindRectangle},
    {"DrawLine", KX_OutlineElement::KindLine},
};

uint8_t LowByte(const KX_TaggedRecord& record, int i) {
    return static_cast<uint8_t>(record.GetValueAsInt(i) & 0xFF);
}

} // namespace

KX_OutlineElement KX_Outline::ElementFromRecord(const KX_TaggedRecord& record, float resIndex) {
    KX_OutlineElement element;
    const int n = record.GetValueCount();
    const bool polygon = record.GetName() == "DrawPolygon";
    if (n < (polygon ? kPolygonColourValues : kColourValues))
        return element;
    // A polygon's colour leads (value 1 is not read); every other record ends with it.
    const int colour = polygon ? 2 : n - 2;
    const int firstPoint = polygon ? 5 : 1;
    element.SetColor(LowByte(record, colour), LowByte(record, colour + 1),
                     LowByte(record, colour + 2));
    element.AssignPen();
    for (const KindName& k : kKinds) {
        if (record.GetName() == k.name)
            element.SetKind(k.kind);
    }
    const double scale = double(resIndex) * kMicrometresPerInchThousandth;
    if (element.GetKind() == KX_OutlineElement::KindCircle) {
        // A short record leaves the values it lacks as constructed.
        element.SetRadius(
            float(record.GetValueAsDouble(3) * kMicrometresPerInchThousandth * double(resIndex)));
        if (n >= 4)
            element.SetStartAngle(float(record.GetValueAsDouble(4)));
        if (n >= 5)
            element.SetEndAngle(float(record.GetValueAsDouble(5)));
    }
    // Pairs run to the record's end, so the colour values of the other kinds form points too;
    // only the points a kind uses are ever read.
    for (int i = firstPoint; i + 1 <= n; i += 2) {
        element.AddPoint(
            KX_COORD(KX_TruncateTo<int32_t>(double(record.GetValueAsInt(i)) * scale),
                     KX_TruncateTo<int32_t>(double(record.GetValueAsInt(i + 1)) * scale)));
    }
    return element;
}

void KX_Outline::ReadElements(const std::string& directory, const KX_Job& job) {
    m_elements.clear();
    KX_JobLoader loader(directory, job.GetDataFileName());
    KX_TaggedRecordList records;
    if (!loader.ReadGraphics(records))
        return;
    std::vector<KX_OutlineElement> elements;
    elements.reserve(records.size());
    for (const KX_TaggedRecord& record : records)
        elements.push_back(ElementFromRecord(record, job.GetResIndex()));
    m_elements = std::move(elements);
}
