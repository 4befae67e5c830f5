/*
 * A line editor laid over one cell of the grid's viewport. The data source prepares it with
 * SetCell, SetColor and ApplyStyle. Tab, Backtab, Up and Down become MoveEditToNextCell calls on
 * the owning grid. Losing the focus asks the source to end the edit, unless the focus went to the
 * grid by a mouse press or the source keeps the edit for the widget that took the focus. Close
 * sets m_closing first, so the focus loss that Close itself causes does not call EndEdit.
 */
#include "components/grid/CDataGridEdit.h"

#include "components/grid/CDataGrid.h"
#include "components/grid/CDataGridSource.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpressionValidator>

// The object name carries kId, the same way the grid's Create identifies children by their object
// names.
CDataGridEdit::CDataGridEdit(CDataGrid* owner) : QLineEdit(owner->viewport()), m_owner(owner) {
    setObjectName(QString::number(kId));
    setFrame(true);
}

void CDataGridEdit::SetColor(const QColor& color) {
    m_color = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, color);
    setPalette(pal);
}

void CDataGridEdit::SetCell(int column, int row) {
    m_column = column;
    m_row = row;
}

// Each bit is tested on its own, and right alignment wins over centring. A clear bit leaves the
// current setting as it is, so a second call can only add settings and never undoes one.
void CDataGridEdit::ApplyStyle(int style) {
    if (style & 0x2)
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    else if (style & 0x1)
        setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    if (style & 0x20)
        setEchoMode(QLineEdit::Password);
    if (style & 0x800)
        setReadOnly(true);
    if (style & 0x2000)
        setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this));
}

void CDataGridEdit::Close() {
    m_closing = true;
    const bool hadFocus = hasFocus();
    hide();
    // The focus goes back to the grid only if the editor held it, so closing never takes the focus
    // from another widget.
    if (hadFocus)
        m_owner->setFocus(Qt::OtherFocusReason);
    deleteLater();
}

bool CDataGridEdit::event(QEvent* event) {
    // Tab is the grid's, not the dialog's focus chain: it moves the edit.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto mods = key->modifiers();
        // Ctrl and Alt combinations fall through to QLineEdit; Shift turns Tab into a backward
        // move just as Backtab does.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
            const bool backward = key->key() == Qt::Key_Backtab || (mods & Qt::ShiftModifier);
            m_owner->MoveEditToNextCell(!backward);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CDataGridEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
        m_owner->MoveEditToNextCell(false);
        return;
    case Qt::Key_Down:
        m_owner->MoveEditToNextCell(true);
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void CDataGridEdit::focusOutEvent(QFocusEvent* event) {
    // The base handler runs first, so the line edit finishes its own focus-out work before the
    // edit may end.
    QLineEdit::focusOutEvent(event);
    if (m_closing)
        return;
    // A press on the grid itself takes the focus before the grid sees the press; the grid
    // ends the edit there, keeping the text.
    if (event->reason() == Qt::MouseFocusReason && QApplication::focusWidget() == m_owner)
        return;
    CDataGridSource* source = m_owner->GetDataSource();
    if (!source || source->KeepEditOnFocus(QApplication::focusWidget()))
        return;
    // Passes false, whereas the grid's own press handler passes true and checks the result; the
    // source gives the flag its meaning.
    source->EndEdit(m_column, m_row, false);
}
