/*
 * Converts tuning rows between stored metric units and inch display, keeps them in an owned table
 * sorted by velocity, looks rows up by machine velocity, and moves the table to and from the
 * profile file. Rows always hold cm/s and mm; Parse, Format, Set and Get convert only at their
 * edges, and only when asked for inch. ReadProfile rebuilds the table through InsertSorted, so the
 * lookups, which scan down from the fastest row, can rely on ascending velocity. WriteProfile
 * writes each row in both text forms and the row count last.
 */
#include "foundation/KX_OvertookTable.h"

#include "platform/NumericLocale.h"

#include "foundation/KX_SettingsFile.h"

#include <cstdio>

using namespace kx_settings_file;

namespace {

// 1/2.54 and 1/25.4 are the inverses of the factors Set uses, so Get with inch undoes Set with
// inch: 25.4 cm/s reads back as 10 inch/s.
constexpr double kCmToInch = 0.39370078740157477;
constexpr double kMmToInch = 0.03937007874015748;
constexpr const char* kSection = "AdvancedSetup";
// Overshoot bounds in mm, applied by GetOvershootUm; the minimum also stands in when no row
// applies.
constexpr float kMinOvershoot = 2.0f;
constexpr float kMaxOvershoot = 3.0f;
// A damaged count must not keep the reader busy for billions of absent keys.
constexpr int kMaxRows = 10000;

std::string Printf(const char* format, auto... values) {
    return platform::FormatDecimal(format, values...);
}

// The index is appended without separator or padding, so row 3 uses the key NewOverShoot3.
std::string IndexedKey(const char* name, long index) {
    return Printf("%s%ld", name, index);
}

} // namespace

int KX_OvertookEntry::Parse(const std::string& text, bool inch) {
    float v[4] = {0, 0, 0, 0};
    // Held for the whole scan, because sscanf's number parsing depends on the locale.
    const platform::ScopedCNumbers c;
    // sscanf returns EOF on empty or blank text, which is reported as 0 read; partial text such as
    // "20 2.5" sets the velocity and overshoot and leaves uksX and uksY at 0.
    int read = std::sscanf(text.c_str(), "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]);
    Set(v[0], v[1], v[2], v[3], inch);
    return read < 0 ? 0 : read;
}

std::string KX_OvertookEntry::Format(bool asIntegers, bool inch) const {
    float v, o, x, y;
    Get(v, o, x, y, inch);
    // The integer form is the older text form that WriteProfile also writes; velocity and
    // overshoot are cast to long, so 25.9 cm/s and 2.5 mm appear as 25 and 2.
    if (asIntegers)
        return Printf(inch ? "%8.1ld%12.3ld%14.3f%14.3f" : "%8.1ld%12.1ld%14.2f%14.2f", long(v),
                      long(o), double(x), double(y));
    return Printf(inch ? "%8.1f%12.3f%14.3f%14.3f" : "%8.1f%12.1f%14.2f%14.2f", double(v),
                  double(o), double(x), double(y));
}

void KX_OvertookEntry::Set(float velocity, float overshoot, float uksX, float uksY, bool inch) {
    // Inch input is stored metric: 10 inch/s becomes 25.4 cm/s and 0.1 inch becomes 2.54 mm.
    if (inch) {
        m_velocity = float(velocity * 2.54);
        m_overshoot = float(overshoot * 25.4);
        m_uksX = float(uksX * 25.4);
        m_uksY = float(uksY * 25.4);
    } else {
        m_velocity = velocity;
        m_overshoot = overshoot;
        m_uksX = uksX;
        m_uksY = uksY;
    }
}

void KX_OvertookEntry::Get(float& velocity, float& overshoot, float& uksX, float& uksY,
                           bool inch) const {
    if (inch) {
        velocity = float(m_velocity * kCmToInch);
        overshoot = float(m_overshoot * kMmToInch);
        uksX = float(m_uksX * kMmToInch);
        uksY = float(m_uksY * kMmToInch);
    } else {
        velocity = m_velocity;
        overshoot = m_overshoot;
        uksX = m_uksX;
        uksY = m_uksY;
    }
}

int KX_OvertookArray::InsertSorted(Row row) {
    std::size_t i = 0;
    // The walk also passes rows of equal velocity, so the new row lands after them: with rows at
    // 10, 20, 20 and 30, a new row at 20 goes to index 3.
    while (i < m_rows.size() && m_rows[i]->GetVelocity() <= row->GetVelocity())
        ++i;
    m_rows.insert(m_rows.begin() + i, std::move(row));
    return int(i);
}

int KX_OvertookArray::Append(Row row) {
    m_rows.push_back(std::move(row));
    return GetSize() - 1;
}

void KX_OvertookArray::InsertAt(int index, Row row) {
    if (index < 0 || index > GetSize())
        index = GetSize();
    m_rows.insert(m_rows.begin() + index, std::move(row));
}

KX_OvertookArray::Row KX_OvertookArray::RemoveAt(int index) {
    if (index < 0 || index >= GetSize())
        return nullptr;
    Row row = std::move(m_rows[index]);
    m_rows.erase(m_rows.begin() + index);
    return row;
}

void KX_OvertookArray::CopyFrom(const KX_OvertookArray& other) {
    // Without this check, RemoveAll would empty the source before anything is copied from it.
    if (&other == this)
        return;
    RemoveAll();
    for (const Row& row : other.m_rows)
        Append(std::make_unique<KX_OvertookEntry>(*row));
}

const KX_OvertookEntry* KX_OvertookArray::RowFor(float v) const {
    // The scan runs from the end, so on ascending rows it finds the fastest row not above v, and
    // among equal velocities the one inserted last. With rows at 10, 20 and 30 cm/s, v = 25 gives
    // the row at 20 and v = 5 gives null.
    for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it)
        if (!((*it)->GetVelocity() > v))
            return it->get();
    return nullptr;
}

float KX_OvertookArray::GetUksX(std::int32_t velocity) const {
    // Machine units become cm/s here: 253000 becomes 25.3 cm/s.
    const KX_OvertookEntry* row = RowFor(float(velocity * 0.0001));
    return row != nullptr ? row->GetUksX() : 0.0f;
}

float KX_OvertookArray::GetUksY(std::int32_t velocity) const {
    const KX_OvertookEntry* row = RowFor(float(velocity * 0.0001));
    return row != nullptr ? row->GetUksY() : 0.0f;
}

std::int32_t KX_OvertookArray::GetOvershootUm(std::int32_t velocity, bool noMaximum) const {
    // Integer division drops the fraction: 259999 gives 25 cm/s, so a row at 25.5 cm/s does not
    // apply to it.
    std::int16_t wholeCmPerS = std::int16_t(velocity / 10000);
    const KX_OvertookEntry* row = RowFor(float(wholeCmPerS));
    float overshoot = kMinOvershoot;
    // No row, or a row below the minimum, leaves 2 mm. A row of 1.5 mm gives 2000 µm, 2.5 mm gives
    // 2500, and 4 mm gives 3000, or 4000 with noMaximum.
    if (row != nullptr && row->GetOvershoot() >= kMinOvershoot)
        overshoot = row->GetOvershoot();
    if (!noMaximum && overshoot > kMaxOvershoot)
        overshoot = kMaxOvershoot;
    return std::int32_t(overshoot * 1000);
}

void KX_OvertookArray::ReadProfile(const char* file) {
    RemoveAll();
    int count = ReadInt(kSection, "OvrShtAnzahl", 0, file);
    // A negative count, or a missing key that yields the default 0, makes the loop run zero times.
    if (count > kMaxRows)
        count = kMaxRows;
    for (long i = 0; i < count; ++i) {
        std::string text = ReadText(kSection, IndexedKey("NewOverShoot", i).c_str(), "", file);
        // The current text form wins. The older integer form is read only when the current key is
        // empty or missing, and a row with neither key is skipped.
        if (text.empty())
            text = ReadText(kSection, IndexedKey("OverShoot", i).c_str(), "", file);
        if (text.empty())
            continue;
        auto row = std::make_unique<KX_OvertookEntry>();
        // Stored rows are metric, and values missing from the text stay 0.
        row->Parse(text, false);
        // Sorted insertion means the order of rows in the file does not affect the lookups.
        InsertSorted(std::move(row));
    }
}

void KX_OvertookArray::WriteProfile(const char* file) const {
    for (long i = 0; i < long(m_rows.size()); ++i) {
        const KX_OvertookEntry& row = *m_rows[i];
        WriteText(kSection, IndexedKey("NewOverShoot", i).c_str(),
                  '"' + row.Format(false, false) + '"', file);
        WriteText(kSection, IndexedKey("OverShoot", i).c_str(), '"' + row.Format(true, false) + '"',
                  file);
    }
    // The count is written after the rows. ReadProfile ignores keys at or above this count, even
    // when they are left over from a larger table.
    WriteText(kSection, "OvrShtAnzahl", Printf("%.ld", long(m_rows.size())), file);
}
