#pragma once

#include <string>

class ZUI_GridCell;
class ZUI_MaterialGrid;

// What the material grid tells its owner. Rows and columns are the table's numbers from 1, with
// 0 for the header line and the header column; id is the owner's id for the grid.
class ZUI_GridListener {
public:
    virtual ~ZUI_GridListener() = default;
    virtual void OnCellClick(int, int, int, ZUI_MaterialGrid&) {}
    virtual void OnCellDoubleClick(int, int, int, ZUI_MaterialGrid&) {}
    virtual void OnColumnHeaderClick(int, int, int, ZUI_MaterialGrid&) {}
    virtual void OnRowHeaderClick(int, int, int, ZUI_MaterialGrid&) {}
    virtual void OnBeginEdit(int, int, int, ZUI_GridCell&, ZUI_MaterialGrid&) {}
    virtual void OnEndEdit(int, int, int, ZUI_GridCell&, ZUI_MaterialGrid&) {}
    // Whether the text typed into a cell may end its edit; a text refused keeps the editor open.
    virtual bool CanEndEdit(int, int, int, const std::string&, ZUI_MaterialGrid&) { return true; }
    // Tells the operator why the text typed into that cell is refused.
    virtual void OnRefuseEdit(int, int, int, const std::string&, ZUI_MaterialGrid&) {}
};

// The parent of a material grid decides where Down and the mouse wheel move the current line.
class ZUI_GridRowHook {
public:
    virtual ~ZUI_GridRowHook() = default;
    // `row` is the grid's 0-based current data row.
    virtual int GetNextRow(int row) = 0;
};
