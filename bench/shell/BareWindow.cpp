// A second yardstick of the manager's start-up: a bare Qt main window in a program of its own,
// shown maximised and closed after its first paint. It draws no text and builds no bars: the
// time of the Qt platform alone.
#include "platformui/CloseAfterFirstPaint.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.showMaximized();
    platformui::CloseAfterFirstPaint(&window);
    return app.exec();
}
