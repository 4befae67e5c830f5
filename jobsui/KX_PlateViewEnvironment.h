#pragma once

#include "foundation/KX_COORD.h"

#include <QPoint>

#include <cstdint>
#include <string>

class CPlatteDoc;
class KX_Job;
class QWidget;

// What the plate views reach above their layer: the settings they draw by, the main frame's
// state (busy, log pending, zoom tool, WYSIWYG), the engraver's head position and the commands
// of the plate document and the main frame. The main frame installs the one it serves; until
// then (and in tests) a neutral one answers: the plate of the document, no engraver, nothing
// pending, every command a no-op.
class KX_PlateViewEnvironment {
public:
    virtual ~KX_PlateViewEnvironment() = default;

    // Settings.
    virtual int32_t GetUsableWidthUm() const { return 0; }
    virtual int32_t GetUsableHeightUm() const { return 0; }
    virtual int32_t GetEngraverType() const { return 0; }
    virtual bool UsesPlateOffsets() const { return true; }
    virtual KX_COORD GetWorkingAreaUm() const { return {}; }
    virtual bool UseHoneycombTable() const { return false; }
    // [UserSetup] CurrentUnit 1: positions in inches.
    virtual bool IsInch() const { return false; }
    virtual int32_t GetPrintJobInfo() const { return 0; }
    // A language text (section, key); the key itself without one.
    virtual std::string Text(const std::string& section, const std::string& key) const {
        (void)section;
        return key;
    }
    virtual void ShowMessage(const std::string& section, const std::string& key) const {
        (void)section;
        (void)key;
    }

    // Main frame state.
    virtual bool IsLogPending() const { return false; }
    virtual bool IsBusy() const { return false; }
    virtual bool IsWysiwyg() const { return false; }
    virtual bool IsZoomTool() const { return false; }
    virtual void SetZoomTool(bool on) const { (void)on; }
    // The zoom box shows and applies a zoom (through hint KX_PlateHint::Zoom).
    virtual void ApplyZoom(CPlatteDoc& doc, int32_t zoom) const { (void)doc, (void)zoom; }
    // The zoom box shows the document's zoom after the view fitted the plate anew.
    virtual void ShowZoom(const CPlatteDoc& doc) const { (void)doc; }
    // The engraver's head in micrometres after the offsets; false while the transport is closed.
    // A head reported where no head can be leaves `position` and `z` as they were.
    virtual bool ReadHead(KX_COORD& position, double& z) const {
        (void)position;
        (void)z;
        return false;
    }
    // Whether the document is the active plate's: only its views drive the frame's shared bars.
    virtual bool IsActiveDocument(const CPlatteDoc& doc) const {
        (void)doc;
        return true;
    }
    // The position bars: refresh the laser position, enable the job position fields.
    virtual bool IsTransportOpen() const { return false; }
    virtual void RefreshLaserPosition() const {}
    virtual void EnableJobPosition(bool on) const { (void)on; }
    // Whether a global point lies over the job queue's list.
    virtual bool IsOverJobQueue(const QPoint& global) const {
        (void)global;
        return false;
    }
    // Deselects every line of the job queue list and repaints it.
    virtual void DeselectQueue() const {}
    // The label mode of the job queue bar.
    virtual void ShowQueueNumbers(bool numbers) const { (void)numbers; }

    // Plate commands.
    virtual void RemoveJobs(CPlatteDoc& doc) const { (void)doc; }
    virtual void DeleteJobs(CPlatteDoc& doc) const { (void)doc; }
    // Opens the job window of a job (the previous one of the view closes first).
    virtual void OpenJobWindow(CPlatteDoc& doc, KX_Job& job) const { (void)doc, (void)job; }
    virtual void OpenMaterialDialog(CPlatteDoc& doc) const { (void)doc; }
    // Menu 225 (a job) or 226 (the plate) at a global point.
    virtual void ShowContextMenu(int menu, const QPoint& global) const {
        (void)menu;
        (void)global;
    }

    static const KX_PlateViewEnvironment& Current();
    // Not owned; null brings back the neutral one.
    static void Install(const KX_PlateViewEnvironment* environment);
};
