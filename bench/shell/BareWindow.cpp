// The yardstick of the manager's start-up: a bare Qt main window in a program of its own,
// shown maximised and closed as soon as it has shown, as the manager is when told to end after
// its start.
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.showMaximized();
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    return app.exec();
}
