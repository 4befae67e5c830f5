#pragma once

#include "laser/KX_TransState.h"
#include "link/KX_ProtocolType.h"

#include <cstdint>
#include <string>

class CPlatteDoc;
class KX_Catalogue;
class ZD_Material;

// What the parameter bar shows of the active plate's material and how a typed value reaches it,
// free of widgets: the texts of the fields, the limits, the unit conversion of the thickness,
// and the bar's two states (the stored material the values came from, and whether they were
// changed since). Processes are 1-based: 1 engraving, 2 cutting.
//
// Failure: a text that is no number (empty, ".", platform::ReadTypedNumber) changes nothing; a
// material with fewer processes than a field needs shows an empty field and takes nothing.
class KX_ParamBarModel {
public:
    // The bar's fields by control id.
    enum Field : int32_t {
        kMaterialName = 168,
        kThickness = 50002,
        kSpeedEngrave = 50003,
        kSpeedCut = 50004,
        kPowerEngrave = 50005,
        kPowerCut = 50006,
        kFrequencyEngrave = 50007,
        kFrequencyCut = 50008,
    };
    enum Process : int { kNoProcess = 0, kEngrave = 1, kCut = 2 };
    // [UserSetup] CurrentUnit.
    enum Unit : int32_t { kMillimetre = 0, kInch = 1 };
    static constexpr double kMmPerInch = 25.4;
    static constexpr int kDecimals = 2;

    // The process a field belongs to; kNoProcess for the name and the thickness.
    static int ProcessOf(int32_t field);
    // The key of the field in [LaserLimits] ("Thickness", "PowerGrav"...); null for fields
    // that only their process limits.
    static const char* LimitKey(int32_t field);
    // value with `decimals` decimals, rounded half to even, in the "C" notation.
    static std::string Fixed(double value, int decimals);
    // Whether a committed value is sent to the engraver before the next pass at once: with
    // protocol type 2 only while a plate is being sent.
    static bool SendsPassSettingsAtOnce(bool connected, KX_ProtocolType protocolType,
                                        KX_TransState state);

    // The text a field shows for the material; the material name becomes the bar's material
    // name unless the values were changed.
    std::string Update(int32_t field, const ZD_Material& material, int32_t unit);
    // Stores a typed text into the material: in inch the thickness is converted to millimetres,
    // then the thickness, speeds and powers are limited by [LaserLimits], the process values
    // once more by their process's limits. Sets the modified state and returns true when the
    // material took a value.
    bool Change(int32_t field, const std::string& text, ZD_Material& material, int32_t unit);

    // The stored material of the bar's name becomes the plate's material again; false when
    // the catalogue holds none of that name or there is no plate. The values count as
    // unchanged afterwards either way.
    bool Restore(const KX_Catalogue& catalogue, CPlatteDoc* document);
    // The material goes into the material database: over the stored one of its name, or as a
    // new one. False, and the values still count as changed, when it could not be written.
    bool Store(KX_Catalogue& catalogue, const ZD_Material& material);

    const std::string& GetMaterialName() const { return m_materialName; }
    void SetMaterialName(const std::string& name) { m_materialName = name; }
    bool IsModified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

private:
    std::string m_materialName;
    bool m_modified = false;
};
