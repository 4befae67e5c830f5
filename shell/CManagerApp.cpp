#include "shell/CManagerApp.h"

#include "foundation/Charset.h"
#include "foundation/KX_SettingsFile.h"
#include "foundation/KX_Trace.h"
#include "foundation/QLLangIni.h"
#include "foundationui/QLLangIniMenus.h"
#include "platform/Directories.h"
#include "platform/MessageBox.h"
#include "platformui/QtMessageBox.h"

CManagerApp::CManagerApp(int& argc, char** argv)
    : QApplication(argc, argv), m_applicationPath(platform::ProgramDirectory()),
      m_catalogue(std::make_unique<KX_Catalogue>(m_applicationPath)),
      m_settings(std::make_unique<KX_Settings>(*m_catalogue, m_applicationPath)),
      m_jobEnvironment(*m_settings, *m_catalogue) {
    KX_JobEnvironment::Install(&m_jobEnvironment);
    platformui::InstallQtMessageBoxes();
    QLLangIniInstallWindows();
}

CManagerApp::~CManagerApp() {
    KX_JobEnvironment::Install(nullptr);
    platform::SetMessageBoxPresenter({});
}

CManagerApp* CManagerApp::GetApp() {
    return qobject_cast<CManagerApp*>(QCoreApplication::instance());
}

bool CManagerApp::InitInstance() {
    KX_EvaluateTraceSwitches();
    CharsetInitTables();
    m_settings->Load(kx_settings_file::kSettingsFile);
    m_settingsLoaded = true;
    TheLangIni().SetLanguageDir(m_applicationPath);
    TheLangIni().SetLanguage(StartLanguage());
    return true;
}

int CManagerApp::ExitInstance() {
    // Settings that were never loaded hold construction defaults, which must not replace the
    // file's values.
    if (m_settingsLoaded)
        m_settings->Save(kx_settings_file::kSettingsFile);
    TheLangIni().Close();
    return 0;
}

int CManagerApp::StartLanguage() const {
    return m_settings->GetLanguage();
}
