#pragma once

#include "foundationui/KX_DdxMessages.h"
#include "sheets/KX_Controls.h"

#include <cstdint>
#include <string>

// The exchange of a page's values with its controls, in one direction at a time: loading shows
// the values (and makes the fields of numbers number fields), saving reads them back with
// validation. The first field that fails shows the standard message of the dialog framework
// (exclamation box), gets the focus with its text selected, and every later call of the same
// exchange does nothing; the caller asks Failed().

// The display unit of the pages: [UserSetup] CurrentUnit.
enum KX_DisplayUnit : std::int32_t { KX_UNIT_MM = 0, KX_UNIT_INCH = 1 };

// How a float field converts between the held value and the display unit.
enum class KX_FieldUnit {
    None,     // shown as held, in every unit
    Length,   // held in mm, shown in mm or inch
    Velocity, // held in cm/s, shown in cm/s or inch/s
};

inline constexpr double KX_MM_TO_INCH = 0.03937007874015748;
inline constexpr double KX_CMPS_TO_INCHPS = 0.39370078740157477;
inline constexpr double KX_INCH_TO_MM = 25.4;
inline constexpr double KX_INCHPS_TO_CMPS = 2.54;

// A float field: its formats and its range in the held unit. Inch bounds are the held bounds
// converted unless the field names literal ones. A null format is the framework's standard
// float display ("%.6g").
struct KX_FloatField {
    KX_FieldUnit unit = KX_FieldUnit::None;
    const char* mmFormat = nullptr;
    const char* inchFormat = nullptr;
    double min = 0;
    double max = 0;
    bool literalInchRange = false;
    double inchMin = 0;
    double inchMax = 0;
};

class KX_DataExchange {
public:
    // `save`: read the controls back into the values; otherwise show the values.
    KX_DataExchange(KX_Controls& controls, bool save, std::int32_t unit);

    bool IsSaving() const { return m_save; }
    bool Failed() const { return m_failedId != 0; }
    int FailedId() const { return m_failedId; }
    std::int32_t Unit() const { return m_unit; }

    // Integer field with its range (always checked when saving).
    void Int(int id, std::int32_t& value, std::int32_t min, std::int32_t max);
    // Float field with the unit rule of the pages.
    void Float(int id, float& value, const KX_FloatField& field);
    void Check(int id, std::int32_t& value);
    void Check(int id, bool& value);
    // Selection index of a list or drop-down list (-1 none).
    void Index(int id, std::int32_t& value);
    // Text of a field, at most `maxChars` characters when saving.
    void Text(int id, std::string& value, std::size_t maxChars);

    // Factor from the held unit to the display unit of this exchange.
    double DisplayFactor(KX_FieldUnit unit) const;

private:
    void Fail(int id, const std::string& message);
    bool Skip() const { return Failed(); }

    KX_Controls& m_controls;
    bool m_save;
    std::int32_t m_unit;
    int m_failedId = 0;
};
