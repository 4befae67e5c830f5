/*
 * Serves the grid its texts, sizes, formats, fonts and drawing from the cell table, translating
 * grid coordinates (counted from 0, with -1 for the header line or column) to table coordinates
 * (counted from 1). Mouse events and the start and end of edits go to the grid's listener. An edit
 * is only committed when the listener's CanEndEdit accepts its text; a refused text either shows
 * OnRefuseEdit at once or waits until the focus has settled. The text is stored in the cell before
 * OnEndEdit runs, so the listener reads the committed text.
 */
#include "matlib/ZUI_MaterialGridSource.h"

#include "components/grid/CDataGridEdit.h"
#include "matlib/ZUI_MaterialGrid.h"
#include "platform/CodePage.h"
#include "platformui/NumberField.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {

// Edited text is cut to this many bytes before it is checked and stored.
constexpr int kEditTextMax = 253;
// Right-aligned texts end this far before the cell's right edge.
constexpr int kRightInset = 5;
// Edit style that right-aligns the in-place editor for number columns.
constexpr int kEsRight = 2;
// Margin on each side of a header text when its font is fitted to the width.
constexpr int kHeaderMargin = 3;
constexpr int kSmallestPixelSize = 7;
constexpr int kCentredBoth = DataGrid::kFormatCenter | DataGrid::kFormatVCenter;

} // namespace

ZUI_MaterialGridSource::ZUI_MaterialGridSource(ZUI_MaterialGrid* grid)
    : CDataGridSource(grid), m_grid(grid) {
    // With the cache off, texts are read from the table every time, so changed cells show at the
    // next redraw.
    EnableTextCache(false);
    SetHeaderButtons(true);
}

std::string ZUI_MaterialGridSource::GetCellText(int column, int row) {
    ZUI_GridTable& table = m_grid->GetTable();
    // Row -1 is the column-header line, column -1 is the row-header column, and the corner gives
    // an empty text.
    if (row == -1 && column >= 0)
        return table.GetColumnHeaderText(column + 1).str();
    if (column == -1 && row >= 0)
        return table.GetRowHeaderText(row + 1).str();
    if (column >= 0 && row >= 0)
        return table.GetCell(row + 1, column + 1).GetText().str();
    return {};
}

void ZUI_MaterialGridSource::GetCellSize(CDataGridCell& size, int column, int row) {
    ZUI_GridTable& table = m_grid->GetTable();
    // Body cells take the size of their column header. Every row header uses the size of row
    // header 1. The column-header line and the corner leave the size untouched.
    if (column >= 0 && row >= 0 && column + 1 <= table.GetColumnHeaderLine().GetCount()) {
        const ZUI_GridCell& header = table.GetColumnHeaderLine().GetAt(column + 1);
        size = {header.m_width, header.m_height};
    } else if (column == -1 && row >= 0) {
        const ZUI_GridCell& header = table.GetRowHeaderLine().GetAt(1);
        size = {header.m_width, header.m_height};
    }
}

int ZUI_MaterialGridSource::GetCellFormat(int column, int row) {
    ZUI_GridTable& table = m_grid->GetTable();
    // Body cells follow their column header's format, and row headers follow their own header
    // cell. Both are also centred vertically, and the column-header line and the corner are
    // centred both ways.
    if (column >= 0 && row >= 0)
        return table.GetColumnHeaderLine().GetAt(column + 1).GetFormat() | DataGrid::kFormatVCenter;
    if (column == -1 && row >= 0)
        return table.GetRowHeaderLine().GetAt(row + 1).GetFormat() | DataGrid::kFormatVCenter;
    return kCentredBoth;
}

bool ZUI_MaterialGridSource::IsNumberColumn(int column) const {
    return column >= 0 && m_grid->GetTable().GetColumnHeaderLine().GetAt(column + 1).GetKind() ==
                              ZUI_GridCell::Number;
}

int ZUI_MaterialGridSource::GetEditStyle(int column, int row) {
    return row >= 0 && IsNumberColumn(column) ? kEsRight : 0;
}

bool ZUI_MaterialGridSource::KeepEditOnFocus(QWidget* newFocus) {
    return newFocus && m_grid->IsKeepOpenWindow(newFocus);
}

bool ZUI_MaterialGridSource::IsCellEditable(int column, int row) {
    if (column < 0 || row < 0)
        return false;
    ZUI_GridTable& table = m_grid->GetTable();
    // Both the column header and the cell must be editable, so a locked column cannot be typed in
    // whatever its cells say.
    return table.GetColumnHeaderLine().GetAt(column + 1).GetEditable() &&
           table.GetCell(row + 1, column + 1).GetEditable();
}

void ZUI_MaterialGridSource::OnCellMouse(int column, int row, int code, const QPoint&) {
    ZUI_GridListener* listener = m_grid->GetListener();
    // Without a listener clicks do nothing, not even move the cursor.
    if (!listener)
        return;
    const int id = m_grid->GetGridId();
    if (code == DataGrid::kMouseClick) {
        if (column >= 0 && row >= 0) {
            // The cursor moves before the listener hears of the click, so the listener sees the
            // clicked row as current.
            if (m_grid->GetSelectOnClick())
                m_grid->GoTo(row + 1);
            m_grid->RedrawNow();
            listener->OnCellClick(id, row + 1, column + 1, *m_grid);
        } else if (row == -1 && column >= 0) {
            // Column-header clicks pass row 0 to the listener, and row-header clicks pass column
            // 0.
            listener->OnColumnHeaderClick(id, 0, column + 1, *m_grid);
            m_grid->RedrawNow();
        } else if (column == -1 && row >= 0) {
            if (m_grid->GetSelectOnClick())
                m_grid->GoTo(row + 1);
            listener->OnRowHeaderClick(id, row + 1, 0, *m_grid);
        }
    } else if (code == DataGrid::kMouseDoubleClick && column >= 0 && row >= 0) {
        listener->OnCellDoubleClick(id, row + 1, column + 1, *m_grid);
    }
}

void ZUI_MaterialGridSource::BeginEdit(int column, int row, QPoint click) {
    // An edit still open belongs to the cell recorded before: end it there first; a text
    // refused there keeps that edit.
    if (GetEditor() && !EndEdit(m_editColumn - 1, m_editRow - 1, true))
        return;
    m_editRow = row + 1;
    m_editColumn = column + 1;
    // The listener hears of the edit before the editor opens; the material dialog uses this to
    // sync its bars.
    if (ZUI_GridListener* listener = m_grid->GetListener())
        listener->OnBeginEdit(m_grid->GetGridId(), m_editRow, m_editColumn,
                              m_grid->GetTable().GetCell(m_editRow, m_editColumn), *m_grid);
    CDataGridSource::BeginEdit(column, row, click);
    // The number columns' cells take a typed decimal comma as their point.
    if (CDataGridEdit* editor = GetEditor(); editor && row >= 0 && IsNumberColumn(column))
        platformui::MakeNumberField(*editor);
}

bool ZUI_MaterialGridSource::EndEdit(int column, int row, bool flag) {
    CDataGridEdit* editor = GetEditor();
    if (!editor)
        return true;
    // While the refusal message is up, any further attempt to end the edit fails at once, so the
    // message cannot nest.
    if (m_refusing)
        return false;
    std::string text = platform::FromQString(editor->text());
    if (text.size() > kEditTextMax)
        text.resize(kEditTextMax);
    ZUI_GridListener* owner = m_grid->GetListener();
    if (owner && !owner->CanEndEdit(m_grid->GetGridId(), m_editRow, m_editColumn, text, *m_grid)) {
        // With the flag set, the refusal is shown at once and the editor takes the focus again.
        if (flag) {
            Refuse(text);
        } else {
            // The focus left for another control of the dialog, or for a button that ends the
            // edit itself: once it has settled elsewhere in the dialog, the refusal is told.
            QPointer<CDataGridEdit> left(editor);
            QTimer::singleShot(0, m_grid, [this, left] {
                QWidget* focus = QApplication::focusWidget();
                // The deferred check only runs when the same editor is still open and the focus
                // has moved to another widget of its window.
                if (left && left == GetEditor() && focus && focus != left &&
                    focus->window() == left->window())
                    EndEdit(m_editColumn - 1, m_editRow - 1, true);
            });
        }
        return false;
    }
    // The cell recorded at BeginEdit takes the text; the coordinates passed in only go to the base
    // class.
    ZUI_GridCell& cell = m_grid->GetTable().GetCell(m_editRow, m_editColumn);
    cell.SetText(text);
    CDataGridSource::EndEdit(column, row, flag);
    if (ZUI_GridListener* listener = m_grid->GetListener())
        listener->OnEndEdit(m_grid->GetGridId(), m_editRow, m_editColumn, cell, *m_grid);
    m_grid->RedrawNow();
    return true;
}

void ZUI_MaterialGridSource::Refuse(const std::string& text) {
    m_refusing = true;
    if (ZUI_GridListener* owner = m_grid->GetListener())
        owner->OnRefuseEdit(m_grid->GetGridId(), m_editRow, m_editColumn, text, *m_grid);
    m_refusing = false;
    if (CDataGridEdit* editor = GetEditor()) {
        // The whole text is selected so that the next keystroke replaces it.
        editor->setFocus(Qt::OtherFocusReason);
        editor->selectAll();
    }
}

const QFont& ZUI_MaterialGridSource::GetFont(int column, int row) {
    const QFont& base = CDataGridSource::GetFont(column, row);
    // Body cells keep the base font; only headers are shrunk to fit.
    if (row >= 0 && column >= 0)
        return base;
    ZUI_GridTable& table = m_grid->GetTable();
    const int width = row == -1 ? table.GetColumnHeaderLine().GetAt(column + 1).m_width
                                : table.GetRowHeaderLine().GetAt(1).m_width;
    const QString text = ToDisplay(GetCellText(column, row));
    // The room is the header width less a margin on each side; for example, a width of 40 leaves
    // 34.
    const int room = width - 2 * kHeaderMargin;
    if (QFontMetrics(base).horizontalAdvance(text) <= room)
        return base;
    m_fitted = base;
    // Shrinking starts two pixels below the base font height and goes down one pixel at a time,
    // until the text fits or the size reaches kSmallestPixelSize.
    int pixels = QFontMetrics(base).height() - 2;
    m_fitted.setPixelSize(pixels);
    while (pixels > kSmallestPixelSize && QFontMetrics(m_fitted).horizontalAdvance(text) > room)
        m_fitted.setPixelSize(--pixels);
    // The fitted font is a member so that the reference returned stays valid; the next shrunk
    // header overwrites it.
    return m_fitted;
}

void ZUI_MaterialGridSource::DrawCellEx(QPainter& dc, const QRect& rect, int column, int row,
                                        int state, int offsetX, int offsetY) {
    if (column < 0 || row < 0) {
        CDataGridSource::DrawCellEx(dc, rect, column, row, state, offsetX, offsetY);
        return;
    }
    const ZUI_GridCell& cell = m_grid->GetTable().GetCell(row + 1, column + 1);
    // A cell being edited is not drawn as selected.
    const bool selected = (state & DataGrid::kStateSelected) && !(state & DataGrid::kStateEditing);
    // The colour column keeps the process colour on a selected line.
    const bool highlight = selected && (column > 0 || GetMarkKind() != 0);
    // The colour column is drawn in its process colour even on a selected line, unless the mark
    // kind is non-zero.
    dc.fillRect(rect, highlight ? SystemColor(QPalette::Highlight) : ToColor(cell.m_background));
    bool horizontal = false, vertical = false;
    GetGridLines(horizontal, vertical);
    const QColor line(0xC0, 0xC0, 0xC0);
    dc.setPen(line);
    // Grid lines are drawn only on the right and bottom edges, so neighbouring cells do not draw
    // the same line twice.
    if (vertical)
        dc.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    if (horizontal)
        dc.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());

    const std::string bytes = GetDisplayText(column, row);
    // An empty text leaves only the background and the lines.
    if (bytes.empty())
        return;
    const int format = GetCellFormat(column, row);
    // Right-aligned text stops kRightInset pixels from the right edge, other text 2 pixels; the
    // left and bottom insets are 2 pixels.
    const int rightEdge =
        (format & DataGrid::kFormatRight) ? rect.right() - kRightInset : rect.right() - 2;
    const QRect box(rect.left() + 2, rect.top(), rightEdge - (rect.left() + 2),
                    rect.bottom() - 2 - rect.top());
    if (box.width() <= 0 || box.height() <= 0)
        return;
    dc.save();
    dc.setClipRect(box, Qt::IntersectClip);
    const QString text = ToDisplay(bytes);
    const QFontMetrics fm(dc.font(), dc.device());
    const int tw = fm.horizontalAdvance(text);
    int x = box.left();
    // Text is centred, right-aligned or left-aligned across the box, and always centred
    // vertically.
    if (format & DataGrid::kFormatCenter)
        x = box.left() + (box.width() - tw) / 2;
    else if (format & DataGrid::kFormatRight)
        x = box.left() + box.width() - tw;
    const int y = box.top() + (box.height() - fm.height()) / 2;
    // A selected line draws its text in the highlighted-text colour, also in the colour column,
    // where the background is not highlighted.
    dc.setPen(selected ? SystemColor(QPalette::HighlightedText) : ToColor(cell.m_textColour));
    dc.drawText(x, y + fm.ascent(), text);
    dc.restore();
}
