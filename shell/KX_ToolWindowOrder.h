#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Keeps a floating tool window of a frame above the frame under a window manager. The window
// manager takes a tool window for the frame's own (keeps it above the frame and raises it with
// the frame) only when the frame is already mapped as the tool window maps; a tool window shown
// while its frame is still hidden stays a window of its own, which the frame covers once it maps
// and after every click on it. So a tool window that is up when its frame shows is shown again
// right after the frame's window, and the frame, just shown, keeps the activation.
class KX_ToolWindowOrder : public QObject {
public:
    // Watches `frame`, which owns this object.
    KX_ToolWindowOrder(QWidget& frame, QWidget& tool);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowAgain();

    QWidget& m_frame;
    QPointer<QWidget> m_tool;
};
