#include "platformui/CloseAfterFirstPaint.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace platformui {

namespace {

// Watches every widget's events until one of the window's widgets paints; the close is queued,
// so that the whole repaint that paint belongs to is done first.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(QWidget* window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            qApp->removeEventFilter(this);
            QPointer<QWidget> window = m_window;
            QTimer::singleShot(0, qApp, [window] {
                if (window)
                    window->close();
            });
        }
        return false;
    }

private:
    QWidget* m_window;
};

} // namespace

void CloseAfterFirstPaint(QWidget* window) {
    qApp->installEventFilter(new FirstPaintWatch(window));
}

} // namespace platformui
