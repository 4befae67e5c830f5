#pragma once

#include "components/grid/CDataGridTypes.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPointer>
#include <QRect>

#include <deque>
#include <string>
#include <vector>

class CDataGrid;
class CDataGridEdit;
class QPainter;
class QWidget;

// The data source of a grid window: it answers every question about a cell's text, size,
// format and font, paints the cells and receives the key and mouse events. The base class is
// a complete read-only source of empty cells; owners derive from it. Texts are byte strings
// in the current code page. The source owns the in-place editor and an optional text cache.
class CDataGridSource {
public:
    // A palette for colour mapping: colours are mapped to the nearest entry (0x00BBGGRR each).
    using Palette = std::vector<uint32_t>;

    static constexpr int kCacheSize = 1000;

    explicit CDataGridSource(CDataGrid* owner);
    virtual ~CDataGridSource();
    CDataGridSource(const CDataGridSource&) = delete;
    CDataGridSource& operator=(const CDataGridSource&) = delete;

    CDataGrid* GetOwner() const { return m_owner; }

    virtual void DrawCell(QPainter& dc, const QRect& rect, int column, int row, int state);
    // The default cell painter; `rect` is inclusive. The pixel offsets belong to the first
    // visible data line and serve subclasses that draw lines taller than the window.
    virtual void DrawCellEx(QPainter& dc, const QRect& rect, int column, int row, int state,
                            int offsetX, int offsetY);
    virtual std::string GetDisplayText(int column, int row);
    virtual std::string GetCellText(int column, int row);
    // {width, height}; -1 = the grid's default. Asked as (column, 0) and (0, row).
    virtual void GetCellSize(CDataGridCell& size, int column, int row);
    virtual int GetCellFormat(int column, int row);
    // Edit-control style bits for the in-place editor (ES_CENTER 1, ES_RIGHT 2, ES_PASSWORD
    // 0x20, ES_READONLY 0x800, ES_NUMBER 0x2000).
    virtual int GetEditStyle(int column, int row);
    virtual bool KeepEditOnFocus(QWidget* newFocus);
    virtual const QFont& GetFont(int column, int row);
    virtual bool UsesOwnEditor(int column, int row);
    virtual bool IsCellEditable(int column, int row);
    virtual void GetNextEditCell(CDataGridCell& cell, int column, int row, bool forward);
    virtual bool CanStartDrag(int column, int row);
    virtual void OnCellMouse(int column, int row, int code, const QPoint& offset);
    virtual void OnCellKey(int column, int row, int kind, int key, int repeat, int flags);

    virtual void SetGridLines(bool horizontal, bool vertical);
    virtual void SetGridLines(bool on);
    virtual void GetGridLines(bool& horizontal, bool& vertical) const;
    virtual bool HasGridLines() const { return m_horizontalLines || m_verticalLines; }
    virtual void SetHeaderButtons(bool rowHeaders, bool columnHeaders);
    virtual void SetHeaderButtons(bool on);
    virtual void GetHeaderButtons(bool& rowHeaders, bool& columnHeaders) const;
    virtual bool HasHeaderButtons() const { return m_rowHeaderButtons || m_columnHeaderButtons; }
    virtual char SetMarkChar(char c);
    virtual char GetMarkChar() const { return m_markChar; }
    virtual void SetMarkKind(int kind);
    virtual int GetMarkKind() const { return m_markKind; }
    virtual void SetPalette(const Palette& palette);
    // With a palette: 0x01000000 | the nearest entry's index; without: the colour.
    virtual uint32_t MapColor(uint32_t color) const;
    virtual void EnableTextCache(bool on);
    virtual void ClearTextCache();
    // Opens the in-place editor over the cell; `click` is the point in the cell where the
    // editing click landed, {-1, -1} for none.
    virtual void BeginEdit(int column, int row, QPoint click);
    // Closes the editor; subclasses take the edited text before calling the base. False when
    // the text was refused and the editor stays open: the caller then leaves the edit as it is.
    // `flag` is false where the edit ends because the focus left the editor.
    virtual bool EndEdit(int column, int row, bool flag);
    virtual void FreeTextCache();
    virtual std::string FindCachedText(int column, int row);

    // Draws an 11 x 11 radio mark (kind 1) or check mark (kind 2) at (x, y).
    static void DrawMark(int kind, QPainter& dc, int x, int y, int state, uint32_t color,
                         uint32_t secondColor, const Palette* palette = nullptr);
    // A 0x00BBGGRR value, or a palette index (top byte 1) resolved through the palette.
    static QColor ColorFromRef(uint32_t color, const Palette* palette);

    // Cell bytes to a widget string.
    static QString ToDisplay(const std::string& bytes);

    QColor ToColor(uint32_t color) const;
    // The system colours come from the grid window's palette.
    QColor SystemColor(QPalette::ColorRole role) const;
    CDataGridEdit* GetEditor() const;
    bool IsTextCacheOn() const { return m_cacheOn; }
    int GetCachedCount() const { return static_cast<int>(m_cache.size()); }

private:
    // A header cell drawn as a button.
    bool IsHeaderButton(int column, int row) const;

    struct CacheEntry {
        int column;
        int row;
        std::string text;
    };

    CDataGrid* m_owner;
    char m_markChar = 'X';
    bool m_horizontalLines = true;
    bool m_verticalLines = true;
    bool m_rowHeaderButtons = true;
    bool m_columnHeaderButtons = true;
    int m_markKind = 0;
    Palette m_palette;
    QPointer<CDataGridEdit> m_editor;
    std::deque<CacheEntry> m_cache;
    bool m_cacheOn = false;
    QFont m_fallbackFont;
};
