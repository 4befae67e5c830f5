#pragma once

#include "foundationui/QLLangIniMultiDocTemplate.h"
#include "settings/KX_Catalogue.h"
#include "settings/KX_Settings.h"
#include "shell/KX_AppJobEnvironment.h"

#include <QApplication>

#include <memory>
#include <string>

// The manager's application object: the one QApplication of the program. It knows the program
// directory, owns the catalogue and the settings holder for the whole run (the catalogue is built
// with the object, before InitInstance) and runs the start-up steps that the rest of the manager
// relies on.
class CManagerApp : public QApplication {
    Q_OBJECT
public:
    CManagerApp(int& argc, char** argv);
    ~CManagerApp() override;

    // The running application object; null when there is none.
    static CManagerApp* GetApp();

    // Builds the code-page tables, loads the settings and selects the language of the texts in
    // the program directory. False would end the program.
    virtual bool InitInstance();
    // Saves the settings once they were loaded; the program's exit code.
    virtual int ExitInstance();

    KX_Settings& GetSettings() { return *m_settings; }
    KX_Catalogue& GetCatalogue() { return *m_catalogue; }
    // The plate documents, which the settings pages tell of a new plate layout.
    platform::CDocTemplate& GetPlatteTemplate() { return m_platteTemplate; }

    // The program directory, ending in '/'.
    void GetApplicationPath(std::string& path) const { path = m_applicationPath; }

    // The language index to start with: [AdvancedSetup] Language of the loaded settings (1,
    // english, when it is missing).
    virtual int StartLanguage() const;

private:
    std::string m_applicationPath;
    std::unique_ptr<KX_Catalogue> m_catalogue;
    std::unique_ptr<KX_Settings> m_settings;
    // The plate documents' template (resource 129); its shared menu comes with the main frame.
    QLLangIniMultiDocTemplate m_platteTemplate{129};
    // Jobs read the settings and the catalogue through it while the application lives.
    KX_AppJobEnvironment m_jobEnvironment;
    bool m_settingsLoaded = false;
};
