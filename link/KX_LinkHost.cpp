/*
 * Keeps the installed link host in one process-wide pointer; each call replaces it.
 */
#include "link/KX_LinkHost.h"

namespace {
KX_LinkHost* g_host = nullptr;
}

void SetLinkHost(KX_LinkHost* host) {
    g_host = host;
}

KX_LinkHost* GetLinkHost() {
    return g_host;
}
