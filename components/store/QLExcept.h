#pragma once

#include <cstdint>

// The exception of the store's string type: a status code and the place that raised it.
class QLExcept {
public:
    // `path` must outlive the exception; only its part after the last backslash is kept.
    QLExcept(int32_t code, int32_t line, const char* path);
    QLExcept(const QLExcept&) = default;
    QLExcept& operator=(const QLExcept&) = default;
    virtual ~QLExcept() = default;

    // The message, formatted into one module-wide buffer valid until the next message.
    virtual const char* GetMessage(bool withLocation) const;

    int32_t Code() const { return m_code; }
    int32_t Line() const { return m_line; }
    const char* File() const { return m_file; }

private:
    int32_t m_code;
    int32_t m_line;
    const char* m_file;
};
