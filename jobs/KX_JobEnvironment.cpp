#include "jobs/KX_JobEnvironment.h"

namespace {

const KX_JobEnvironment* installed = nullptr;

} // namespace

const KX_JobEnvironment& KX_JobEnvironment::Current() {
    static const KX_JobEnvironment neutral;
    return installed != nullptr ? *installed : neutral;
}

void KX_JobEnvironment::Install(const KX_JobEnvironment* environment) {
    installed = environment;
}
