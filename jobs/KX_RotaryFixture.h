#pragma once

#include <cmath>
#include <optional>

// The rotary fixture as one burn uses it: whether the workpiece turns on the fixture, and the
// diameter of that workpiece in millimetres. A plate has its own (CPlatteDoc::GetFixtureToBurn),
// which follows from what the plate stores; the settings hold the one the operator switched on
// by hand or last confirmed. A value type.
struct KX_RotaryFixture {
    // A plate on the fixture is as high as its workpiece's circumference: the diameter times
    // this constant (millimetres).
    static constexpr float kCircumferenceFactor = 3.1415f;
    static float CircumferenceMm(float diameterMm) { return diameterMm * kCircumferenceFactor; }

    // Diameters the operator gives are kept in hundredths of a millimetre, so that the plate
    // turned for one tells it again by its height alone (DiameterOfCircumference).
    static constexpr float kDiameterStepsPerMm = 100;
    static float RoundedDiameterMm(float diameterMm) {
        return std::round(diameterMm * kDiameterStepsPerMm) / kDiameterStepsPerMm;
    }
    // The diameter, in hundredths of a millimetre, of the workpiece whose circumference the
    // height is exactly (as CircumferenceMm gives it); none for a height that is no such
    // circumference, which a plate's height typed in Plate setup almost never is.
    static std::optional<float> DiameterOfCircumference(float heightMm) {
        if (!(heightMm > 0) || !std::isfinite(heightMm))
            return std::nullopt;
        const float diameter = RoundedDiameterMm(heightMm / kCircumferenceFactor);
        if (diameter > 0 && CircumferenceMm(diameter) == heightMm)
            return diameter;
        return std::nullopt;
    }

    bool inUse = false;
    float diameterMm = 0;

    // Whether a plate burnt with one would be burnt alike with the other: both off, or both on
    // with the same diameter (a diameter does not count while the fixture is off).
    bool SameAs(const KX_RotaryFixture& other) const {
        return inUse == other.inUse && (!inUse || diameterMm == other.diameterMm);
    }
};
