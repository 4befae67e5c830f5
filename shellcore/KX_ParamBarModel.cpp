/*
 * Moves values between the parameter bar's fields and a material. Update formats a value as field
 * text; Change parses typed text, converts inch thicknesses, clamps it and writes it into the
 * material. m_materialName and m_modified link the calls: Update takes over the material's name
 * only while unmodified, and Change sets modified. Restore always clears it, Store only when the
 * write succeeds.
 */
#include "shellcore/KX_ParamBarModel.h"

#include "jobs/CPlatteDoc.h"
#include "matlib/KX_LaserType.h"
#include "matlib/ZD_LaserLimits.h"
#include "matlib/ZD_Material.h"
#include "platform/TypedNumber.h"
#include "settings/KX_Catalogue.h"

#include <charconv>
#include <optional>

// The result is the index passed to GetProcess; name and thickness need no process.
int KX_ParamBarModel::ProcessOf(int32_t field) {
    switch (field) {
    case kSpeedEngrave:
    case kPowerEngrave:
    case kFrequencyEngrave:
        return kEngrave;
    case kSpeedCut:
    case kPowerCut:
    case kFrequencyCut:
        return kCut;
    default:
        return kNoProcess;
    }
}

// Frequency fields return null, so Change clamps them by no [LaserLimits] key.
const char* KX_ParamBarModel::LimitKey(int32_t field) {
    switch (field) {
    case kThickness:
        return "Thickness";
    case kSpeedEngrave:
        return "VelocityGrav";
    case kSpeedCut:
        return "VelocityCut";
    case kPowerEngrave:
        return "PowerGrav";
    case kPowerCut:
        return "PowerCut";
    default:
        return nullptr;
    }
}

// A negative decimals counts as 0. Fixed(2.675, 2) gives "2.67", since the stored double lies just
// below 2.675. A conversion error gives an empty string.
std::string KX_ParamBarModel::Fixed(double value, int decimals) {
    // to_chars rounds the exact binary value to nearest, ties to even, whatever the locale.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                decimals < 0 ? 0 : decimals);
    if (result.ec != std::errc())
        return {};
    return std::string(buffer, result.ptr);
}

bool KX_ParamBarModel::SendsPassSettingsAtOnce(bool connected, KX_ProtocolType protocolType,
                                               KX_TransState state) {
    // Connected with Type2 sends at once only while Sending; connected with any other protocol
    // always sends; disconnected never does.
    return connected && (protocolType != KX_ProtocolType::Type2 || state == KX_TransState::Sending);
}

std::string KX_ParamBarModel::Update(int32_t field, const ZD_Material& material, int32_t unit) {
    if (field == kMaterialName) {
        const std::string& name = material.GetName().str();
        // The name is returned even when the bar's name is kept, and an empty name never replaces
        // it.
        if (!m_modified && !name.empty())
            m_materialName = name;
        return name;
    }
    if (field == kThickness) {
        double mm = material.GetThickness();
        // In inch, 3 mm shows as "0.12" (3 / 25.4 = 0.1181...).
        return Fixed(unit == kInch ? mm / kMmPerInch : mm, kDecimals);
    }
    // A material lacking the field's process shows an empty field.
    const ZD_Process* process = material.GetProcess(ProcessOf(field));
    if (process == nullptr)
        return {};
    switch (field) {
    case kSpeedEngrave:
    case kSpeedCut:
        return Fixed(process->GetVelocity(), kDecimals);
    case kPowerEngrave:
    case kPowerCut:
        return Fixed(process->GetPower(), kDecimals);
    case kFrequencyEngrave:
    case kFrequencyCut:
        // Frequency is shown as a whole number, without decimals.
        return std::to_string(process->GetStoredFrequency());
    default:
        return {};
    }
}

bool KX_ParamBarModel::Change(int32_t field, const std::string& text, ZD_Material& material,
                              int32_t unit) {
    if (field == kMaterialName) {
        // A material without a name could be neither found nor stored again.
        if (text.empty())
            return false;
        material.SetName(text);
        m_modified = true;
        return true;
    }
    // An empty entry or a lone point is no value: the old one stays. A negative value is
    // limited to its minimum below.
    std::optional<double> number = platform::ReadTypedNumber(text, {.minus = true});
    if (!number)
        return false;
    double value = *number;
    ZD_Process* process = nullptr;
    // The process's limits are pointed at its laser type's section before the value is clamped and
    // set.
    if (int p = ProcessOf(field); p != kNoProcess) {
        process = material.GetProcess(p);
        if (process == nullptr)
            return false;
        process->GetLimits().SetSection(KX_LaserType::GetLimitsSection(process->GetKind()));
    } else if (field != kThickness) {
        return false;
    }
    // The limits hold millimetres: an inch thickness is converted before it is limited.
    if (field == kThickness && unit == kInch)
        value *= kMmPerInch;
    if (const char* key = LimitKey(field)) {
        const double limited = ZD_LaserLimits().ClampDouble(key, value);
        // A lone limit of a pair clamps to the absent one's -1: a process value then goes to its
        // setter as typed, which writes the missing default and limits it.
        if (limited != -1 || process == nullptr)
            value = limited;
    }
    switch (field) {
    case kThickness:
        material.SetThickness(static_cast<float>(value));
        break;
    case kSpeedEngrave:
    case kSpeedCut:
        process->SetVelocity(static_cast<float>(value));
        break;
    case kPowerEngrave:
    case kPowerCut:
        process->SetPower(static_cast<float>(value));
        break;
    case kFrequencyEngrave:
    case kFrequencyCut:
        // Frequency is stored as int32_t through KX_TruncateTo; it has no [LaserLimits] clamp.
        process->SetFrequency(KX_TruncateTo<int32_t>(value));
        break;
    default:
        return false;
    }
    // Only reached when the material took a value.
    m_modified = true;
    return true;
}

bool KX_ParamBarModel::Restore(const KX_Catalogue& catalogue, CPlatteDoc* document) {
    bool restored = false;
    if (const ZD_Material* stored = catalogue.FindMaterial(m_materialName);
        stored != nullptr && document != nullptr) {
        document->GetPlatte().SetMaterial(*stored);
        restored = true;
    }
    // Cleared even when nothing was restored.
    m_modified = false;
    return restored;
}

bool KX_ParamBarModel::Store(KX_Catalogue& catalogue, const ZD_Material& material) {
    KX_MaterialList& list = catalogue.GetMaterialList();
    bool stored = true;
    int found = 0;
    // The list is 1-based, and the first name match ends the loop.
    for (int i = 1; i <= list.GetCount() && found == 0; ++i)
        if (list.GetAtIndex(i).GetName().str() == material.GetName().str())
            found = i;
    if (found != 0) {
        // The list entry in memory is overwritten first; whether it was stored depends only on
        // StoreMaterial.
        list.GetAtIndex(found) = material;
        stored = catalogue.StoreMaterial(material);
    } else {
        catalogue.AddMaterial(material, true);
        // Success for a new material is judged by finding it again by name.
        stored = catalogue.FindMaterial(material.GetName()) != nullptr;
    }
    if (stored)
        m_modified = false;
    return stored;
}
