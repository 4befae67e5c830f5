#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Machine-tuning rows by head velocity: an overshoot length and the two UKS lengths. Kept in
// [AdvancedSetup] of the settings file in a current text form and an older one, which is still
// written and read as a fallback.
class KX_OvertookEntry : public platform::CObject {
public:
    KX_OvertookEntry() = default;
    KX_OvertookEntry(float velocity, float overshoot, float uksX, float uksY)
        : m_velocity(velocity), m_overshoot(overshoot), m_uksX(uksX), m_uksY(uksY) {}

    // Reads "velocity overshoot uksX uksY"; with `inch`, from inch/s and inch. Values missing
    // from the text become 0. Returns how many numbers were read.
    int Parse(const std::string& text, bool inch);
    // The fixed-width row text: as integers, velocity and overshoot are truncated; with `inch`
    // the values are shown in inch/s and inch.
    std::string Format(bool asIntegers, bool inch) const;

    void Set(float velocity, float overshoot, float uksX, float uksY, bool inch);
    void Get(float& velocity, float& overshoot, float& uksX, float& uksY, bool inch) const;
    void Assign(const KX_OvertookEntry& row) { *this = row; }

    float GetVelocity() const { return m_velocity; }
    float GetOvershoot() const { return m_overshoot; }
    float GetUksX() const { return m_uksX; }
    float GetUksY() const { return m_uksY; }

private:
    float m_velocity = 0;  // cm/s
    float m_overshoot = 0; // mm
    float m_uksX = 0;      // mm
    float m_uksY = 0;      // mm
};

// The rows, owned, sorted by ascending velocity; rows of equal velocity keep their order of
// insertion.
class KX_OvertookArray : public platform::CObject {
public:
    using Row = std::unique_ptr<KX_OvertookEntry>;

    KX_OvertookArray() = default;
    KX_OvertookArray(const KX_OvertookArray&) = delete;
    KX_OvertookArray& operator=(const KX_OvertookArray&) = delete;

    int GetSize() const { return static_cast<int>(m_rows.size()); }
    // 0-based; callers keep to 0 to size - 1.
    KX_OvertookEntry& GetAt(int index) { return *m_rows.at(index); }
    const KX_OvertookEntry& GetAt(int index) const { return *m_rows.at(index); }

    // Before the first row of greater velocity, else at the end; returns the row's index.
    int InsertSorted(Row row);
    int Append(Row row);
    // Before a 0-based index (at the end when the index is past it).
    void InsertAt(int index, Row row);
    // Takes the row out and hands it to the caller; null for an index outside the table.
    Row RemoveAt(int index);
    void DeleteAt(int index) { RemoveAt(index); }
    void RemoveAll() { m_rows.clear(); }
    // Replaces the own rows with copies of the other table's rows, in their order.
    void CopyFrom(const KX_OvertookArray& other);

    // Lookups by velocity in 1/10000 cm/s. The UKS values compare with the exact velocity and
    // give 0 mm when no row applies; the overshoot compares with whole cm/s and is kept between
    // 2 mm and (unless `noMaximum`) 3 mm.
    float GetUksX(std::int32_t velocity) const;
    float GetUksY(std::int32_t velocity) const;
    std::int32_t GetOvershootUm(std::int32_t velocity, bool noMaximum) const;

    // [AdvancedSetup] OvrShtAnzahl and the rows in both text forms, in the given profile file.
    // Reading empties the table first.
    void ReadProfile(const char* file);
    void WriteProfile(const char* file) const;

private:
    // The last row whose velocity is not greater than v; null when none.
    const KX_OvertookEntry* RowFor(float v) const;

    std::vector<Row> m_rows;
};
