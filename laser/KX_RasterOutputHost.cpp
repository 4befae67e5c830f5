/*
 * Answers the host calls that reach the program (plate view updates, an error box). Current hands
 * out the installed host, or a static neutral one while none is installed.
 */
#include "laser/KX_RasterOutputHost.h"

#include "jobs/CPlatteDoc.h"
#include "platform/MessageBox.h"

namespace {
KX_RasterOutputHost g_neutral;
KX_RasterOutputHost* g_host = nullptr;
} // namespace

void KX_RasterOutputHost::UpdatePlateViews(CPlatteDoc& document, long hint,
                                           const KX_JobRect& rect) {
    (void)rect;
    // The rectangle is ignored: every view of the document redraws, with the hint only.
    document.UpdateAllViews(nullptr, hint, nullptr);
}

void KX_RasterOutputHost::ShowError(const std::string& text) {
    platform::MessageBox(text, "", platform::MB_OK | platform::MB_ICONSTOP);
}

KX_RasterOutputHost& KX_RasterOutputHost::Current() {
    return g_host != nullptr ? *g_host : g_neutral;
}

void KX_RasterOutputHost::Install(KX_RasterOutputHost* host) {
    g_host = host;
}
