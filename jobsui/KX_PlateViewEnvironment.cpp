/*
 * Current returns the installed environment; installing null, or never installing one, leaves a
 * default-constructed neutral instance answering.
 */
#include "jobsui/KX_PlateViewEnvironment.h"

namespace {
const KX_PlateViewEnvironment kNeutral;
const KX_PlateViewEnvironment* g_current = &kNeutral;
} // namespace

const KX_PlateViewEnvironment& KX_PlateViewEnvironment::Current() {
    return *g_current;
}

void KX_PlateViewEnvironment::Install(const KX_PlateViewEnvironment* environment) {
    g_current = environment != nullptr ? environment : &kNeutral;
}
