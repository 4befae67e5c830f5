/*
 * Shows the job queue's lines in a list and turns mouse and keys into calls on the queue, which
 * keeps the selection itself; Reload copies lines and selection back from the queue. A plain left
 * press on a line grabs the mouse on the viewport, moves set a copy or forbidden cursor, and the
 * left release either sends the add-job command over a plate view or narrows the selection to the
 * pressed line. Control and Shift presses only toggle or extend through the queue. A right release
 * ends any capture and opens the context menu through the hook.
 */
#include "jobsui/KX_JobListBox.h"

#include "jobs/CPlatteDoc.h"
#include "jobs/KX_JobEnvironment.h"
#include "jobs/KX_JobQueue.h"
#include "platform/CodePage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

KX_JobListBox::KX_JobListBox(KX_JobQueue& queue, QWidget* parent)
    : QListWidget(parent), m_queue(queue) {
    // The control number doubles as the object name, the same way the other widgets here are named
    // for lookups by number.
    setObjectName(QString::number(kId));
    // Selection is the queue's; the widget only shows it.
    setSelectionMode(QAbstractItemView::MultiSelection);
    setFocusPolicy(Qt::StrongFocus);
    setUniformItemSizes(true);
}

void KX_JobListBox::Reload() {
    m_reloading = true;
    clear();
    const auto& lines = m_queue.GetLines();
    for (const KX_JobQueue::Line& line : lines) {
        // Created with the list as parent, so the list owns each item and clear() deletes it. Rows
        // follow the queue's line order, so a row index is a line index, which Press and the
        // double click rely on.
        auto* item = new QListWidgetItem(platform::ToQString(line.text), this);
        item->setToolTip(item->text()); // a long name is cut at the bar's edge
        item->setSelected(line.selected);
    }
    int current = m_queue.GetCurrentLine();
    if (current >= 0 && current < count()) {
        // NoUpdate moves the current row without touching the selection just copied; an index out
        // of range, such as -1, leaves no current row.
        setCurrentRow(current, QItemSelectionModel::NoUpdate);
    }
    m_reloading = false;
}

bool KX_JobListBox::OverDropTarget(const QPoint& global) const {
    // An empty hook means no point is a drop target, so a left release falls back to click
    // handling.
    return isOverPlateView && isOverPlateView(global);
}

void KX_JobListBox::Press(QMouseEvent* event) {
    if (deselectPlateJobs) {
        deselectPlateJobs();
    }
    // Qt's row() of a null item is -1: a press on empty space starts no capture and leaves
    // m_plainClick false.
    m_pressed = row(itemAt(event->position().toPoint()));
    m_plainClick = false;
    if (m_pressed < 0) {
        return;
    }
    Qt::KeyboardModifiers mods = event->modifiers();
    // Control wins over Shift, and neither starts a drag.
    if (mods & Qt::ControlModifier) {
        m_queue.ToggleLine(m_pressed);
        return;
    }
    if (mods & Qt::ShiftModifier) {
        m_queue.SelectRange(m_pressed);
        return;
    }
    if (!m_queue.GetLines()[static_cast<size_t>(m_pressed)].selected) {
        m_queue.SelectOnly(m_pressed);
    }
    m_pressPoint = event->globalPosition().toPoint();
    m_buttonPressed = true;
    m_plainClick = true;
    // The viewport receives the list's mouse events; a grab on the list itself would swallow
    // the release and keep the mouse for good.
    viewport()->grabMouse();
}

void KX_JobListBox::EndCapture() {
    viewport()->releaseMouse();
    unsetCursor();
    m_buttonPressed = false;
}

void KX_JobListBox::mousePressEvent(QMouseEvent* event) {
    // Other buttons are accepted unhandled, and QListWidget never sees a press, so its own
    // selection logic never runs.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        Press(event);
    }
    event->accept();
}

void KX_JobListBox::mouseMoveEvent(QMouseEvent* event) {
    if (!m_buttonPressed) {
        return;
    }
    // No button held means the release never reached this list, so the capture is dropped here.
    if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton))) {
        // The release went elsewhere (another grab, a modal box): the drag is over.
        EndCapture();
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    // Only a left drag over a plate view or still inside the list shows the copy cursor; a right
    // drag always shows the forbidden one.
    bool droppable = (event->buttons() & Qt::LeftButton) &&
                     (OverDropTarget(global) || rect().contains(mapFromGlobal(global)));
    setCursor(droppable ? Qt::DragCopyCursor : Qt::ForbiddenCursor);
    event->accept();
}

void KX_JobListBox::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    // A right release opens the menu even when no capture was running.
    if (event->button() == Qt::RightButton) {
        if (m_buttonPressed) {
            EndCapture();
        }
        if (showContextMenu) {
            showContextMenu(global);
        }
        event->accept();
        return;
    }
    // A left release without a plain press here, such as after a Control or Shift press, only gets
    // accepted.
    if (!m_buttonPressed || event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    EndCapture();
    if (OverDropTarget(global)) {
        if (m_queue.sendCommand) {
            m_queue.sendCommand(CPlatteDoc::ID_ADD_JOB);
        }
    } else if (m_plainClick && m_pressed >= 0 && m_pressed < count()) {
        m_queue.SelectOnly(m_pressed);
    }
    event->accept();
}

void KX_JobListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click on a line makes it the only selection and sends the add-job command for it.
    int line = row(itemAt(event->position().toPoint()));
    if (line >= 0) {
        m_queue.SelectOnly(line);
        if (m_queue.sendCommand) {
            m_queue.sendCommand(CPlatteDoc::ID_ADD_JOB);
        }
    }
    event->accept();
}

void KX_JobListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_D && (event->modifiers() & Qt::ControlModifier)) {
        m_queue.DuplicateSelected();
    } else if (event->key() == Qt::Key_Delete) {
        // Delete asks for confirmation only when something is selected, and deletes only on a true
        // answer.
        if (m_queue.HasSelection() &&
            KX_JobEnvironment::Current().ShowMessage("STRINGS", "S_AskToDeleteJob",
                                                     KX_JobEnvironment::MessageKind::OkCancel)) {
            m_queue.DeleteSelectedJobs();
        }
    } else if (event->key() == Qt::Key_Up) {
        m_queue.MoveSelection(-1);
    } else if (event->key() == Qt::Key_Down) {
        m_queue.MoveSelection(+1);
    } else {
        // Keys not handled above keep the list's default handling and are not accepted here.
        QListWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}
