#pragma once

#include "lists/KX_TypedList.h"
#include "matlib/ZD_String.h"

#include <array>
#include <cstdint>
#include <string>

// Four values of an engraver model that only the text form carries.
class KX_EngraverSubItem {
public:
    KX_EngraverSubItem() = default;
    KX_EngraverSubItem(std::uint16_t first, std::uint32_t second, std::uint8_t third,
                       std::uint8_t fourth)
        : m_first(first), m_second(second), m_third(third), m_fourth(fourth) {}

    // The four values separated by `separator`, as integers; missing ones are 0.
    void Parse(const std::string& text, char separator);
    std::string Format(char separator) const;

    std::uint16_t GetFirst() const { return m_first; }
    std::uint32_t GetSecond() const { return m_second; }
    std::uint8_t GetThird() const { return m_third; }
    std::uint8_t GetFourth() const { return m_fourth; }
    void SetFirst(std::uint16_t v) { m_first = v; }
    void SetSecond(std::uint32_t v) { m_second = v; }
    void SetThird(std::uint8_t v) { m_third = v; }
    void SetFourth(std::uint8_t v) { m_fourth = v; }

    friend bool operator==(const KX_EngraverSubItem&, const KX_EngraverSubItem&) = default;

private:
    std::uint16_t m_first = 0;
    std::uint32_t m_second = 0;
    std::uint8_t m_third = 0;
    std::uint8_t m_fourth = 0;
};

using KX_EngraverSubItemList = KX_TypedList<KX_EngraverSubItem>;

// A lower and an upper limit (or smallest and largest value) of one field.
template <class T> struct KX_Range {
    T low = 0;
    T high = 0;
    friend bool operator==(const KX_Range&, const KX_Range&) = default;
};

// One machine model as [EngraverTypes] lists it: the defaults that the advanced settings take
// from it, the offset ranges, the rotary diameters, the working area, the axis step size and
// the generation. Its text form is one line of fields; generation 2 and later add sub-items and
// further values.
class KX_EngraverType {
public:
    static constexpr int kFurtherValues = 15;
    static constexpr int kSubItems = 3;

    KX_EngraverType();
    KX_EngraverType(const KX_EngraverType& other) = default;
    KX_EngraverType& operator=(const KX_EngraverType& other) = default;
    virtual ~KX_EngraverType() = default;

    // Back to an empty record with three zeroed sub-items.
    void Reset();
    void Parse(const std::string& text, char separator);
    std::string Format(char separator) const;

    std::int32_t GetNumber() const { return m_number; }
    void SetNumber(std::int32_t n) { m_number = n; }
    const ZD_String& GetName() const { return m_name; }
    void SetName(const ZD_String& name) { m_name = name; }
    float GetAccel() const { return m_accel; }
    void SetAccel(float v) { m_accel = v; }
    std::int16_t GetCorrK1() const { return m_corrK[0]; }
    std::int16_t GetCorrK2() const { return m_corrK[1]; }
    std::int16_t GetCorrK3() const { return m_corrK[2]; }
    void SetCorrK(std::int16_t k1, std::int16_t k2, std::int16_t k3) { m_corrK = {k1, k2, k3}; }
    KX_Range<float> GetOffsetXRange() const { return m_offsetX; }
    KX_Range<float> GetOffsetYRange() const { return m_offsetY; }
    KX_Range<float> GetOffsetZRange() const { return m_offsetZ; }
    void SetOffsetXRange(float low, float high) { m_offsetX = {low, high}; }
    void SetOffsetYRange(float low, float high) { m_offsetY = {low, high}; }
    void SetOffsetZRange(float low, float high) { m_offsetZ = {low, high}; }
    std::int16_t GetAccelSettingX() const { return m_accelSetting[0]; }
    std::int16_t GetAccelSettingY() const { return m_accelSetting[1]; }
    std::int16_t GetAccelSettingV() const { return m_accelSetting[2]; }
    std::int16_t GetAccelSettingK() const { return m_accelSetting[3]; }
    void SetAccelSettings(std::int16_t x, std::int16_t y, std::int16_t v, std::int16_t k) {
        m_accelSetting = {x, y, v, k};
    }
    double GetMaxGraveVelocity() const { return m_maxGraveVelocity; }
    double GetMaxCutVelocity() const { return m_maxCutVelocity; }
    void SetMaxGraveVelocity(double v) { m_maxGraveVelocity = v; }
    void SetMaxCutVelocity(double v) { m_maxCutVelocity = v; }
    std::int16_t GetMinRotaryDiameter() const { return m_rotary.low; }
    std::int16_t GetMaxRotaryDiameter() const { return m_rotary.high; }
    void SetRotaryDiameters(std::int16_t smallest, std::int16_t largest) {
        m_rotary = {smallest, largest};
    }
    std::int32_t GetWidth() const { return m_width; }
    std::int32_t GetHeight() const { return m_height; }
    void SetWorkingArea(std::int32_t width, std::int32_t height) {
        m_width = width;
        m_height = height;
    }
    double GetStepSize() const { return m_stepSize; }
    void SetStepSize(double um) { m_stepSize = um; }
    std::int16_t GetGeneration() const { return m_generation; }
    void SetGeneration(std::int16_t g) { m_generation = g; }
    std::uint8_t IsReadFromFile() const { return m_readFromFile; }

    KX_EngraverSubItemList& GetSubItems() { return m_subItems; }
    const KX_EngraverSubItemList& GetSubItems() const { return m_subItems; }
    // The fifteen values after the sub-items, each widened to 32 bits; the setter keeps each in
    // its stored width.
    std::int32_t GetFurtherValue(int i) const;
    void SetFurtherValue(int i, std::int32_t value);

private:
    std::int32_t m_number;
    ZD_String m_name;
    float m_accel;
    std::array<std::int16_t, 3> m_corrK;
    KX_Range<float> m_offsetX, m_offsetY, m_offsetZ;
    std::array<std::int16_t, 4> m_accelSetting; // X, Y, V, K
    double m_maxGraveVelocity;
    double m_maxCutVelocity;
    KX_Range<std::int16_t> m_rotary;
    std::int32_t m_width;
    std::int32_t m_height;
    double m_stepSize;
    std::int16_t m_generation;
    std::uint8_t m_readFromFile;
    KX_EngraverSubItemList m_subItems;
    // Seven 16-bit, one 32-bit, one 8-bit, two 16-bit and four 32-bit values, in that order.
    std::array<std::int32_t, kFurtherValues> m_further;
};
