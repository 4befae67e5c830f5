#pragma once

#include <QListWidget>
#include <QPoint>

#include <functional>

class KX_JobQueue;

// The list of the job queue bar (control 1048): shows the queue's lines and turns mouse and keys
// into the queue's selection and commands. It drags with its own mouse capture on its viewport
// (where Qt delivers the list's mouse events): a press on a line starts it, the release over a
// plate view sends command 21006.
class KX_JobListBox : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kId = 1048;

    KX_JobListBox(KX_JobQueue& queue, QWidget* parent = nullptr);

    // Whether a global point lies over a view of the active plate document (installed by the
    // main frame); without it nothing is a drop target.
    std::function<bool(const QPoint& global)> isOverPlateView;
    // Called on a press before the list selects: the active plate's jobs are deselected.
    std::function<void()> deselectPlateJobs;
    // The context menu of the active view, at a global point.
    std::function<void(const QPoint& global)> showContextMenu;

    // Shows the queue's lines and selection.
    void Reload();
    bool IsDragging() const { return m_buttonPressed; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool OverDropTarget(const QPoint& global) const;
    void Press(QMouseEvent* event);
    void EndCapture();

    KX_JobQueue& m_queue;
    int m_pressed = -1;
    QPoint m_pressPoint;
    bool m_buttonPressed = false;
    bool m_plainClick = false;
    bool m_reloading = false;
};
