#pragma once

#include <string_view>

// What the engraver link needs of the program around it. The main frame installs itself as
// the host; without one, trace lines go to the standard output stream.
class KX_LinkHost {
public:
    virtual ~KX_LinkHost() = default;
    // One finished diagnostic line of the link, the transport or the controller (it carries
    // its own line break and time stamp).
    virtual void TraceLine(std::string_view line) = 0;
};

// Installs the host (nullptr: standard output). The caller keeps it alive while installed.
void SetLinkHost(KX_LinkHost* host);
KX_LinkHost* GetLinkHost();
