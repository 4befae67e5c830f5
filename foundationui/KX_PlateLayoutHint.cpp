#include "foundationui/KX_PlateLayoutHint.h"

void KX_SendPlateLayoutHint(const platform::CDocTemplate& plateTemplate, platform::CObject* page) {
    // A view's answer may open or close documents: walk a copy.
    const std::vector<platform::CDocument*> documents = plateTemplate.GetDocuments();
    for (platform::CDocument* document : documents)
        document->UpdateAllViews(nullptr, KX_PlateHint::PlateLayout, page);
}
