#include "jobs/KX_JobEnvironment.h"

#include "foundation/QLLangIni.h"

#include <cstdio>
#include <cstdlib>

namespace {

const KX_JobEnvironment* installed = nullptr;

// A message reaching an environment that cannot show it is a fault of the program, not of its
// user: it ends here, naming what would have gone unseen.
[[noreturn]] void Unshown(const std::string& what) {
    std::fprintf(stderr, "No job environment is installed to show the %s\n", what.c_str());
    std::abort();
}

} // namespace

bool KX_JobEnvironment::ShowMessage(const std::string& section, const std::string& key,
                                    MessageKind kind) const {
    (void)kind;
    Unshown("message " + section + " " + key);
}

void KX_JobEnvironment::ShowText(const std::string& text) const {
    Unshown("text \"" + text + "\"");
}

void KX_JobEnvironment::ReportUndefinedMaterial(const std::string& name) const {
    ShowText(UndefinedMaterialText(name));
}

std::string KX_JobEnvironment::UndefinedMaterialText(const std::string& name) {
    return TheLangIni().GetText("ERRORS", "E_JOBLOADER_MATERIAL_NOTDEFINED", true) + "\n" + name;
}

void KX_JobEnvironment::ReportSpoolFailure(const std::string& fileName,
                                           const std::string& reason) const {
    Unshown("spool failure of " + fileName + ": " + reason);
}

const KX_JobEnvironment& KX_JobEnvironment::Current() {
    static const KX_JobEnvironment neutral;
    return installed != nullptr ? *installed : neutral;
}

void KX_JobEnvironment::Install(const KX_JobEnvironment* environment) {
    installed = environment;
}
