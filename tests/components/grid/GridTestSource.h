/*
 * Provides the fixtures the grid tests share. GridTestSource answers the grid's data questions
 * from callbacks and maps a test fills in, and it records every mouse, key, draw and end-edit call
 * the grid makes. GridHarness builds a grid with such a source inside a shown, active window and
 * gives the grid focus. SendMouse and SendWheel deliver made-up events straight to a widget. A
 * test sets the source's callbacks or maps, drives the grid, then compares the recorded vectors.
 */
#pragma once

#include "components/grid/CDataGrid.h"
#include "components/grid/CDataGridEdit.h"
#include "components/grid/CDataGridSource.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A data source that serves "r<row>c<column>" texts and records what the grid tells it.
class GridTestSource : public CDataGridSource {
public:
    struct Event {
        int column;
        int row;
        int code;
        bool operator==(const Event&) const = default;
    };
    struct Drawn {
        int column;
        int row;
        int state;
        QRect rect;
    };
    struct Ended {
        int column;
        int row;
        bool flag;
        bool operator==(const Ended&) const = default;
    };

    using CDataGridSource::CDataGridSource;

    std::string GetCellText(int column, int row) override {
        ++textCalls;
        if (texts)
            return texts(column, row);
        return "r" + std::to_string(row) + "c" + std::to_string(column);
    }
    // Both parts start at -1. A width from widths is given only when the grid asks about row 0,
    // and a height from heights only when it asks about column 0. So widths[2] = 150 is reported
    // for cell (2, 0) and for no other cell.
    void GetCellSize(CDataGridCell& size, int column, int row) override {
        ++sizeCalls;
        size = {-1, -1};
        if (row == 0 && widths.count(column))
            size.column = widths[column];
        if (column == 0 && heights.count(row))
            size.row = heights[row];
    }
    // An empty std::function tests false, so with no callback set no cell is editable and none
    // uses its own editor.
    bool IsCellEditable(int column, int row) override { return editable && editable(column, row); }
    bool UsesOwnEditor(int column, int row) override { return ownEditor && ownEditor(column, row); }
    bool CanStartDrag(int, int) override { return canDrag; }
    void OnCellMouse(int column, int row, int code, const QPoint&) override {
        mouse.push_back({column, row, code});
    }
    // The kind is stored in the column slot and the key in the row slot. The base handler is still
    // called afterwards.
    void OnCellKey(int column, int row, int kind, int key, int repeat, int flags) override {
        keys.push_back({kind, key, 0});
        CDataGridSource::OnCellKey(column, row, kind, key, repeat, flags);
    }
    void DrawCellEx(QPainter& dc, const QRect& rect, int column, int row, int state, int ox,
                    int oy) override {
        drawn.push_back({column, row, state, rect});
        CDataGridSource::DrawCellEx(dc, rect, column, row, state, ox, oy);
    }
    // The base result is returned, so the grid sees the same outcome as with a plain source.
    bool EndEdit(int column, int row, bool flag) override {
        ended.push_back({column, row, flag});
        return CDataGridSource::EndEdit(column, row, flag);
    }

    std::function<std::string(int, int)> texts;
    std::function<bool(int, int)> editable;
    std::function<bool(int, int)> ownEditor;
    std::map<int, int> widths;
    std::map<int, int> heights;
    bool canDrag = false;
    // These count how often the grid asked for texts and sizes.
    int textCalls = 0;
    int sizeCalls = 0;
    std::vector<Event> mouse;
    std::vector<Event> keys; // {kind, key, 0}
    std::vector<Drawn> drawn;
    std::vector<Ended> ended;
};

// A shown, active top-level window holding one created grid with a recording source.
// Cells are 100 x 20 by default; the window is 400 x 210, so rows 0 .. 8 are fully visible
// under the header row and row 9 partly.
template <class Grid = CDataGrid> struct GridHarness {
    // The source is set before Create, and the window is shown before the grid is created inside
    // it. The result of qWaitForWindowActive is ignored, so a window that never becomes active
    // does not stop the fixture.
    explicit GridHarness(int rows = 101, int columns = 11, int fixedRows = 1, int fixedColumns = 1,
                         QSize size = QSize(400, 210)) {
        window.resize(size);
        grid = new Grid(nullptr, rows, columns, fixedRows, fixedColumns);
        source = std::make_unique<GridTestSource>(grid);
        grid->SetDataSource(source.get());
        window.show();
        grid->Create(&window, QRect(QPoint(0, 0), size), false, false, 0);
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        grid->setFocus();
    }
    ~GridHarness() {
        // Members are destroyed in reverse order, which would free source before window. Deleting
        // the grid here, in the destructor body, removes it while its source still exists.
        delete grid; // the grid goes before its source
    }
    QWidget* vp() const { return grid->viewport(); }
    // Centre of a cell as laid out from the first visible lines, 100 x 20 cells.
    QPoint Centre(int column, int row) const {
        // A negative index counts back from the fixed count, so it addresses a header line; other
        // indices are shifted by the scroll position. Example with one fixed column and first
        // visible column 2: column 3 gives (1 + 3 - 2) * 100 = 200, so x is 250, while column -1
        // gives 0, so x is 50.
        const int fc = grid->GetFixedCount(0), fr = grid->GetFixedCount(1);
        const int x =
            column < 0 ? (column + fc) * 100 : (fc + column - grid->GetFirstVisibleColumn()) * 100;
        const int y = row < 0 ? (row + fr) * 20 : (fr + row - grid->GetFirstVisibleRow()) * 20;
        return QPoint(x + 50, y + 10);
    }

    QWidget window;
    Grid* grid = nullptr;
    std::unique_ptr<GridTestSource> source;
};

inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The global position is taken from the widget, so the event agrees with wherever the window
    // lies.
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, mods);
    QApplication::sendEvent(w, &event);
}

inline void SendWheel(QWidget* w, int delta) {
    // The wheel event always sits at (10, 10) in the widget and carries only a vertical angle
    // delta. No pixel delta is given and the inverted flag is false.
    QWheelEvent event(QPointF(10, 10), QPointF(w->mapToGlobal(QPoint(10, 10))), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}
