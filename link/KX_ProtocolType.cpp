/*
 * Stores the protocol type and second number as process-wide values, Unknown and 0 until set;
 * setters overwrite them without checks.
 */
#include "link/KX_ProtocolType.h"

namespace {
KX_ProtocolType g_protocolType = KX_ProtocolType::Unknown;
int16_t g_secondNumber = 0;
} // namespace

KX_ProtocolType GetProtocolType() {
    return g_protocolType;
}
void SetProtocolType(KX_ProtocolType type) {
    g_protocolType = type;
}
int16_t GetSecondNumber() {
    return g_secondNumber;
}
void SetSecondNumber(int16_t number) {
    g_secondNumber = number;
}
