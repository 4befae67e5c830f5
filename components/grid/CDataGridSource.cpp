/*
 * The base grid data source: it paints cells and mark shapes, resolves colours through an optional
 * palette, keeps an optional text cache and runs the in-place editor. DrawCellEx gets a cell's
 * text, format and font from the virtual methods, so a subclass that overrides those keeps the
 * base painting. While the cache is on, a cell's text is read once and then served from the cache
 * until it is cleared or evicted. BeginEdit and EndEdit work as a pair: only one editor is open at
 * a time, and the owner's editing flag follows it.
 */
#include "components/grid/CDataGridSource.h"

#include "components/grid/CDataGrid.h"
#include "components/grid/CDataGridEdit.h"
#include "platform/CodePage.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <limits>

using namespace DataGrid;

namespace {

// Axis-aligned 1-pixel strokes as filled rectangles: exact pixels at any scale.
void HLine(QPainter& dc, int x0, int x1, int y, const QColor& c) { // x0..x1 inclusive
    // The ends may come in either order; with x0 = 3 and x1 = 5 the stroke is 3 pixels wide.
    if (x1 < x0)
        std::swap(x0, x1);
    dc.fillRect(QRect(x0, y, x1 - x0 + 1, 1), c);
}
void VLine(QPainter& dc, int x, int y0, int y1, const QColor& c) { // y0..y1 inclusive
    if (y1 < y0)
        std::swap(y0, y1);
    dc.fillRect(QRect(x, y0, 1, y1 - y0 + 1), c);
}

} // namespace

CDataGridSource::CDataGridSource(CDataGrid* owner) : m_owner(owner) {}

// The cache is freed only while it is on. m_editor is a QPointer, so it reads null once the editor
// widget is gone, and deleting null does nothing.
CDataGridSource::~CDataGridSource() {
    if (m_cacheOn)
        FreeTextCache();
    delete m_editor.data();
}

CDataGridEdit* CDataGridSource::GetEditor() const {
    return m_editor.data();
}

QString CDataGridSource::ToDisplay(const std::string& bytes) {
    return platform::ToQString(bytes);
}

QColor CDataGridSource::ColorFromRef(uint32_t color, const Palette* palette) {
    // A top byte of 1 marks a palette reference whose low 16 bits are the index. If that index is
    // out of range, or no palette is given, the value is decoded as a plain colour.
    if ((color >> 24) == 1 && palette) {
        const uint32_t index = color & 0xFFFF;
        if (index < palette->size())
            color = (*palette)[index];
    }
    // Red is the low byte, so 0x000000FF gives pure red.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QColor CDataGridSource::ToColor(uint32_t color) const {
    return ColorFromRef(color, &m_palette);
}

QColor CDataGridSource::SystemColor(QPalette::ColorRole role) const {
    // With no owner the application palette is used, and colours come from the Active group.
    const QPalette& pal = m_owner ? m_owner->palette() : QApplication::palette();
    return pal.color(QPalette::Active, role);
}

void CDataGridSource::DrawCell(QPainter& dc, const QRect& rect, int column, int row, int state) {
    DrawCellEx(dc, rect, column, row, state, 0, 0);
}

void CDataGridSource::DrawCellEx(QPainter& dc, const QRect& rect, int column, int row, int state,
                                 int, int) {
    const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    const bool button = IsHeaderButton(column, row);
    // Only data rows are highlighted. A row header (column -1) is highlighted too when marks are
    // shown, so the mark column follows the selection.
    const bool highlight = (state & kStateSelected) && !(state & kStateEditing) && row >= 0 &&
                           (column >= 0 || m_markKind != 0);
    // A raised 3D button. The outer bottom and right edges are black, the inner ones shadow, and
    // the top and left edges white; pressing swaps the light and dark shades so the button looks
    // sunk.
    if (button) {
        const bool pressed = state & kStatePressed;
        const QColor face = SystemColor(QPalette::Button);
        const QColor shadow = SystemColor(QPalette::Dark);
        dc.fillRect(rect, face);
        const QColor light = pressed ? shadow : QColor(Qt::white);
        VLine(dc, l, t, b - 1, light);
        HLine(dc, l, r - 1, t, light);
        const QColor dark = pressed ? face : shadow;
        VLine(dc, r - 1, t + 1, b - 2, dark);
        HLine(dc, l + 1, r - 1, b - 1, dark);
        VLine(dc, r, t, b, Qt::black);
        HLine(dc, l, r, b, Qt::black);
    } else {
        const uint32_t back = m_owner ? m_owner->GetBackgroundColor() : 0xFFFFFF;
        // rect is inclusive, so the grid lines fall on the cell's own right and bottom pixel rows.
        dc.fillRect(rect, highlight ? SystemColor(QPalette::Highlight) : ToColor(back));
        if (m_horizontalLines || m_verticalLines) {
            const QColor line(0xC0, 0xC0, 0xC0);
            if (m_verticalLines)
                VLine(dc, r, t, b, line);
            if (m_horizontalLines)
                HLine(dc, l, r, b, line);
        }
        if (state & kStateDiagonals) {
            dc.drawLine(l, t, r, b);
            dc.drawLine(l, b, r, t);
        }
    }

    // Text inside a box narrowed by 2 pixels at the left, right and bottom.
    const QRect box(l + 2, t, (r - 2) - (l + 2), (b - 2) - t);
    // Example: l = 0 and r = 49 give a box from x = 2, 45 pixels wide.
    if (box.width() > 0 && box.height() > 0) {
        std::string bytes = GetDisplayText(column, row);
        // The mark character is prefixed only in the first data column; SetMarkKind sets it to 0,
        // which turns the prefix off.
        if ((state & kStateMarked) && column == 0 && row >= 0 && m_markChar != 0)
            bytes = std::string(1, m_markChar) + " " + bytes;
        if (!bytes.empty()) {
            dc.save();
            dc.setClipRect(box, Qt::IntersectClip);
            const QFont& font = GetFont(column, row);
            // The font is compared by address: the painter keeps the grid font unless the source
            // returns a different object.
            if (m_owner && &font != &m_owner->GridFont())
                dc.setFont(font);
            const QString text = ToDisplay(bytes);
            const QFontMetrics fm(dc.font(), dc.device());
            const int tw = fm.horizontalAdvance(text);
            const int th = fm.height();
            const int format = GetCellFormat(column, row);
            int x = box.left();
            // The first bit set wins, and with no horizontal bit the text stays left. Centring
            // text wider than the box gives a negative offset, and the clip rectangle cuts it off.
            if (format & kFormatLeft)
                x = box.left();
            else if (format & kFormatCenter)
                x = box.left() + (box.width() - tw) / 2;
            else if (format & kFormatRight)
                x = box.left() + box.width() - tw;
            int y = box.top();
            if (format & kFormatTop)
                y = box.top();
            else if (format & kFormatVCenter)
                y = box.top() + (box.height() - th) / 2;
            else if (format & kFormatBottom)
                y = box.top() + box.height() - th;
            // A pressed button moves its text by one pixel, matching the sunken bevel.
            if (state & kStatePressed) {
                ++x;
                ++y;
            }
            // A shadow colour with a top byte of 0 turns the shadow on. Without an owner,
            // 0xFF000000 means no shadow.
            const uint32_t shadow = m_owner ? m_owner->GetTextShadowColor() : 0xFF000000;
            if ((shadow >> 24) == 0 && !(state & kStateSelected)) {
                // Text colours go through MapColor, so with a palette they resolve to the nearest
                // palette entry.
                dc.setPen(ToColor(MapColor(shadow)));
                dc.drawText(x + 1, y + 1 + fm.ascent(), text);
            }
            dc.setPen(highlight ? SystemColor(QPalette::HighlightedText)
                                : (m_owner ? ToColor(MapColor(m_owner->GetTextColor()))
                                           : QColor(Qt::black)));
            dc.drawText(x, y + fm.ascent(), text);
            dc.restore();
        }
    }

    // The mark shape sits in the row header, inset 3 pixels from the cell's corner.
    if (m_markKind != 0 && column == -1 && row >= 0 && m_owner)
        DrawMark(m_markKind, dc, l + 3, t + 3, state, MapColor(m_owner->GetTextColor()),
                 MapColor(m_owner->GetTextShadowColor()), &m_palette);
}

void CDataGridSource::DrawMark(int kind, QPainter& dc, int x, int y, int state, uint32_t color,
                               uint32_t secondColor, const Palette* palette) {
    const QColor highlightText = QApplication::palette().color(QPalette::HighlightedText);
    dc.save();
    // Antialiasing is off so the small shapes land on whole pixels.
    dc.setRenderHint(QPainter::Antialiasing, false);
    if (kind == 1) {
        struct Pass {
            QColor color;
            int shift;
        };
        std::vector<Pass> passes;
        // A selected cell uses only the highlighted-text colour. Otherwise a second colour whose
        // top byte is 0 adds a shadow pass 1 pixel down and right, painted before the main colour
        // so the main shape ends on top.
        if (state & kStateSelected)
            passes.push_back({highlightText, 0});
        else if ((secondColor >> 24) == 0) {
            passes.push_back({ColorFromRef(secondColor, palette), 1});
            passes.push_back({ColorFromRef(color, palette), 0});
        } else
            passes.push_back({ColorFromRef(color, palette), 0});
        for (const Pass& p : passes) {
            const int s = p.shift;
            dc.setPen(QPen(p.color, 0));
            if (state & kStateMarked) {
                dc.setBrush(p.color);
                dc.drawEllipse(QRect(x + 2 + s, y + 2 + s, 7, 7));
            }
            dc.setBrush(Qt::NoBrush);
            // A 10 x 10 rect gives an 11-pixel circle with a cosmetic pen; a marked radio also
            // gets a filled 7 x 7 dot.
            dc.drawEllipse(QRect(x + s, y + s, 10, 10));
        }
    } else if (kind == 2) {
        const QColor c = (state & kStateSelected) ? highlightText : ColorFromRef(color, palette);
        dc.setPen(QPen(c, 0));
        if (state & kStateMarked)
            for (int i = 0; i < 3; ++i) {
                dc.drawLine(x + 2, y + 4 + i, x + 4, y + 6 + i);
                dc.drawLine(x + 4, y + 6 + i, x + 8, y + 2 + i);
            }
        const QColor frame(0x80, 0x80, 0x80);
        // The grey frame spans x .. x + 10 inclusive, 11 pixels a side. Kinds other than 1 and 2
        // draw nothing.
        HLine(dc, x, x + 10, y, frame);
        HLine(dc, x, x + 10, y + 10, frame);
        VLine(dc, x, y, y + 10, frame);
        VLine(dc, x + 10, y, y + 10, frame);
    }
    dc.restore();
}

std::string CDataGridSource::GetDisplayText(int column, int row) {
    return m_cacheOn ? FindCachedText(column, row) : GetCellText(column, row);
}

std::string CDataGridSource::GetCellText(int, int) {
    return {};
}

void CDataGridSource::GetCellSize(CDataGridCell& size, int, int) {
    // -1 in either entry asks for the grid's default size.
    size = {-1, -1};
}

int CDataGridSource::GetCellFormat(int, int) {
    return kFormatLeft | kFormatVCenter;
}

int CDataGridSource::GetEditStyle(int, int) {
    return 0;
}

bool CDataGridSource::KeepEditOnFocus(QWidget*) {
    return false;
}

const QFont& CDataGridSource::GetFont(int, int) {
    // Without an owner, a default-constructed font is returned.
    return m_owner ? m_owner->GridFont() : m_fallbackFont;
}

bool CDataGridSource::UsesOwnEditor(int, int) {
    return false;
}

bool CDataGridSource::IsCellEditable(int, int) {
    return false;
}

void CDataGridSource::GetNextEditCell(CDataGridCell& cell, int column, int row, bool forward) {
    const CDataGridCell start{column, row};
    cell = start;
    if (!m_owner)
        return;
    const int o = m_owner->GetSelectionOrientation();
    // The first direction stepped is the one across the selection orientation; when it wraps, it
    // carries into the other. With rows (o = 1), the walk moves along the columns and wraps into
    // the next row.
    const int dirs[2] = {1 - o, o};
    // Every cell is visited at most once per round; a start outside the table never comes
    // round again, so the walk is bounded by the number of cells.
    const int64_t cells =
        int64_t(std::max(m_owner->GetCount(0), 1)) * int64_t(std::max(m_owner->GetCount(1), 1));
    // Positions run from -fixed (the header lines) to data - 1. Example: 3 columns with 1 fixed
    // give -1, 0, 1; stepping forward from 1 wraps to -1 and the row moves on.
    for (int64_t steps = 0; steps <= cells; ++steps) {
        for (int d : dirs) {
            const int fixed = m_owner->GetFixedCount(d);
            const int data = m_owner->GetCount(d) - fixed;
            if (forward) {
                if (++cell[d] < data)
                    break;
                cell[d] = -fixed;
            } else {
                if (--cell[d] >= -fixed)
                    break;
                cell[d] = data - 1;
            }
        }
        // Getting back to the start ends the walk, so with no editable cell the start is returned.
        if (cell == start || IsCellEditable(cell.column, cell.row))
            return;
    }
    cell = start;
}

bool CDataGridSource::CanStartDrag(int, int) {
    return false;
}

void CDataGridSource::OnCellMouse(int, int, int, const QPoint&) {}

void CDataGridSource::OnCellKey(int column, int row, int kind, int key, int, int) {
    // Only a key-down of the space key (code 32) toggles a mark, and only while marks are shown.
    if (m_markKind == 0 || kind != kKeyDown || key != 32 || !m_owner)
        return;
    if (m_owner->GetMarkOrientation() != m_owner->GetSelectionOrientation())
        return;
    // The mark toggles only when marks and selection share an orientation. The index is the row
    // for rows and the column otherwise.
    m_owner->ToggleMark(m_owner->GetMarkOrientation() == kRows ? row : column);
}

void CDataGridSource::SetGridLines(bool horizontal, bool vertical) {
    m_horizontalLines = horizontal;
    m_verticalLines = vertical;
}

void CDataGridSource::SetGridLines(bool on) {
    SetGridLines(on, on);
}

void CDataGridSource::GetGridLines(bool& horizontal, bool& vertical) const {
    horizontal = m_horizontalLines;
    vertical = m_verticalLines;
}

void CDataGridSource::SetHeaderButtons(bool rowHeaders, bool columnHeaders) {
    m_rowHeaderButtons = rowHeaders;
    m_columnHeaderButtons = columnHeaders;
}

void CDataGridSource::SetHeaderButtons(bool on) {
    SetHeaderButtons(on, on);
}

bool CDataGridSource::IsHeaderButton(int column, int row) const {
    return (column < 0 && m_columnHeaderButtons) || (row < 0 && m_rowHeaderButtons);
}

void CDataGridSource::GetHeaderButtons(bool& rowHeaders, bool& columnHeaders) const {
    rowHeaders = m_rowHeaderButtons;
    columnHeaders = m_columnHeaderButtons;
}

char CDataGridSource::SetMarkChar(char c) {
    const char previous = m_markChar;
    m_markChar = c;
    return previous;
}

void CDataGridSource::SetMarkKind(int kind) {
    m_markKind = kind;
    // A mark kind turns off the mark-character prefix drawn in DrawCellEx.
    SetMarkChar(0);
}

void CDataGridSource::SetPalette(const Palette& palette) {
    m_palette = palette;
}

uint32_t CDataGridSource::MapColor(uint32_t color) const {
    // Without a palette the colour passes through unchanged.
    if (m_palette.empty())
        return color;
    const int r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
    size_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    // Nearest by squared RGB distance; on a tie the earlier entry stays. Only the first 65536
    // entries are searched, because the index must fit the 16 bits that ColorFromRef reads.
    // Example: the palette {0x000000, 0xFFFFFF} with colour 0x404040 gives distances 12288 and
    // 109443, so the result is 0x01000000.
    for (size_t i = 0; i < m_palette.size() && i <= 0xFFFF; ++i) {
        const uint32_t e = m_palette[i];
        const int dr = r - int(e & 0xFF), dg = g - int((e >> 8) & 0xFF),
                  db = b - int((e >> 16) & 0xFF);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return 0x01000000u | static_cast<uint32_t>(best);
}

void CDataGridSource::EnableTextCache(bool on) {
    // Turning the cache on starts it empty; turning it off frees it.
    if (on == m_cacheOn)
        return;
    if (on) {
        m_cache.clear();
        m_cacheOn = true;
    } else {
        FreeTextCache();
    }
}

void CDataGridSource::ClearTextCache() {
    if (m_cacheOn)
        m_cache.clear();
}

void CDataGridSource::FreeTextCache() {
    ClearTextCache();
    // Asks the deque to give back its memory as well as dropping the entries.
    m_cache.shrink_to_fit();
    m_cacheOn = false;
}

std::string CDataGridSource::FindCachedText(int column, int row) {
    // A linear search. Entries are never refreshed, so after a cell's text changes the cache has
    // to be cleared, or that entry keeps the old text until it is evicted.
    for (const CacheEntry& e : m_cache)
        if (e.column == column && e.row == row)
            return e.text;
    std::string text = GetCellText(column, row);
    // At kCacheSize (1000) entries the oldest is dropped first, in first-in, first-out order.
    if (static_cast<int>(m_cache.size()) >= kCacheSize)
        m_cache.pop_front();
    m_cache.push_back({column, row, text});
    return text;
}

void CDataGridSource::BeginEdit(int column, int row, QPoint click) {
    if (!m_owner)
        return;
    // One editor at a time: an edit still open is ended (and its text taken) first.
    if (m_editor && !EndEdit(m_editor->GetColumn(), m_editor->GetRow(), true))
        return;
    if (UsesOwnEditor(column, row)) {
        // A subclass with its own editor only gets the owner's editing flag set.
        m_owner->SetEditing(true);
        return;
    }
    QRect rect;
    m_owner->GetCellRect({column, row}, rect);
    auto* editor = new CDataGridEdit(m_owner);
    editor->SetCell(column, row);
    if (IsHeaderButton(column, row)) {
        editor->SetColor(SystemColor(QPalette::Button));
        // Inside a header button the editor is inset by 2 pixels so the bevel stays visible. The
        // click is shifted by the same amount so it stays at the same screen point.
        rect.adjust(2, 2, -2, -2);
        if (click != QPoint(-1, -1))
            click -= QPoint(2, 2);
    } else {
        editor->SetColor(ToColor(m_owner->GetBackgroundColor()));
    }
    m_editor = editor;
    editor->ApplyStyle(GetEditStyle(column, row));
    editor->setGeometry(rect);
    editor->setText(ToDisplay(GetDisplayText(column, row)));
    editor->setFont(GetFont(column, row));
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    // Replaying a press and release at the click point gives the editor the click as if it had
    // landed on it.
    if (click != QPoint(-1, -1)) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(click), editor->mapToGlobal(click),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(click), editor->mapToGlobal(click),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &release);
    }
    editor->selectAll();
    m_owner->SetEditing(true);
}

bool CDataGridSource::EndEdit(int column, int row, bool) {
    if (!UsesOwnEditor(column, row) && m_editor) {
        CDataGridEdit* editor = m_editor;
        // m_editor is cleared before Close, so any EndEdit or BeginEdit reached while the editor
        // closes finds no editor open.
        m_editor = nullptr;
        editor->Close();
    }
    if (m_owner)
        m_owner->SetEditing(false);
    // The base always accepts the text.
    return true;
}
