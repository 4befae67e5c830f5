#pragma once

#include <cmath>
#include <optional>

// The rotary fixture as one burn uses it: whether the workpiece turns on the fixture, and the
// diameter of that workpiece in millimetres. A plate has its own (CPlatteDoc::GetFixtureToBurn),
// which its document owns; the settings hold the one the operator last confirmed at a Start.
// A value type.
struct KX_RotaryFixture {
    // A plate on the fixture is as high as its workpiece's circumference: the diameter times
    // this constant (millimetres).
    static constexpr float kCircumferenceFactor = 3.1415f;
    static float CircumferenceMm(float diameterMm) { return diameterMm * kCircumferenceFactor; }

    // Diameters are kept in thousandths of a millimetre (a job's file and an inch typed to three
    // places give them so), so that a plate turned for one tells it again by its height alone
    // (DiameterOfCircumference).
    static constexpr float kDiameterStepsPerMm = 1000;
    static float RoundedDiameterMm(float diameterMm) {
        return std::round(diameterMm * kDiameterStepsPerMm) / kDiameterStepsPerMm;
    }
    // The diameter, in thousandths of a millimetre, of the workpiece whose circumference the
    // height is exactly (as CircumferenceMm gives it for a rounded diameter); none for a height
    // that is no such circumference.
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
