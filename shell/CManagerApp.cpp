#include "shell/CManagerApp.h"

#include "foundation/Charset.h"
#include "foundation/QLLangIni.h"
#include "platform/Directories.h"
#include "platform/Profile.h"

CManagerApp::CManagerApp(int& argc, char** argv)
    : QApplication(argc, argv), m_applicationPath(platform::ProgramDirectory()) {}

CManagerApp::~CManagerApp() = default;

CManagerApp* CManagerApp::GetApp() {
    return qobject_cast<CManagerApp*>(QCoreApplication::instance());
}

bool CManagerApp::InitInstance() {
    CharsetInitTables();
    TheLangIni().SetLanguageDir(m_applicationPath);
    TheLangIni().SetLanguage(StartLanguage());
    return true;
}

int CManagerApp::ExitInstance() {
    TheLangIni().Close();
    return 0;
}

int CManagerApp::StartLanguage() const {
    return platform::GetPrivateProfileInt("AdvancedSetup", "Language", QLLangIni::kEnglish,
                                          "KORVEX5.INI");
}
