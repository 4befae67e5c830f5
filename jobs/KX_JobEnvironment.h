#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPlatteDoc;
class ZD_Material;

// What jobs and plates reach of the application: the settings holder (folders, plate size,
// layers, rotary fixture, cutting border, shoulder tables), the catalogue's materials, and the
// user's messages. The application installs the one that reads its settings and catalogue; until
// then a neutral one answers the settings: no folder, no layers, no plate, no border, no
// shoulder, no materials. Messages have no neutral answer: an environment that does not show
// them (the neutral one among them) ends the program at the first one, naming it on standard
// error, since a question that nobody saw must not count as answered. The setters change the
// settings holder only (they reach the file with its next save); the environment itself keeps
// no state.
class KX_JobEnvironment {
public:
    virtual ~KX_JobEnvironment() = default;

    // [UserSetup] ArchivePath, ending with the directory separator.
    virtual std::string GetArchivePath() const { return ""; }
    // [UserSetup] LayerCount.
    virtual int32_t GetLayerCount() const { return 0; }
    // The usable plate height in micrometres.
    virtual int32_t GetUsableHeightUm() const { return 0; }
    // [UserSetup] CuttingBorder(mm) in micrometres.
    virtual int32_t GetCuttingBorderUm() const { return 0; }
    // The shoulder level table of a Flanke mode: `count` levels (at most 24) into `table`.
    virtual void GetLevelTable(int mode, uint8_t* table, int& count) const {
        (void)mode;
        (void)table;
        count = 0;
    }
    // The catalogue's material of that name, or null.
    virtual const ZD_Material* FindMaterial(const std::string& name) const {
        (void)name;
        return nullptr;
    }
    // The catalogue's default material ("Standard"), or null.
    virtual const ZD_Material* GetDefaultMaterial() const { return nullptr; }
    // The 1-based number of the process of the catalogue's first material nearest to the
    // colour, whose bytes take that process's colour; white gives the process count + 1; -1
    // without materials.
    virtual int FindProcessByColor(uint8_t& red, uint8_t& green, uint8_t& blue) const {
        (void)red;
        (void)green;
        (void)blue;
        return -1;
    }

    // [UserSetup] SpoolPath and WorkPath, ending with the directory separator.
    virtual std::string GetSpoolPath() const { return ""; }
    virtual std::string GetWorkPath() const { return ""; }
    // The usable plate size in millimetres, and in micrometres (truncated).
    virtual double GetUsableWidth() const { return 0; }
    virtual double GetUsableHeight() const { return 0; }
    virtual int32_t GetUsableWidthUm() const { return 0; }
    // The 1-based number of the current engraver type; 0 without one.
    virtual int32_t GetEngraverTypeNumber() const { return 0; }
    // [AdvancedSetup] MaxGraveVelocity(cm/s) in 1/10000 cm/s.
    virtual int32_t GetMaxGraveVelocity() const { return 0; }
    // What the first job on an empty plate sets: layers and rotary fixture.
    virtual void SetLayerCount(int32_t count) const { (void)count; }
    virtual void SetZProgress(float mm) const { (void)mm; }
    virtual int32_t GetUseRotaryFixture() const { return 0; }
    virtual void SetUseRotaryFixture(int32_t on) const { (void)on; }
    virtual float GetRotaryDiameter() const { return 0; }
    // Head travel per millimetre of the rotary fixture's diameter (0 when unknown).
    virtual double GetRotaryFactor() const { return 0; }
    virtual void SetRotaryDiameter(float mm) const { (void)mm; }
    // Whether the connected engraver type offers the rotary fixture.
    virtual bool CanUseRotaryFixture() const { return false; }
    // Reads the catalogue's materials again from the material database.
    virtual void ReloadMaterials() const {}
    // The plate document of the main window's active frame, or null.
    virtual CPlatteDoc* GetActivePlatteDoc() const { return nullptr; }
    // The plate documents of every open plate window; none without a main window.
    virtual std::vector<CPlatteDoc*> GetOpenPlatteDocs() const { return {}; }

    // The kinds of message box the plate and the queue show.
    enum class MessageKind { Ok, YesNo, OkCancel };
    // Shows the language text of section and key; true for OK or Yes.
    virtual bool ShowMessage(const std::string& section, const std::string& key,
                             MessageKind kind) const;
    // Tells why a job's data file could not move into `folder` (the errno of the move); the job
    // stays where its file is.
    virtual void ReportJobFileMoveFailure(const std::string& folder, int error) const {
        (void)folder;
        (void)error;
        ShowMessage("ERRORS", "E_MOVE_JOBFILE_FAILED", MessageKind::Ok);
    }
    // The position dialog (a marker's place, a head move), opened with x and y in millimetres;
    // true with the values taken on OK, false on Cancel (and where no dialog can show), leaving
    // them as they were.
    virtual bool AskPosition(double& xMm, double& yMm) const {
        (void)xMm;
        (void)yMm;
        return false;
    }
    // Shows a fixed text with an OK button.
    virtual void ShowText(const std::string& text) const;
    // Tells that no material of that name is defined: the language text
    // E_JOBLOADER_MATERIAL_NOTDEFINED and, on the next line, the name (shown as ShowText).
    virtual void ReportUndefinedMaterial(const std::string& name) const;
    // That text.
    static std::string UndefinedMaterialText(const std::string& name);
    // Shows (true) or takes back (false) the wait cursor; calls nest.
    virtual void SetWaitCursor(bool on) const { (void)on; }
    // Brings the main window to the front before a message.
    virtual void BringMainWindowToFront() const {}
    // A spool file that could not be loaded (shown once per file and state of the file).
    virtual void ReportSpoolFailure(const std::string& fileName, const std::string& reason) const;

    // The installed environment, or the neutral one.
    static const KX_JobEnvironment& Current();
    // Installs an environment (not owned); null brings back the neutral one.
    static void Install(const KX_JobEnvironment* environment);
};
