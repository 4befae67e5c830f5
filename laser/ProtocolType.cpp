#include "laser/ProtocolType.h"

namespace {
int16_t g_protocolType = 0;
}

int16_t GetProtocolType() {
    return g_protocolType;
}
void SetProtocolType(int16_t type) {
    g_protocolType = type;
}
