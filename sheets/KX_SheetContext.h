#pragma once

class KX_Catalogue;
class KX_Settings;
class KX_SheetFrame;

namespace platform {
class CDocTemplate;
}

// What the settings sheets work on; the application object gives it. None of it is owned.
struct KX_SheetContext {
    KX_Settings& settings;
    KX_Catalogue& catalogue;
    // The plate documents to tell of a new plate layout; null when there are none.
    platform::CDocTemplate* plateTemplate = nullptr;
    // The main frame; null before it exists (nothing connected, no bars to refresh).
    KX_SheetFrame* frame = nullptr;
};
