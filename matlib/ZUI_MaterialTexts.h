#pragma once

#include "matlib/KX_LaserType.h"
#include "matlib/ZD_String.h"

#include <array>
#include <cstdint>

// The texts, column widths and kind order of the material dialog, which follow the laser type
// and the language. Texts come from the language file, several from the section
// "STRINGS_" + laser type; nothing here fails: missing keys fall back as each lookup says.
class ZUI_MaterialTexts {
public:
    static constexpr int kKindCount = 5;
    static constexpr int kColumnCount = 8;
    static constexpr int kAirTextCount = 4;

    // Which lasers a type has, as the tables tell them apart.
    enum class Lasers { CO2, YAG, Both };

    // The laser type stays the caller's: a lookup may swap its two lasers for good.
    explicit ZUI_MaterialTexts(KX_LaserType& laserType) : m_type(laserType) {}

    // Column widths, kind titles with unit names, column titles: at construction and after a
    // file choice.
    void BuildTables();
    // Air-assist texts, Expand and Collapse texts and the preview text: once.
    void ReadFixedTexts();

    Lasers GetLasers() const;
    // The kind that follows `kind` in the type's order (the last is followed by the first).
    int16_t NextKind(int16_t kind) const;
    // 0-based place of a kind in the type's order; a kind the type lacks takes the last place.
    int KindTitleIndex(int16_t kind) const;
    // The frequency unit a kind gets when it is chosen: 1 PPI, 2 frequency, 3 for kind 3, else 0.
    int16_t UnitOfKind(int16_t kind) const;
    // The title of a kind, and the name of a frequency unit (unit 0 shows the fifth name).
    const ZD_String& KindTitle(int16_t kind) const { return m_kindTitles[KindTitleIndex(kind)]; }
    const ZD_String& UnitName(int16_t unit) const;
    // The air-assist text of a value 0 to 3 (others show the first).
    const ZD_String& AirText(int value) const;

    // "STRINGS_" + laser type, then the swapped type (kept), then "STRINGS".
    ZD_String LookupByType(const ZD_String& key);

    std::array<ZD_String, kKindCount> m_kindTitles;
    std::array<ZD_String, kKindCount> m_unitNames;
    // Data columns 1 to 8.
    std::array<ZD_String, kColumnCount> m_columnTitles;
    std::array<ZD_String, kAirTextCount> m_airTexts;
    ZD_String m_expandText;
    ZD_String m_collapseText;
    ZD_String m_previewText;
    // Pixels: the header column, then data columns 1 to 8.
    std::array<int16_t, kColumnCount + 1> m_widths{};

private:
    KX_LaserType& m_type;
};
