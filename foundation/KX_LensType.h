#pragma once

#include <cstdint>

// One lens: its focal length in mm and its 0-based position in [LENSTYPES].
class KX_LensType {
public:
    KX_LensType() = default;
    KX_LensType(const KX_LensType&) = default;
    KX_LensType& operator=(const KX_LensType&) = default;
    virtual ~KX_LensType() = default;

    double GetFocalLength() const { return m_focalLength; }
    void SetFocalLength(double mm) { m_focalLength = mm; }
    double GetFocalLengthInch() const { return m_focalLength * 0.03937007933143675; }
    void SetFocalLengthInch(double inch) { m_focalLength = inch * 25.399999618530273; }
    // The distance from the standard 1.5 inch focus (38.1 mm in single precision).
    double GetFocusOffset() const { return m_focalLength - 38.099998474121094; }

    std::int32_t GetNumber() const { return m_number; }
    void SetNumber(std::int32_t number) { m_number = number; }

private:
    double m_focalLength = 0.0;
    std::int32_t m_number = 0;
};
