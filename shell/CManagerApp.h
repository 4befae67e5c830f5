#pragma once

#include <QApplication>

#include <string>

// The manager's application object: the one QApplication of the program. It knows the program
// directory and runs the start-up steps that the rest of the manager relies on.
//
// It will also own the settings holder and the catalogue (GetSettings, GetCatalogue), built
// with it, once those types exist.
class CManagerApp : public QApplication {
    Q_OBJECT
public:
    CManagerApp(int& argc, char** argv);
    ~CManagerApp() override;

    // The running application object; null when there is none.
    static CManagerApp* GetApp();

    // Builds the code-page tables and selects the language of the texts in the program
    // directory. False would end the program.
    virtual bool InitInstance();
    // The program's exit code.
    virtual int ExitInstance();

    // The program directory, ending in '/'.
    void GetApplicationPath(std::string& path) const { path = m_applicationPath; }

    // The language index to start with: [AdvancedSetup] Language of the settings file (1,
    // english, when it is missing). The settings holder takes this over once it exists.
    virtual int StartLanguage() const;

private:
    std::string m_applicationPath;
};
