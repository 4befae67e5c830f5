#pragma once

#include "platform/Archive.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// The archive form of the system's object arrays: the count, then each element as an object
// with its class record.
namespace platform {

namespace detail {
inline const CObject* AsObject(const CObject* object) {
    return object;
}
template <class T> const CObject* AsObject(const std::unique_ptr<T>& object) {
    return object.get();
}
} // namespace detail

// `items` holds pointers to objects (raw or unique_ptr); a null element is stored as null.
template <class Range> void WriteObjectArray(CArchive& ar, const Range& items) {
    auto size = std::size(items);
    if (size > UINT32_MAX)
        throw ArchiveException(ArchiveException::Cause::BadLength,
                               "archive: array of " + std::to_string(size) + " objects");
    ar.WriteCount(std::uint32_t(size));
    for (const auto& item : items)
        ar.WriteObject(detail::AsObject(item));
}

// Every element must be a new object of class T (or derived): null elements and second
// mentions of an object are refused, so that each element has exactly one owner.
template <class T> std::vector<std::unique_ptr<T>> ReadObjectArray(CArchive& ar) {
    std::uint32_t count = ar.ReadCount();
    // Each element takes at least its 16-bit tag.
    ar.RequireAvailable(count, 2);
    std::vector<std::unique_ptr<T>> items;
    items.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        items.push_back(ReadNewObject<T>(ar));
    return items;
}

} // namespace platform
