#pragma once

#include "components/grid/CDataGridSelection.h"
#include "components/grid/CDataGridTypes.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QTimer>

#include <array>
#include <cstdint>
#include <string>

class CDataGridSource;
class CDataGridEdit;
class QDrag;
class QMimeData;
class QPainter;

// The grid's font description: what the window's font is made from.
struct CDataGridFontDesc {
    int height = 0; // negative: character height in pixels, positive: cell height, 0: default
    int weight = 400;
    bool italic = false;
    std::string faceName; // at most kMaxFaceName bytes are kept
    static constexpr size_t kMaxFaceName = 31;
};

// A grid window that shows a rectangular table of cells. All cell contents, sizes and drawing
// come from a data source (CDataGridSource) that the owner derives and keeps alive; the grid
// keeps the geometry, the current cell, the selection and the marks, and handles scrolling,
// the keyboard, the mouse, line sizing, line dragging and page printing.
//
// Addressing: a cell is {column, row}; orientation 1 means rows, 0 columns; the fixed header
// lines of a direction are -fixed .. -1, data lines count from 0; a line size of -1 means the
// default size. Pixel coordinates are those of the viewport (the client area).
class CDataGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kSlots = 100;     // laid-out lines per direction
    static constexpr int kSizeTable = 500; // entries of each own size table
    static constexpr int kMaxScrollRange = 32000;

    CDataGrid(CDataGridSource* source, int rows, int columns, int fixedRows, int fixedColumns,
              CDataGridNavigation navigation = CDataGridNavigation::Scrolling);
    ~CDataGrid() override;

    // Makes the window a visible child of the parent. Id 0 takes the smallest id below 10000
    // that no child of the parent carries (ids are the children's object names).
    virtual bool Create(QWidget* parent, const QRect& rect, bool horizontalScrollBar,
                        bool verticalScrollBar, int id);
    bool IsCreated() const { return m_created; }
    int GetId() const;

    virtual CDataGridSource* SetDataSource(CDataGridSource* source);
    CDataGridSource* GetDataSource() const { return m_source; }

    virtual void SetDefaultCellSize(int width, int height);
    virtual int GetDefaultRowHeight() const { return m_defaultSize.row; }
    virtual int GetDefaultColumnWidth() const { return m_defaultSize.column; }

    virtual void SetCount(int orientation, int count, int fixed);
    virtual int GetCount(int orientation) const { return m_count[orientation]; }
    virtual int GetFixedCount(int orientation) const { return m_fixed[orientation]; }

    // Colours are 0x00BBGGRR values.
    virtual void SetBackgroundColor(uint32_t color);
    virtual uint32_t GetBackgroundColor() const { return m_backColor; }
    virtual void SetBackgroundStyle(int style);
    virtual int GetBackgroundStyle() const { return m_backStyle; }
    virtual void SetTextColor(uint32_t color);
    virtual uint32_t GetTextColor() const { return m_textColor; }
    virtual void SetTextShadowColor(uint32_t color);
    virtual uint32_t GetTextShadowColor() const { return m_shadowColor; }
    virtual void SetTextBackColor(uint32_t color);
    virtual uint32_t GetTextBackColor() const { return m_textBackColor; }
    virtual void SetTextBackMode(int mode);
    virtual int GetTextBackMode() const { return m_textBackMode; }

    virtual void SetFont(int height, int weight, bool italic, const std::string& faceName);
    // Returns the typeface's length including its terminating NUL.
    virtual int GetFont(int& height, int& weight, bool& italic, std::string& faceName) const;
    const QFont& GridFont() const { return m_font; }

    virtual void SetUniformSize(bool columns, bool rows);
    virtual void GetUniformSize(bool& columns, bool& rows) const;
    virtual void SetThumbTracking(bool on) { m_thumbTracking = on; }
    virtual bool GetThumbTracking() const { return m_thumbTracking; }

    virtual void GoToRow(int row, bool scrollToTop);
    virtual int GetCurrentRow() const { return m_current.row; }
    virtual void GoToColumn(int column, bool scrollToTop);
    virtual int GetCurrentColumn() const { return m_current.column; }
    CDataGridCell GetCurrentCell() const { return m_current; }

    virtual void SetSelectionMode(int mode, bool alsoMarksAndPageKeys);
    virtual int GetSelectionMode() const { return m_selectionMode; }
    int GetSelectionOrientation() const { return m_selectionOrientation; }
    virtual void SetMarkMode(int mode);
    virtual int GetMarkMode() const { return m_markMode; }
    int GetMarkOrientation() const { return m_markOrientation; }
    virtual void SetPageKeyOrientation(int bits);
    virtual int GetPageKeyOrientation() const { return m_pageKeyValue; }

    virtual void SelectAll();
    virtual void ClearSelection();
    virtual void ToggleSelected(int line);
    virtual void SetSelected(int line, bool on);
    virtual void Select(int line);
    virtual void Deselect(int line);
    virtual int GetSelectedCount() const;
    virtual int GetFirstSelected();
    virtual int GetNextSelected();

    virtual void MarkAll();
    virtual void ClearMarks();
    virtual void ToggleMark(int line);
    virtual void SetMarked(int line, bool on);
    virtual void Mark(int line);
    virtual void Unmark(int line);
    virtual void RedrawLine(int line);
    virtual void InvertMarks();
    virtual int GetMarkedCount() const;
    virtual int GetFirstMarked();
    virtual int GetNextMarked();

    virtual void SetWaitCursor(bool on) { m_waitCursor = on; }
    virtual bool GetWaitCursor() const { return m_waitCursor; }
    virtual void SetPaintByRows(bool on) { m_paintByRows = on; }
    virtual bool GetPaintByRows() const { return m_paintByRows; }
    virtual void SetOwnColumnWidths(bool on);
    virtual bool GetOwnColumnWidths() const { return m_ownSizes.column != 0; }
    virtual void SetOwnRowHeights(bool on);
    virtual bool GetOwnRowHeights() const { return m_ownSizes.row != 0; }
    virtual void SetColumnsResizable(bool on) { m_resizable.column = on; }
    virtual bool GetColumnsResizable() const { return m_resizable.column != 0; }
    virtual void SetRowsResizable(bool on) { m_resizable.row = on; }
    virtual bool GetRowsResizable() const { return m_resizable.row != 0; }

    // Renders one page of cells from `start` into the page rectangle of the painter and returns
    // {columns printed in the first printed row, rows in which anything was printed}.
    // `limits` entries above 0 cap the columns per row and the rows; `used` receives the area
    // covered.
    virtual CDataGridCell PrintPage(QPainter& painter, const QRect& page, CDataGridCell start,
                                    CDataGridCell limits, bool includeHeaders, bool draw,
                                    QRect* used, bool markedOnly);

    virtual void SetShowFocus(bool on) { m_showFocus = on; }
    virtual bool GetShowFocus() const { return m_showFocus; }
    virtual void SetSelectCurrent(bool on);
    virtual bool GetSelectCurrent() const { return m_selectCurrent; }
    virtual void Refresh(bool erase);
    virtual void OnColumnSized(int) {}
    virtual void OnRowSized(int) {}
    virtual void GetLogFont(CDataGridFontDesc& out) const { out = m_fontDesc; }
    virtual bool IsMarked(int line) const;
    virtual bool IsCellSelected(const CDataGridCell& cell) const;
    virtual void SetDoubleBuffer(bool on) { m_doubleBuffer = on; }
    virtual bool GetDoubleBuffer() const { return m_doubleBuffer; }
    virtual void SetScrollByBlit(bool on) { m_scrollByBlit = on; }
    virtual bool GetScrollByBlit() const { return m_scrollByBlit; }

    // Own size tables; index = fixed count + line. An index outside the table gives a
    // scratch entry whose writes are dropped.
    virtual int& GetColumnWidthEntry(int index);
    virtual int& GetRowHeightEntry(int index);
    virtual int& GetLineSizeEntry(int index, int orientation);

    virtual int ScrollPosToLine(int orientation, int position) const;
    virtual int LineToScrollPos(int orientation, int line) const;
    virtual int GetFirstVisibleRow() const { return m_firstVisible.row; }
    virtual int GetFirstVisibleColumn() const { return m_firstVisible.column; }
    virtual void ScrollTo(int firstRow, int firstColumn, bool redraw);
    virtual void OnScroll(int orientation, int code, int position, bool redraw);
    virtual void LayoutLines(int orientation, int first);
    virtual bool AdjustFirstVisible(int orientation);
    virtual bool IsCellVisible(const CDataGridCell& cell) const;
    virtual bool IsCellFullyVisible(const CDataGridCell& cell, int orientation) const;
    virtual bool CalcFocusRect(QRect& rect) const;
    virtual void DrawFocus(bool draw);
    virtual bool DrawCell(const CDataGridCell& cell, int state);
    virtual CDataGridCell PaintCells(QPainter& painter, const QRect& rect, bool buffered);
    virtual bool CellFromPoint(const QPoint& point, CDataGridCell& cell, QPoint& offset) const;
    virtual bool GetCellRect(const CDataGridCell& cell, QRect& rect) const;
    virtual int HitTestSizingBorder(const CDataGridCell& cell, const QPoint& offset,
                                    int orientation) const;
    virtual void DrawTrackingLine();
    virtual int GetLineSize(int line, int orientation) const;
    virtual int GetVisibleLineSize(int relativeLine, int orientation) const;
    virtual void ScrollLines(int count, int orientation);
    virtual void OnCurrentCellChanged(bool) {}
    virtual bool CanMarkLines(int orientation) const;

    // Line dragging. The drag data is the grid id of the grid that started the drag, under the
    // MIME type "Quil Data Grid".
    virtual bool BeginDrag(const QPoint& point);
    virtual int OnDragEnter(const QMimeData* data, Qt::KeyboardModifiers keys, const QPoint& point);
    virtual int OnDragOver(const QMimeData* data, Qt::KeyboardModifiers keys, const QPoint& point);
    virtual void OnDragLeave();
    virtual bool OnDrop(const QMimeData* data, int dropEffect, int dropPosition);
    virtual bool GetDragSourceWindow(const QMimeData* data, quint64& id) const;
    virtual bool IsDragFromSelf() const;

    // The virtual-key code of a Qt key, the key number the grid's data sources compare with
    // (0 when there is none).
    static int VirtualKey(int qtKey);

    CDataGridNavigation GetNavigation() const { return m_navigation; }
    // The row that Down and the wheel move to from `row` when the grid moves row by row; the
    // material grid limits it.
    virtual int GetNextDownRow(int row) const { return row + 1; }

    void SetCurrentCell(CDataGridCell cell, bool shift, bool ctrl, bool force, bool scrollToTop);
    void MoveEditToNextCell(bool forward);
    // The source's open in-place editor, or null.
    CDataGridEdit* GetInPlaceEdit() const;

    // State shared with the data source.
    void SetEditing(bool on) { m_editing = on; }
    bool IsEditing() const { return m_editing; }
    // Process-unique id carried by this grid's drags.
    quint64 GridId() const { return m_gridId; }
    // Lets the window receive drops (the owner's choice; the grid never does it itself).
    void RegisterDropTarget(bool on);

    int GetLastVisibleSlot(int orientation) const { return m_lastSlot[orientation]; }
    CDataGridCell GetPixelOffset() const { return m_pixelOffset; }
    int GetScrollRange(int orientation) const { return m_scrollRange[orientation]; }
    int GetDropPosition() const { return m_dropPosition; }
    CDataGridCell GetAnchor() const { return m_anchor; }
    bool IsSizing() const { return m_sizing.column || m_sizing.row; }
    bool IsDragMoved() const { return m_dragMoved; }
    QPoint GetTrackingPoint() const { return m_trackingPoint; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int, int) override {}
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    // Runs a prepared drag to its end; tests replace it to play the drop side.
    virtual void ExecDrag(QDrag& drag);
    // Called while a drag runs, with the cursor in client coordinates: the drag counts as
    // begun once the cursor is more than 3 pixels away from the press point.
    void DragFeedback(const QPoint& cursor);

private:
    friend class CDataGridSource;

    void Relayout();
    // PaintCells over the lines as they are laid out now.
    CDataGridCell PaintLaidOutCells(QPainter& painter, const QRect& rect, bool buffered);
    // Selects the grid's font, text colours and the brush into a painter.
    void PrepareDc(QPainter& dc, const QBrush& brush) const;
    // A cell and its pixel rectangle from the positions along the outer (painting) direction
    // and the inner one.
    static CDataGridCell OrientedCell(int outer, int outerLine, int innerLine);
    static QRect OrientedRect(int outer, int outerPos, int outerSize, int innerPos, int innerSize);
    void ApplyScrollBar(int orientation);
    void SetScrollPos(int orientation, int position);
    void OnScrollBarAction(int orientation, int action);
    int ClientExtent(int orientation) const;
    int SlotSize(int slot, int orientation) const;
    // An entry of an own size table, or the scratch entry outside it.
    int& SizeTableEntry(std::array<int, kSizeTable>& table, int index);
    // Pixel position of a visible line (headers -fixed .. -1, data from 0 on) from the window's
    // edge: the sizes of the visible lines before it.
    int VisibleLineStart(int relativeLine, int orientation) const;
    int SlotToLine(int slot, int orientation) const;
    void HandleMouseMove(const QPoint& point, Qt::MouseButtons buttons,
                         Qt::KeyboardModifiers modifiers);
    void HandleButtonUp(const QPoint& point);
    void OnAutoScroll();
    void UpdateTrackingLineArea();
    void DrawOverlays(QPainter& painter);
    void ReportKey(QKeyEvent* event, bool down);
    void SendScrollMessage(int orientation, int code);
    bool MovesRowByRow() const { return m_navigation == CDataGridNavigation::RowByRow; }

    const CDataGridNavigation m_navigation;
    CDataGridSource* m_source = nullptr;
    uint32_t m_backColor = 0xFFFFFF;
    int m_backStyle = 2;
    uint32_t m_textColor = 0;
    uint32_t m_shadowColor = 0xFF000000;
    uint32_t m_textBackColor = 0xFFFFFF;
    int m_textBackMode = 1;
    CDataGridFontDesc m_fontDesc;
    QFont m_font;
    CDataGridCell m_count;
    CDataGridCell m_fixed;
    CDataGridCell m_firstVisible;
    CDataGridCell m_pixelOffset;
    CDataGridCell m_scrollBars;
    CDataGridCell m_scrollRange;
    CDataGridCell m_defaultSize{100, 20};
    std::array<CDataGridCell, kSlots> m_slots;
    CDataGridCell m_lastSlot;
    CDataGridCell m_uniform{1, 1};
    CDataGridCell m_current;
    bool m_focusDrawn = false;
    bool m_showFocus = true;
    bool m_thumbTracking = false;
    int m_selectionMode = 9;
    int m_selectionOrientation = 1;
    int m_markMode = 9;
    int m_markOrientation = 1;
    int m_pageKeyValue = 1;
    int m_pageKeyOrientation = 1;
    CDataGridSelection m_selection;
    CDataGridSelection m_marks;
    CDataGridCell m_anchor{-1, -1};
    bool m_waitCursor = true;
    CDataGridCell m_lastClientSize{-1, -1};
    bool m_paintByRows = true;
    CDataGridCell m_ownSizes{0, 0};
    std::array<int, kSizeTable> m_columnWidths;
    std::array<int, kSizeTable> m_rowHeights;
    int m_scratchEntry = -1;
    CDataGridCell m_resizable{0, 0};
    int m_sizingLine = 0;
    CDataGridCell m_sizing{0, 0};
    int m_trackingOffset = 0;
    bool m_dragMoved = false;
    QPoint m_sizingPressPoint{0, 0};
    QPoint m_trackingPoint{0, 0};
    bool m_selectCurrent = true;
    bool m_headerPressed = false;
    CDataGridCell m_pressedHeader;
    bool m_headerShownPressed = false;
    int m_paintState = 1;
    int m_markDragStart = 0;
    int m_markDragState = -1;
    bool m_doubleBuffer = false;
    bool m_scrollByBlit = true;
    bool m_editing = false;
    QPoint m_pressPoint{-1, -1};
    int32_t m_dropPosition = DataGrid::kNoDropPosition;
    quint64 m_dragSourceId = 0;

    // Qt forms of the window's platform state.
    bool m_created = false;
    quint64 m_gridId;
    // A cell drawn outside a paint with its own state bits (a pressed header button).
    bool m_cellStateOverride = false;
    CDataGridCell m_overrideCell;
    int m_overrideState = 0;
    // The tracking line as an overlay: whether it shows, its direction and position.
    bool m_trackShown = false;
    int m_trackDirection = 0;
    int m_trackPosition = 0;
    // A press on a selected line may turn into a drag once the mouse moves.
    bool m_dragPending = false;
    QPoint m_dragCursor;
    // Drag selection outside the window keeps going while the button is held.
    QTimer m_autoScroll;
    QPoint m_autoScrollPoint;
    Qt::MouseButtons m_autoScrollButtons;
    Qt::KeyboardModifiers m_autoScrollModifiers;
    // Wheel units not yet turned into lines (a high-resolution wheel sends parts of a notch).
    int m_wheelRest = 0;
};
