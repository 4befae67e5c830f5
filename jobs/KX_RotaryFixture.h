#pragma once

// The rotary fixture as one burn uses it: whether the workpiece turns on the fixture, and the
// diameter of that workpiece in millimetres. A plate holding a job for the fixture has its own
// (CPlatteDoc::GetFixtureToBurn); the settings hold the one the operator switched on by hand or
// last confirmed. A value type.
struct KX_RotaryFixture {
    // A plate on the fixture is as high as its workpiece's circumference: the diameter times
    // this constant (millimetres).
    static constexpr float kCircumferenceFactor = 3.1415f;
    static float CircumferenceMm(float diameterMm) { return diameterMm * kCircumferenceFactor; }

    bool inUse = false;
    float diameterMm = 0;

    // Whether a plate burnt with one would be burnt alike with the other: both off, or both on
    // with the same diameter (a diameter does not count while the fixture is off).
    bool SameAs(const KX_RotaryFixture& other) const {
        return inUse == other.inUse && (!inUse || diameterMm == other.diameterMm);
    }
};
