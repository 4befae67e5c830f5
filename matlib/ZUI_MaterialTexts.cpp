/*
 * Supplies the material dialog's texts and layout tables for the current laser type and language.
 * GetLasers sorts the type into CO2, YAG or both by trying the type's file choices in turn, and
 * that answer picks a kind order and a width table. Texts come through LookupByType: first the
 * type's own language section, then the type with its lasers swapped, then the common section. The
 * order and unit queries call GetLasers each time, so they follow the type at once, while widths
 * and titles change only when BuildTables runs again.
 */
#include "matlib/ZUI_MaterialTexts.h"

#include "matlib/KX_IniFile.h"
#include "matlib/KX_LangFile.h"
#include "matlib/KX_ProfileAccess.h"
#include "matlib/KX_TemplateIni.h"

#include <cstdlib>
#include <span>

namespace {

using Lasers = ZUI_MaterialTexts::Lasers;

constexpr int16_t kOrderCO2[] = {1, 2, 3};
constexpr int16_t kOrderYAG[] = {4, 5, 3};
constexpr int16_t kOrderBoth[] = {1, 4, 2, 5, 3};

// Any value other than CO2 or YAG, Both included, gets the combined order.
std::span<const int16_t> KindOrder(Lasers lasers) {
    switch (lasers) {
    case Lasers::CO2:
        return kOrderCO2;
    case Lasers::YAG:
        return kOrderYAG;
    default:
        return kOrderBoth;
    }
}

// Pixel widths: header column, then data columns 1 to 8.
constexpr std::array<int16_t, 9> kWidthsCO2 = {60, 44, 65, 80, 50, 50, 67, 65, 59};
constexpr std::array<int16_t, 9> kWidthsYAG = {74, 44, 63, 63, 59, 59, 59, 59, 59};
constexpr std::array<int16_t, 9> kWidthsYAGGerman = {83, 44, 50, 76, 50, 50, 65, 65, 56};
constexpr std::array<int16_t, 9> kWidthsBoth = {80, 44, 85, 50, 50, 50, 55, 65, 60};
constexpr std::array<int16_t, 9> kWidthsBothGerman = {85, 40, 85, 57, 45, 45, 67, 65, 50};

// Default that marks a key as missing, so a miss can be told apart from an empty text.
constexpr const char* kNotFound = "ERROR";
constexpr int kGerman = 0;

// [AdvancedSetup] Language as text, "1" when missing.
int LanguageNumber() {
    // A missing key reads "1", which is not kGerman, so the other width tables apply.
    return std::atoi(KX_IniFile().ReadString(KX_ADVANCED_SETUP, "Language", "1").c_str());
}

} // namespace

// m_type is a reference, so this const method can still call the type's choosing methods and
// change which material file is current.
ZUI_MaterialTexts::Lasers ZUI_MaterialTexts::GetLasers() const {
    // The tests also point the current material file at the type's standard file.
    if (m_type.ChooseCO2File())
        return Lasers::CO2;
    if (m_type.ChooseYAGFile())
        return Lasers::YAG;
    m_type.ChooseCombinedFile();
    return Lasers::Both;
}

ZD_String ZUI_MaterialTexts::LookupByType(const ZD_String& key) {
    KX_LangFile lang;
    ZD_String text = lang.ReadString("STRINGS_" + m_type.GetText(), key, kNotFound);
    // The swap made on a miss stays, so later lookups start in the swapped section; the common
    // section is read only when both type sections miss, and an empty text is the last fallback.
    if (text == kNotFound) {
        m_type.Swap();
        text = lang.ReadString("STRINGS_" + m_type.GetText(), key, kNotFound);
    }
    if (text == kNotFound)
        text = lang.ReadString("STRINGS", key, "");
    return text;
}

void ZUI_MaterialTexts::BuildTables() {
    const bool german = LanguageNumber() == kGerman;
    // CO2 has one width table for every language; YAG and both have a German one.
    switch (GetLasers()) {
    case Lasers::CO2:
        m_widths = kWidthsCO2;
        break;
    case Lasers::YAG:
        m_widths = german ? kWidthsYAGGerman : kWidthsYAG;
        break;
    case Lasers::Both:
        m_widths = german ? kWidthsBothGerman : kWidthsBoth;
        break;
    }
    // Kinds 1 to 5 read their S_PROCESS_COLOR_ keys and _UNIT keys into slots 0 to 4, whichever
    // kinds the type has.
    for (int n = 1; n <= kKindCount; ++n) {
        const ZD_String key = "S_PROCESS_COLOR_" + ZD_String(n);
        m_kindTitles[n - 1] = LookupByType(key);
        m_unitNames[n - 1] = LookupByType(key + "_UNIT");
    }
    static constexpr const char* kColumnKeys[kColumnCount] = {"S_PROCESS_COLOR_COLOR",
                                                              "S_PROCESS_COLOR_POWER",
                                                              "S_PROCESS_COLOR_SPEED",
                                                              "S_PROCESS_COLOR_FREQUENZ",
                                                              nullptr,
                                                              "S_PROCESS_COLOR_PASSES",
                                                              "S_PROCESS_COLOR_AIRASSIST",
                                                              "S_PROCESS_COLOR_CORRLIMIT"};
    // A null key copies the title just before it, so the first key must never be null: it would
    // read slot -1.
    for (int c = 0; c < kColumnCount; ++c) {
        // Value and unit share one title.
        m_columnTitles[c] = kColumnKeys[c] ? LookupByType(kColumnKeys[c]) : m_columnTitles[c - 1];
    }
}

void ZUI_MaterialTexts::ReadFixedTexts() {
    KX_LangFile lang;
    static constexpr const char* kAirKeys[kAirTextCount] = {"S_DISABLE", "S_ENABLE", "S_GAS_1",
                                                            "S_GAS_2"};
    for (int i = 0; i < kAirTextCount; ++i)
        m_airTexts[i] = lang.ReadString("STRINGS", kAirKeys[i], kAirKeys[i]);
    m_expandText = lang.ReadString("S_MATERIALDLG", "S_EXPAND", "S_Expand");
    m_collapseText = lang.ReadString("S_MATERIALDLG", "S_COLLAPSE", "S_Collapse");
    // Two line breaks put the text lower in the preview box.
    m_previewText = "\r\n\r\n" + KX_TemplateIni().ReadString("ZDMATERIAL", "VISUALTEXT", "abc...");
}

// With CO2 (order 1, 2, 3), kind 2 gives place 1, and kind 4, which CO2 lacks, gives place 2.
int ZUI_MaterialTexts::KindTitleIndex(int16_t kind) const {
    const auto order = KindOrder(GetLasers());
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == kind)
            return static_cast<int>(i);
    }
    return static_cast<int>(order.size()) - 1;
}

int16_t ZUI_MaterialTexts::NextKind(int16_t kind) const {
    const auto order = KindOrder(GetLasers());
    // With CO2, kind 3 is at place 2, and (2 + 1) % 3 = 0 gives kind 1.
    return order[(KindTitleIndex(kind) + 1) % order.size()];
}

int16_t ZUI_MaterialTexts::UnitOfKind(int16_t kind) const {
    const Lasers lasers = GetLasers();
    // With both lasers, kinds 1 and 4 give unit 1 and kinds 2 and 5 give unit 2; with CO2 alone,
    // kind 4 fails both tests and gives 0.
    const bool co2 = lasers != Lasers::YAG, yag = lasers != Lasers::CO2;
    if ((co2 && kind == 1) || (yag && kind == 4))
        return 1;
    if ((co2 && kind == 2) || (yag && kind == 5))
        return 2;
    return kind == 3 ? 3 : 0;
}

const ZD_String& ZUI_MaterialTexts::UnitName(int16_t unit) const {
    return m_unitNames[unit >= 1 && unit <= kKindCount ? unit - 1 : kKindCount - 1];
}

const ZD_String& ZUI_MaterialTexts::AirText(int value) const {
    return m_airTexts[value >= 0 && value < kAirTextCount ? value : 0];
}
