#include "GridTestSource.h"
#include "TempDir.h"

#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

using namespace DataGrid;

namespace {

// A grid of 40 data rows and 30 data columns with one header row and column; cells are
// 100 x 20.
struct PrintHarness {
    PrintHarness() : grid(nullptr, 41, 31, 1, 1), source(&grid) { grid.SetDataSource(&source); }
    ~PrintHarness() { grid.SetDataSource(nullptr); }
    CDataGridCell Print(const QRect& page, CDataGridCell start, CDataGridCell limits, bool headers,
                        bool draw = true, QRect* used = nullptr, bool markedOnly = false) {
        QImage image(1200, 900, QImage::Format_RGB32);
        image.fill(Qt::cyan);
        QPainter painter(&image);
        source.drawn.clear();
        const CDataGridCell result =
            grid.PrintPage(painter, page, start, limits, headers, draw, used, markedOnly);
        painter.end();
        last = image;
        return result;
    }
    CDataGrid grid;
    GridTestSource source;
    QImage last;
};

TEST(CDataGridPrint, FillsThePageRectangleWithWholeCells) {
    PrintHarness h;
    QRect used;
    // 300 x 110 fits three columns and five rows (the sixth would end at pixel 179 > 169).
    const CDataGridCell result =
        h.Print(QRect(50, 60, 300, 110), {0, 0}, {0, 0}, true, true, &used);
    EXPECT_EQ(result, (CDataGridCell{3, 5}));
    EXPECT_EQ(used, QRect(50, 60, 300, 100));
    // Cells start at the page rectangle itself; nothing lands outside it.
    EXPECT_EQ(h.last.pixelColor(50, 60), QColor(Qt::white)); // corner button's light edge
    EXPECT_EQ(h.last.pixelColor(49, 59), QColor(Qt::cyan));
    EXPECT_EQ(h.last.pixelColor(200, 165), QColor(Qt::cyan)); // below the last printed row
    EXPECT_EQ(h.source.drawn.front().rect, QRect(50, 60, 100, 20));
    for (const auto& d : h.source.drawn)
        EXPECT_EQ(d.state, 0); // no selection, marks or focus on paper
}

TEST(CDataGridPrint, CountsWithoutDrawingAndContinuesFromTheStartCell) {
    PrintHarness h;
    const CDataGridCell counted = h.Print(QRect(0, 0, 1000, 205), {0, 0}, {0, 0}, true, false);
    EXPECT_EQ(counted, (CDataGridCell{10, 10}));
    EXPECT_TRUE(h.source.drawn.empty());
    // The next page starts at row 0 + 10 - 1 and reaches the last of the 40 data rows.
    const CDataGridCell next = h.Print(QRect(0, 0, 1000, 2000), {0, 9}, {0, 0}, true);
    EXPECT_EQ(next.row, 32); // header + rows 9 .. 39
    EXPECT_EQ(h.source.drawn.back().row, 39);
}

TEST(CDataGridPrint, LimitsCapColumnsAndRows) {
    PrintHarness h;
    EXPECT_EQ(h.Print(QRect(0, 0, 5000, 5000), {0, 0}, {9, 0}, false), (CDataGridCell{9, 40}));
    EXPECT_EQ(h.Print(QRect(0, 0, 5000, 5000), {0, 0}, {0, 4}, false), (CDataGridCell{30, 4}));
}

TEST(CDataGridPrint, HeaderColumnIsLeftOutWithMarks) {
    PrintHarness h;
    h.source.SetMarkKind(1);
    h.Print(QRect(0, 0, 1000, 100), {0, 0}, {0, 0}, true);
    ASSERT_FALSE(h.source.drawn.empty());
    EXPECT_EQ(h.source.drawn.front().column, 0);
    EXPECT_EQ(h.source.drawn.front().row, -1);
}

TEST(CDataGridPrint, MarkedOnlyPrintsTheMarkedRows) {
    PrintHarness h;
    for (int row : {3, 7, 11})
        h.grid.Mark(row);
    CDataGridCell result =
        h.Print(QRect(0, 0, 300, 1000), {0, 1}, {0, 0}, false, true, nullptr, true);
    EXPECT_EQ(result, (CDataGridCell{3, 2}));
    std::vector<int> rows;
    for (const auto& d : h.source.drawn)
        if (d.column == 0)
            rows.push_back(d.row);
    EXPECT_EQ(rows, (std::vector<int>{7, 11}));
    // Three marked rows and a start of three: nothing.
    EXPECT_EQ(h.Print(QRect(0, 0, 300, 1000), {0, 3}, {0, 0}, false, true, nullptr, true),
              (CDataGridCell{0, 0}));
}

TEST(CDataGridPrint, PrintsAPageIntoAPdf) {
    kxtest::TempDir dir;
    const QString file = QString::fromStdString(dir.file("page.pdf").string());
    PrintHarness h;
    CDataGridCell result;
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        QPainter painter(&printer);
        // Lay the cells out at 4 device pixels each so that they are readable on paper.
        painter.scale(4, 4);
        const QRect page(0, 0, printer.width() / 4, printer.height() / 4);
        result = h.grid.PrintPage(painter, page, {0, 0}, {9, 0}, true, true, nullptr, false);
        EXPECT_EQ(result.column, std::min(9, page.width() / 100));
        EXPECT_EQ(result.row, std::min(41, page.height() / 20));
    }
    const std::string pdf = kxtest::ReadFile(dir.file("page.pdf"));
    ASSERT_GT(pdf.size(), 1000u);
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
}

} // namespace
