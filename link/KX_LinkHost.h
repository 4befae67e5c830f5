#pragma once

#include <string_view>

// What the engraver link needs of the program around it. A host takes every trace line;
// without one, trace lines go to the standard output stream only when asked for
// (kLinkTraceVariable).
class KX_LinkHost {
public:
    virtual ~KX_LinkHost() = default;
    // One finished diagnostic line of the link, the transport or the controller (it carries
    // its own line break and time stamp).
    virtual void TraceLine(std::string_view line) = 0;
};

// Installs the host (nullptr: none). The caller keeps it alive while installed.
void SetLinkHost(KX_LinkHost* host);
KX_LinkHost* GetLinkHost();
