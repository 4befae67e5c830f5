#pragma once

#include "sheets/KX_SheetContext.h"

#include <memory>

class KX_PropertySheet;
class QWidget;

// The three settings sheets of the manager, one call each for the commands that open them.
// A sheet edits the settings holder of the context; OK stores the pages that were shown and
// saves "KORVEX5.INI", anything else saves nothing. Nothing of the context is owned.
enum class KX_SheetKind {
    Options,  // General, Exhaust, Directories, Engraver, Rotary, Honeycomb, Layers
    Service,  // Correction, Offset, Overtook, Acceleration
    Advanced, // Flanke, Testpulse
};

// The sheet with its pages, captions translated, not yet shown.
std::unique_ptr<KX_PropertySheet> KX_BuildSheet(KX_SheetKind kind, KX_SheetContext& context,
                                                QWidget* parent = nullptr);

// Runs the sheet modally; true when it ended with OK (and the settings file was saved).
bool KX_RunSheet(KX_SheetKind kind, KX_SheetContext& context, QWidget* parent = nullptr);

// Command 21004.
inline bool KX_RunOptionsSheet(KX_SheetContext& context, QWidget* parent = nullptr) {
    return KX_RunSheet(KX_SheetKind::Options, context, parent);
}
// The Service sheet itself, once the access code was given.
inline bool KX_RunServiceSheet(KX_SheetContext& context, QWidget* parent = nullptr) {
    return KX_RunSheet(KX_SheetKind::Service, context, parent);
}
// Command 21039.
inline bool KX_RunAdvancedSheet(KX_SheetContext& context, QWidget* parent = nullptr) {
    return KX_RunSheet(KX_SheetKind::Advanced, context, parent);
}
// Commands 21040 and 21051: the Password dialog, then the Service sheet only when it ended with
// OK and the entry is the service access code. A wrong code is told; Cancel shows nothing more.
bool KX_RunServiceSheetWithPassword(KX_SheetContext& context, QWidget* parent = nullptr);
