#pragma once

#include <functional>
#include <string>

class CMainFrame;
class KX_GraverFrame;
class KX_Settings;
class KX_Catalogue;

// The main frame's plate-file commands: File Open, Save, Save As, the recent files, and the
// plate setup of the active plate. Failures are reported to the user (message box and ZIVO.log)
// and leave the plate and its file as they were.
class KX_PlateFileCommands {
public:
    // Asks for a plate file to open (forSave false) or to save to; false when cancelled.
    using Chooser =
        std::function<bool(bool forSave, const std::string& suggested, std::string& path)>;

    KX_PlateFileCommands(CMainFrame& frame, KX_Settings& settings);

    void Open();
    // The recent file at index (0-based); a file that does not open leaves the list.
    void OpenRecent(int index);
    // Save (askName false) keeps the plate's file when it has one; Save As always asks.
    void Save(bool askName);
    // Saves the plate of `child` the same way; false when no name was chosen or the save failed.
    bool SavePlate(KX_GraverFrame& child, bool askName);
    void PlateSetup();

    // The file dialogs by default; tests answer instead.
    void SetChooser(Chooser chooser) { m_choose = std::move(chooser); }
    // The catalogue whose materials the plate setup offers (not owned; null offers none).
    void SetCatalogue(KX_Catalogue* catalogue) { m_catalogue = catalogue; }

    // Where Save As starts: the plate's file, else its title in the user's plate folder.
    static std::string SuggestedPath(KX_GraverFrame& child);

private:
    bool Choose(bool forSave, const std::string& suggested, std::string& path) const;

    CMainFrame& m_frame;
    KX_Settings& m_settings;
    KX_Catalogue* m_catalogue = nullptr;
    Chooser m_choose;
};
