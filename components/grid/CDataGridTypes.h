#pragma once

#include <QPoint>

#include <cstdint>
#include <cstdlib>

// Values shared by the grid window, its data source and its line sets.

// A pair of {column, row}; also used for any per-direction pair (counts, first visible lines,
// pixel offsets). Index 1 is the row entry, index 0 the column entry, so that an orientation
// value picks the entry of its direction.
struct CDataGridCell {
    int32_t column = 0;
    int32_t row = 0;

    int32_t& operator[](int orientation) { return orientation == 1 ? row : column; }
    int32_t operator[](int orientation) const { return orientation == 1 ? row : column; }
    bool operator==(const CDataGridCell&) const = default;
};

// How the keyboard and the wheel move through a grid; its owner chooses when it makes the grid.
// Scrolling: the page keys move by pages, Down adds one to the current row and the wheel scrolls
// three lines a notch. RowByRow (the material grid): the page keys are left to the source, Down
// and a downward wheel turn move the current row to GetNextDownRow, an upward turn one row up,
// and nothing scrolls sideways.
enum class CDataGridNavigation { Scrolling, RowByRow };

// The coordinate of a pixel point in a direction (1 = y, 0 = x).
inline int PointCoord(const QPoint& p, int orientation) {
    return orientation == 1 ? p.y() : p.x();
}
inline void SetPointCoord(QPoint& p, int orientation, int value) {
    if (orientation == 1)
        p.setY(value);
    else
        p.setX(value);
}

// A press turns into a drag, and stops being a click, once the mouse is more than 3 pixels away
// from it in either direction.
inline bool MovedBeyondClick(const QPoint& press, const QPoint& point) {
    const QPoint d = point - press;
    return std::abs(d.x()) > 3 || std::abs(d.y()) > 3;
}

namespace DataGrid {

// Orientation values.
constexpr int kColumns = 0;
constexpr int kRows = 1;

// Selection-mode bits.
constexpr int kModeRows = 1;
constexpr int kModeCell = 4;
constexpr int kModeExtended = 16;

// Cell state bits handed to the cell painters.
constexpr int kStateSelected = 2;
constexpr int kStateMarked = 4;
constexpr int kStateDiagonals = 8;
constexpr int kStatePressed = 16;
constexpr int kStateEditing = 0x20;

// Text format bits.
constexpr int kFormatLeft = 1;
constexpr int kFormatCenter = 2;
constexpr int kFormatRight = 4;
constexpr int kFormatTop = 8;
constexpr int kFormatVCenter = 16;
constexpr int kFormatBottom = 32;

// Scroll codes of OnScroll.
constexpr int SB_LINEUP = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;

// Mouse event codes of OnCellMouse.
constexpr int kMouseDown = 1;
constexpr int kMouseClick = 2;
constexpr int kMouseDoubleClick = 4;
constexpr int kMouseMove = 8;

// Key message kinds of OnCellKey.
constexpr int kKeyChar = 1;
constexpr int kKeyDown = 2;
constexpr int kKeyUp = 4;
constexpr int kSysChar = 8;
constexpr int kSysKeyDown = 16;
constexpr int kSysKeyUp = 32;

// Drop effects.
constexpr int kDropEffectNone = 0;
constexpr int kDropEffectMove = 2;

// Drop position "none".
constexpr int32_t kNoDropPosition = INT32_MIN;

// The clipboard format of a grid drag, used as the MIME type.
inline constexpr const char* kDragFormat = "Quil Data Grid";

} // namespace DataGrid
