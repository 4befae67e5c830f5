#include "platform/NumericLocale.h"
#include "shell/CMainFrame.h"
#include "shell/CManagerApp.h"
#include "shell/KX_TerminationSignal.h"

#include <QTimer>

#include <cstdlib>

int main(int argc, char** argv) {
    CManagerApp app(argc, argv);
    platform::UseCNumericLocale();
    // A termination request ends the program as closing its window does; during start-up it
    // cancels the dialog that shows.
    KX_InstallTerminationSignal([&app] {
        if (CMainFrame* frame = app.GetMainFrame())
            frame->close();
        else
            QApplication::closeAllWindows();
    });
    if (!app.InitInstance())
        return app.ExitInstance();
    // Start-up timing: the program ends as soon as its main window has shown.
    if (std::getenv("KORVEX_EXIT_AFTER_START"))
        QTimer::singleShot(0, &app, [&app] { app.GetMainFrame()->close(); });
    int code = app.exec();
    int exitCode = app.ExitInstance();
    return code != 0 ? code : exitCode;
}
