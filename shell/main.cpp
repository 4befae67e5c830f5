#include "platform/NumericLocale.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::UseCNumericLocale();
    QMainWindow frame;
    frame.setWindowTitle("KORVEX Manager");
    frame.resize(1024, 768);
    frame.show();
    return app.exec();
}
