// A material library that exports only opening, the first name and closing: a bridge that used
// what it found of a request's exports would answer with its name.
#include <cstdint>
#include <cstring>

#define PARTIAL_EXPORT extern "C" __attribute__((visibility("default")))

PARTIAL_EXPORT int16_t KVMAT_OPEN() {
    return 1;
}

PARTIAL_EXPORT int16_t KVMAT_CLOSE() {
    return 1;
}

PARTIAL_EXPORT int16_t KVMAT_GETFIRSTNAME(char* nameBuffer, uint16_t max) {
    if (max > 0) {
        std::strncpy(nameBuffer, "Partial", max - 1);
        nameBuffer[max - 1] = '\0';
    }
    return 1;
}
