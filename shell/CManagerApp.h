#pragma once

#include "foundationui/QLLangIniMultiDocTemplate.h"
#include "platform/NumericLocale.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "sheets/KX_SheetContext.h"
#include "shell/KX_AppJobEnvironment.h"
#include "shell/KX_AppRasterOutputHost.h"
#include "shellcore/KX_CommandTarget.h"
#include "shellcore/KX_RecentFileList.h"
#include "shellcore/KX_Version.h"

#include <QApplication>

#include <memory>
#include <string>

class CMainFrame;
class QPrinter;

// The manager's application object: the one QApplication of the program. It knows the program
// directory, owns the catalogue and the settings holder for the whole run (the catalogue is built
// with the object, before InitInstance), starts the program in a fixed order, saves the settings
// at a normal exit and handles the application's commands (About, the material dialogs, the
// settings sheets, New, Print setup, Exit).
//
// Failure: InitInstance returns false, after telling the user why, when the settings cannot be
// imported or the main frame cannot be created (among others when the job log cannot be opened).
class CManagerApp : public QApplication, public KX_CommandTarget {
    Q_OBJECT
public:
    static constexpr const char* kProductName = kKorvexProductName;
    static constexpr const char* kMissingSettings =
        "Could not find KORVEX settings file. Please open KORVEX.INI from Installation disk.";
    static constexpr const char* kImportFailed =
        "Could not update settings. This program will exit.";
    // [Status] Running before any start wrote it.
    static constexpr int kNoRunningMark = -42;
    // The job-log password: [JobLog] Password of the settings file, outside the sections the
    // import replaces.
    static constexpr const char* kJobLogSection = "JobLog";
    static constexpr const char* kJobLogPasswordKey = "Password";
    static constexpr const char* kJobLogDefaultPassword = "marblegrottos";
    static constexpr const char* kYagEngraver = "Vantor Etchline";

    CManagerApp(int& argc, char** argv);
    ~CManagerApp() override;

    // The running application object; null when there is none.
    static CManagerApp* GetApp();

    // The start-up steps; false ends the program (ExitInstance still runs).
    virtual bool InitInstance();
    // Closes the main frame, then saves the settings once they were loaded; the exit code.
    virtual int ExitInstance();

    KX_Settings& GetSettings() { return *m_settings; }
    KX_Catalogue& GetCatalogue() { return *m_catalogue; }
    // The plate documents, which the settings pages tell of a new plate layout.
    platform::CDocTemplate& GetPlatteTemplate() { return m_platteTemplate; }
    CMainFrame* GetMainFrame() const { return m_mainFrame.get(); }
    KX_RecentFileList& GetRecentFiles() { return m_recentFiles; }
    KX_SheetContext& GetSheetContext() { return m_sheetContext; }
    // The printer that Print setup chose and printing uses; the default one until then.
    QPrinter& GetPrinter();
    bool IsSettingsReady() const { return m_settingsReady; }

    // The program directory, ending in '/'.
    void GetApplicationPath(std::string& path) const { path = m_applicationPath; }

    // The language index to start with: [AdvancedSetup] Language of the loaded settings.
    virtual int StartLanguage() const;

    // Copies the five settings sections of a chosen installation file into "KORVEX5.INI",
    // loads them and reloads the catalogue. Throws KX_Exception kx_code::kImportCancelled
    // when no file was chosen, kx_code::kImportFailed when the copy failed.
    void ImportSettingsFile();
    // The file the import reads; false when the user cancelled. Tests answer it.
    virtual bool ChooseSettingsFile(std::string& path);

    // "NETMSG.TXT" in the spool folder with the text, when forwarding is on; errors are ignored.
    void WriteNetMessage(const std::string& text);
    bool IsEngraverConnected() const;
    void ShowInfo(const std::string& text);
    void BringMainWindowToFront();

    // The job-log password of the settings.
    static std::string JobLogPassword();

private:
    bool CheckSettingsFile();
    void WriteLaserType();
    void PrepareFolders();
    // Tells of the files read at start that are there but are no regular files.
    void ReportUnusableFiles();
    bool CreateMainFrame();
    void OpenStartDocument();
    void MapCommands();
    void OnMaterialSetup();
    void OnSizeTemplates();
    void OnPrintSetup();

    // Qt's base class has just set the process locale from the environment; the catalogue reads
    // the settings' numbers (the lenses' focal lengths) with a decimal point whatever it says.
    platform::CNumericLocaleMember m_cNumbers;
    std::string m_applicationPath;
    std::unique_ptr<KX_Catalogue> m_catalogue;
    std::unique_ptr<KX_Settings> m_settings;
    // The plate documents' template (resource 129); its shared menu comes with the main frame.
    QLLangIniMultiDocTemplate m_platteTemplate{129};
    // Jobs read the settings and the catalogue through it while the application lives.
    KX_AppJobEnvironment m_jobEnvironment;
    // The raster output engine reaches the frame and the net message through it.
    KX_AppRasterOutputHost m_rasterOutputHost;
    KX_RecentFileList m_recentFiles;
    KX_SheetContext m_sheetContext;
    std::unique_ptr<CMainFrame> m_mainFrame;
    std::unique_ptr<QPrinter> m_printer;
    bool m_settingsReady = false;
    bool m_started = false; // the main frame was created: the exit saves the settings
};
