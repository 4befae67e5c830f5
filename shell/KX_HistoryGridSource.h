#pragma once

#include "components/grid/CDataGridSource.h"

class KX_HistoryModel;

// The History grid's read-only data source: texts from the History model, fixed column widths
// and alignments, and black grid lines while printing.
class KX_HistoryGridSource : public CDataGridSource {
public:
    // Pixel widths of the columns -1 to 7 for a font of 6 pixels average character width;
    // wider fonts widen them, and a column is never narrower than its title and the widest
    // text it usually holds.
    static constexpr int kWidths[9] = {60, 70, 40, 60, 120, 73, 110, 60, 50};
    static constexpr int kBaseCharWidth = 6;

    KX_HistoryGridSource(CDataGrid* grid, const KX_HistoryModel& model);
    ~KX_HistoryGridSource() override;

    void SetPrinting(bool on) { m_printing = on; }
    bool IsPrinting() const { return m_printing; }

    void DrawCellEx(QPainter& dc, const QRect& rect, int column, int row, int state, int offsetX,
                    int offsetY) override;
    std::string GetCellText(int column, int row) override;
    void GetCellSize(CDataGridCell& size, int column, int row) override;
    int GetCellFormat(int column, int row) override;

    // The width of a column -1 to 7 in the grid's font.
    int GetColumnWidth(int column);

private:
    void MeasureColumns();

    const KX_HistoryModel& m_model;
    int m_widths[9] = {};
    bool m_measured = false;
    bool m_printing = false;
};
