/*
 * Feeds the History grid with its content: cell texts from the model, column widths, alignments,
 * and black grid lines while printing. Widths are measured once, on first request, from the grid's
 * font. They are kept in m_widths at index column + 1, so the record number column, -1, sits at
 * index 0. Each width is the larger of a scaled base width, the title's width and the widest
 * fixed-form text of the column.
 */
#include "shell/KX_HistoryGridSource.h"

#include "components/grid/CDataGrid.h"
#include "components/grid/CDataGridTypes.h"
#include "foundation/QLLangIni.h"
#include "shellcore/KX_HistoryModel.h"
#include "shellcore/KX_JobLog.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

using namespace DataGrid;

namespace {

bool IsColumn(int column) {
    return column >= KX_HistoryModel::kFirstColumn && column <= KX_HistoryModel::kLastColumn;
}

} // namespace

KX_HistoryGridSource::KX_HistoryGridSource(CDataGrid* grid, const KX_HistoryModel& model)
    : CDataGridSource(grid), m_model(model) {}

KX_HistoryGridSource::~KX_HistoryGridSource() = default;

void KX_HistoryGridSource::DrawCellEx(QPainter& dc, const QRect& rect, int column, int row,
                                      int state, int offsetX, int offsetY) {
    CDataGridSource::DrawCellEx(dc, rect, column, row, state, offsetX, offsetY);
    // On paper the light grey lines of the screen would vanish.
    if (m_printing && row >= 0 && column >= 0 && HasGridLines()) {
        bool horizontal = false, vertical = false;
        GetGridLines(horizontal, vertical);
        dc.save();
        dc.setPen(Qt::black);
        if (vertical)
            dc.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
        if (horizontal)
            dc.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
        dc.restore();
    }
}

std::string KX_HistoryGridSource::GetCellText(int column, int row) {
    return m_model.GetCellText(column, row);
}

void KX_HistoryGridSource::MeasureColumns() {
    const QFontMetrics fm(GetOwner() ? GetOwner()->GridFont() : QFont());
    constexpr int kPadding = 10; // the cell painter's insets and a little air
    // The scale never falls below 1, so narrower fonts keep the base widths. A font half again as
    // wide as kBaseCharWidth gives 1.5, which turns a base width of 80 into 120.
    const double scale = std::max(1.0, double(fm.averageCharWidth()) / kBaseCharWidth);
    auto fit = [&](const std::string& text) {
        return fm.horizontalAdvance(ToDisplay(text)) + kPadding;
    };
    for (int column = KX_HistoryModel::kFirstColumn; column <= KX_HistoryModel::kLastColumn;
         ++column) {
        int& width = m_widths[column + 1];
        width = std::max(int(kWidths[column + 1] * scale), fit(KX_HistoryModel::GetTitle(column)));
    }
    // The widest texts of the fixed-form columns.
    m_widths[0] = std::max(m_widths[0], fit("99999999 "));
    m_widths[1] = std::max(m_widths[1], fit("0000-00-00"));
    m_widths[2] = std::max(m_widths[2], fit("00-00"));
    m_widths[3] = std::max(m_widths[3], fit("00-00-00"));
    // The five process texts, in the current language, size column 6, stored at index 7.
    for (int process = 0; process <= 4; ++process)
        m_widths[7] =
            std::max(m_widths[7],
                     fit(TheLangIni().GetText("STRINGS", KX_JobLog::ProcessKey(process), true)));
    // Measuring happens only once; a later font change does not measure again.
    m_measured = true;
}

int KX_HistoryGridSource::GetColumnWidth(int column) {
    if (!IsColumn(column))
        return 1;
    if (!m_measured)
        MeasureColumns();
    return m_widths[column + 1];
}

void KX_HistoryGridSource::GetCellSize(CDataGridCell& size, int column, int) {
    size.column = GetColumnWidth(column);
    size.row = -1;
}

int KX_HistoryGridSource::GetCellFormat(int column, int) {
    switch (column) {
    case -1:
        // Column -1, the record number, is right aligned.
        return kFormatRight | kFormatVCenter;
    case 3:
    case 4:
    case 5:
        return kFormatLeft | kFormatVCenter;
    case 0:
    case 1:
    case 2:
    case 6:
    case 7:
        return kFormatCenter | kFormatVCenter;
    default:
        return kFormatLeft | kFormatVCenter;
    }
}
