#include "platform/NumericLocale.h"
#include "shell/CManagerApp.h"

#include <QMainWindow>

int main(int argc, char** argv) {
    CManagerApp app(argc, argv);
    platform::UseCNumericLocale();
    if (!app.InitInstance())
        return app.ExitInstance();
    int code;
    {
        QMainWindow frame;
        frame.setWindowTitle("KORVEX Manager");
        frame.resize(1024, 768);
        frame.show();
        code = app.exec();
    }
    int exitCode = app.ExitInstance();
    return code != 0 ? code : exitCode;
}
