/*
 * Keeps a name-keyed registry of run-time class records and answers kind-of questions by walking
 * base pointers. The registry's transparent comparator lets FromName look up a string_view without
 * building a std::string.
 */
#include "platform/Object.h"

#include <map>
#include <string>

namespace platform {

namespace {

// Function-local so that classes registering during static initialisation find it built.
std::map<std::string, const CRuntimeClass*, std::less<>>& Registry() {
    static std::map<std::string, const CRuntimeClass*, std::less<>> registry;
    return registry;
}

} // namespace

const CRuntimeClass CObject::runtimeClass{"CObject", NO_SCHEMA, nullptr, nullptr, &typeid(CObject)};

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* other) const {
    // The walk starts at this record itself, so a class counts as derived from itself; CObject's
    // null base ends it.
    for (const CRuntimeClass* c = this; c != nullptr; c = c->base) {
        if (c == other)
            return true;
    }
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(std::string_view name) {
    auto& registry = Registry();
    auto it = registry.find(name);
    return it != registry.end() ? it->second : nullptr;
}

bool RegisterRuntimeClass(const CRuntimeClass* runtimeClass) {
    // emplace leaves an existing entry untouched, so the first record for a name stays and a later
    // one gets false.
    return Registry().emplace(runtimeClass->name, runtimeClass).second;
}

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
    return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

} // namespace platform
