#pragma once

#include <cstdint>
#include <string_view>
#include <typeinfo>

// The base of the system's archivable records: a CObject knows its run-time class, and a
// run-time class knows its name, its schema number, how to create an object and its base.
// Archives name classes by these records, so that a stored object comes back as its own class.
namespace platform {

class CArchive;
class CObject;

// A class whose schema carries this bit accepts every stored schema; the object learns the one
// it is read with from CArchive::GetObjectSchema.
inline constexpr std::uint32_t VERSIONABLE_SCHEMA = 0x80000000u;
// The schema of classes that have a run-time class but cannot be archived.
inline constexpr std::uint32_t NO_SCHEMA = 0xFFFFu;

struct CRuntimeClass {
    const char* name;
    std::uint32_t schema;
    CObject* (*factory)(); // null: the class cannot be created by name
    const CRuntimeClass* base;
    const std::type_info* type; // the C++ class that this record describes

    bool IsDerivedFrom(const CRuntimeClass* other) const;
    // Archivable: created by name and with a schema of its own.
    bool IsSerializable() const { return factory != nullptr && schema != NO_SCHEMA; }
    // A new object of the class, or null when the class cannot be created.
    CObject* CreateObject() const { return factory != nullptr ? factory() : nullptr; }

    // The registered class of that name (letter case counts), or null.
    static const CRuntimeClass* FromName(std::string_view name);
};

// Adds the class to the registry by its name; false (and nothing changes) when another class
// holds the name already. The IMPLEMENT_ macros below call it during static initialisation, so a
// class is known by name once its source file is linked in (code that reads it names it anyway).
bool RegisterRuntimeClass(const CRuntimeClass* runtimeClass);

class CObject {
public:
    virtual ~CObject() = default;

    static const CRuntimeClass runtimeClass;
    virtual const CRuntimeClass* GetRuntimeClass() const { return &runtimeClass; }
    // Writes or reads the object's members; the base has none.
    virtual void Serialize(CArchive& ar);

    bool IsKindOf(const CRuntimeClass* runtimeClass) const;
    bool IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

} // namespace platform

#define RUNTIME_CLASS(class_name) (&class_name::runtimeClass)

// In the class body (they leave the access at public): a run-time class of its own (DYNAMIC),
// creatable by name (DYNCREATE), archivable with a schema (SERIAL).
#define DECLARE_DYNAMIC(class_name)                                                                \
public:                                                                                            \
    static const ::platform::CRuntimeClass runtimeClass;                                           \
    const ::platform::CRuntimeClass* GetRuntimeClass() const override {                            \
        return &runtimeClass;                                                                      \
    }

#define DECLARE_DYNCREATE(class_name)                                                              \
    DECLARE_DYNAMIC(class_name)                                                                    \
    static ::platform::CObject* CreateObject() {                                                   \
        return new class_name;                                                                     \
    }

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

// In one source file at namespace scope.
#define KX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, factory)                    \
    const ::platform::CRuntimeClass class_name::runtimeClass{                                      \
        #class_name, (schema), (factory), &base_class_name::runtimeClass, &typeid(class_name)};    \
    namespace {                                                                                    \
    [[maybe_unused]] const bool registered##class_name =                                           \
        ::platform::RegisterRuntimeClass(&class_name::runtimeClass);                               \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                             \
    KX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, ::platform::NO_SCHEMA, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                           \
    KX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, ::platform::NO_SCHEMA,                  \
                              &class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                                      \
    KX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, &class_name::CreateObject)
