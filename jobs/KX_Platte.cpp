/*
 * Builds the plate model from the environment's usable size and stores it in an archive. It
 * derives micrometre sizes and half-plate rectangles from width, height, orientation and the
 * two-plate switch. Material changes write the material name to the settings file. It also
 * converts percentages into velocities and bytes.
 */
#include "jobs/KX_Platte.h"

#include "jobs/KX_JobEnvironment.h"
#include "platform/Archive.h"
#include "platform/Profile.h"

IMPLEMENT_DYNAMIC(KX_Platte, platform::CObject)

namespace {

// Millimetres to micrometres, truncated toward zero and held in 32 bits.
int32_t Um(double mm) {
    double v = mm * 1000.0;
    // The negated test also sends NaN to INT32_MIN.
    if (!(v > -2147483648.0)) {
        return INT32_MIN;
    }
    if (v >= 2147483647.0) {
        return INT32_MAX;
    }
    // The cast truncates toward zero: 297.0005 mm gives 297000.
    return static_cast<int32_t>(v);
}

bool HasControlCharacter(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

} // namespace

KX_Platte::KX_Platte() {
    const KX_JobEnvironment& env = KX_JobEnvironment::Current();
    m_width = static_cast<float>(env.GetUsableWidth());
    m_height = static_cast<float>(env.GetUsableHeight());
    // The plate rectangle starts as the whole derived plate.
    m_plateRect = {0, 0, GetWidthUm(), GetHeightUm()};
}

void KX_Platte::Serialize(platform::CArchive& ar) {
    if (ar.IsStoring()) {
        m_material.Serialize(ar);
        ar << int32_t{kVersion} << m_width << m_height << m_orientation << m_graveDirection
           << m_stampOrientation << static_cast<uint8_t>(m_use2Plates);
        ar << m_plateRect.top << m_plateRect.left << m_plateRect.bottom << m_plateRect.right;
        return;
    }
    // Read into a copy, so that a damaged archive leaves this model as it was.
    KX_Platte read(*this);
    read.m_material.Serialize(ar);
    ar >> read.m_version;
    // A version-0 archive stops after its number, so the copy keeps this model's sizes, switches
    // and rectangle.
    if (read.m_version >= 1) {
        uint8_t use2Plates = 0;
        ar >> read.m_width >> read.m_height >> read.m_orientation >> read.m_graveDirection >>
            read.m_stampOrientation >> use2Plates;
        read.m_use2Plates = use2Plates;
        KX_JobRect& r = read.m_plateRect;
        if (read.m_version == 1) {
            int16_t top, left, bottom, right;
            ar >> top >> left >> bottom >> right;
            // Version 1 stored top, left, bottom, right in 16 bits each; they are widened into the
            // rectangle.
            r = KX_JobRect{left, top, right, bottom};
        } else {
            ar >> r.top >> r.left >> r.bottom >> r.right;
        }
    }
    *this = read;
}

int32_t KX_Platte::GetWidthUm() const {
    // A width of 210 and height of 297 in landscape with two plates gives 2 × 297 mm = 594000 µm.
    double side = m_orientation != 0 ? m_height : m_width;
    return Um((m_use2Plates != 0 ? 2.0 : 1.0) * side);
}

int32_t KX_Platte::GetHeightUm() const {
    return Um(m_orientation != 0 ? m_width : m_height);
}

void KX_Platte::GetAreaRect(KX_JobRect& rect, int area) const {
    int32_t w = GetWidthUm();
    int32_t h = GetHeightUm();
    if (m_use2Plates != 0) {
        if (area == FirstPlate) {
            // Integer halving gives any odd micrometre to the second half: w = 5 makes 0 to 2 and
            // 2 to 5.
            rect = {0, 0, w / 2, h};
        } else if (area == SecondPlate) {
            rect = {w / 2, 0, w, h};
        } else {
            rect = {0, 0, w, h};
        }
        return;
    }
    // With one plate, SecondPlate and any unknown area give an empty rectangle.
    rect = area == FirstPlate || area == WholePlate ? KX_JobRect{0, 0, w, h} : KX_JobRect{};
}

void KX_Platte::SetMaterial(const ZD_Material& material) {
    m_material = material;
    const std::string& name = m_material.GetName().str();
    if (!HasControlCharacter(name)) {
        platform::WritePrivateProfileString("CurrentMaterial", "MaterialName", name.c_str(),
                                            "KORVEX5.INI");
    }
}

void KX_Platte::SetMaterialByName(const std::string& name) {
    const KX_JobEnvironment& env = KX_JobEnvironment::Current();
    const ZD_Material* material = env.FindMaterial(name);
    // The unknown name is reported before the default is tried. If there is no default either, the
    // material stays unchanged.
    if (material == nullptr) {
        env.ReportUndefinedMaterial(name);
        material = env.GetDefaultMaterial();
    }
    if (material != nullptr) {
        SetMaterial(*material);
    }
}

int32_t KX_Platte::VelocityFromPercent(float percent) const {
    double v =
        KX_JobEnvironment::Current().GetMaxGraveVelocity() * static_cast<double>(percent) * 0.01;
    if (!(v > -2147483648.0)) {
        return INT32_MIN;
    }
    return v >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(v);
}

int32_t KX_Platte::PercentToByte(int32_t percent) {
    // The 64-bit product keeps large percents from overflowing; 50 gives 12750 / 100 = 127.
    return static_cast<int32_t>(static_cast<int64_t>(percent) * 255 / 100);
}
