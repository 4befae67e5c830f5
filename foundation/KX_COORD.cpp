/*
 * Archives a point's two coordinates, x then y, after the base object's data.
 */
#include "foundation/KX_COORD.h"

IMPLEMENT_SERIAL(KX_COORD, platform::CObject, 0)

void KX_COORD::Serialize(platform::CArchive& ar) {
    CObject::Serialize(ar);
    if (ar.IsStoring())
        ar << x << y;
    else
        ar >> x >> y;
}
