/*
 * Keeps the single program-wide working area behind TheWorkingArea(). The static members rewrite
 * it in place: Apply derives micrometre and mil sizes from the type's millimetres, and Reset
 * restores the defaults.
 */
#include "settings/KX_WorkingArea.h"

#include "foundation/KX_EngraverType.h"

namespace {

KX_WorkingArea theArea;

} // namespace

const KX_WorkingArea& TheWorkingArea() {
    return theArea;
}

void KX_WorkingArea::Apply(const KX_EngraverType& type) {
    theArea.plateWidth = std::uint16_t(type.GetWidth());
    theArea.plateHeight = std::uint16_t(type.GetHeight());
    theArea.zTravel = 200000;
    theArea.plateWidthUm = std::int32_t(theArea.plateWidth) * 1000;
    theArea.plateHeightUm = std::int32_t(theArea.plateHeight) * 1000;
    theArea.zUnitFactor = type.GetGeneration() == 2 ? 0.167 : 0.75;
    // Height goes from mm to mil directly and width goes through micrometres; 444 mm gives 17480
    // either way.
    theArea.plateHeightMil = std::int32_t(theArea.plateHeight * 39.37007874015748);
    theArea.plateWidthMil = std::int32_t(theArea.plateWidthUm * 0.03937007874015748);
}

void KX_WorkingArea::Reset() {
    theArea = KX_WorkingArea();
}

void KX_WorkingArea::SetZUnitFactor(double factor) {
    theArea.zUnitFactor = factor;
}
