#include "shell/KX_ToolWindowOrder.h"

#include <QEvent>
#include <QWidget>

KX_ToolWindowOrder::KX_ToolWindowOrder(QWidget& frame, QWidget& tool)
    : QObject(&frame), m_frame(frame), m_tool(&tool) {
    frame.installEventFilter(this);
}

bool KX_ToolWindowOrder::eventFilter(QObject* watched, QEvent* event) {
    // The frame hears of its show before it asks for its window to be mapped; the posted call
    // runs after that request has gone out. A show by the window system (a restored frame)
    // brings its tool windows along.
    if (event->type() == QEvent::Show && !event->spontaneous() && m_tool && m_tool->isVisible())
        QMetaObject::invokeMethod(this, &KX_ToolWindowOrder::ShowAgain, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void KX_ToolWindowOrder::ShowAgain() {
    if (!m_tool || !m_tool->isVisible())
        return;
    m_tool->hide();
    m_tool->show();
    // Where showing a window activates it, the tool window would take the activation.
    if (m_frame.isVisible())
        m_frame.activateWindow();
}
