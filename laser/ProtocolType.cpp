/*
 * Keeps the protocol type and the second identification number as two process-wide globals, each
 * starting at 0.
 */
#include "laser/ProtocolType.h"

namespace {
int16_t g_protocolType = 0;
int16_t g_secondNumber = 0;
} // namespace

int16_t GetProtocolType() {
    return g_protocolType;
}
void SetProtocolType(int16_t type) {
    g_protocolType = type;
}
int16_t GetSecondNumber() {
    return g_secondNumber;
}
void SetSecondNumber(int16_t number) {
    g_secondNumber = number;
}
