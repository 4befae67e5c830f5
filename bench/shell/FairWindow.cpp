// The yardstick of the manager's start-up: a main window of the same kind as the manager's, in a
// program of its own, made as any Qt program makes it: a menu bar of 8 menus, 4 toolbars of
// painted pictures, a status bar of 6 labels, a dock with a list of 200 items and an MDI area
// with one child window. Shown maximised and closed after its first paint, as the manager is
// when told to end after its start.
#include "platformui/CloseAfterFirstPaint.h"

#include <QApplication>
#include <QDockWidget>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>

namespace {

constexpr int kMenus = 8;
constexpr int kCommandsPerMenu = 10;
constexpr int kToolBars = 4;
constexpr int kButtonsPerBar = 10;
constexpr int kStatusLabels = 6;
constexpr int kListItems = 200;
constexpr int kIconSize = 20;

// A picture of its own for every button: a frame and a shape that differ with `n`.
QIcon Picture(int n) {
    QPixmap pixmap(kIconSize, kIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(40, 40, 40));
    painter.setBrush(QColor::fromHsv((n * 37) % 360, 160, 220));
    painter.drawRoundedRect(2, 2, kIconSize - 4, kIconSize - 4, 3, 3);
    painter.setBrush(Qt::white);
    if (n % 2 == 0)
        painter.drawEllipse(QPoint(kIconSize / 2, kIconSize / 2), 2 + n % 5, 2 + n % 4);
    else
        painter.drawRect(5, 5 + n % 4, kIconSize - 10, kIconSize - 12);
    return QIcon(pixmap);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    for (int m = 0; m < kMenus; ++m) {
        QMenu* menu = window.menuBar()->addMenu(QString("Menu &%1").arg(m + 1));
        for (int c = 0; c < kCommandsPerMenu; ++c)
            menu->addAction(QString("Command %1.%2").arg(m + 1).arg(c + 1));
    }
    for (int b = 0; b < kToolBars; ++b) {
        QToolBar* bar = window.addToolBar(QString("Bar %1").arg(b + 1));
        bar->setIconSize(QSize(kIconSize, kIconSize));
        for (int i = 0; i < kButtonsPerBar; ++i)
            bar->addAction(Picture(b * kButtonsPerBar + i), QString("Button %1").arg(i + 1));
        if (b % 2 == 1)
            window.addToolBarBreak();
    }
    for (int l = 0; l < kStatusLabels; ++l)
        window.statusBar()->addPermanentWidget(new QLabel(QString("Status %1").arg(l + 1)));
    auto* dock = new QDockWidget("List", &window);
    auto* list = new QListWidget(dock);
    for (int i = 0; i < kListItems; ++i)
        list->addItem(QString("Item %1").arg(i + 1));
    dock->setWidget(list);
    window.addDockWidget(Qt::LeftDockWidgetArea, dock);
    auto* mdi = new QMdiArea(&window);
    QMdiSubWindow* child = mdi->addSubWindow(new QWidget);
    child->setWindowTitle("Document");
    window.setCentralWidget(mdi);
    window.showMaximized();
    child->showMaximized();
    platformui::CloseAfterFirstPaint(&window);
    return app.exec();
}
