// The catalogue's code for the program of its first build (FirstBuildProgram.cpp), which loads
// it once the material library has loaded, as the manager's own code follows that library.
#include "platform/HeapReserve.h"
#include "settings/KX_Catalogue.h"

#include <cstddef>
#include <memory>

namespace {
// Kept while the program lives, as the manager keeps its catalogue: its end is no part of the
// first build.
std::unique_ptr<KX_Catalogue> theCatalogue;
} // namespace

extern "C" __attribute__((visibility("default"))) void KxBenchReserveHeap(std::size_t bytes) {
    platform::ReserveHeap(bytes);
}

// Builds the catalogue from the program directory; returns its count of materials.
extern "C" __attribute__((visibility("default"))) int
KxBenchBuildCatalogue(const char* programDir) {
    theCatalogue = std::make_unique<KX_Catalogue>(programDir);
    return theCatalogue->GetMaterialList().GetCount();
}
