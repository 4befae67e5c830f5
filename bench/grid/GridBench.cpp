// Repainting and scrolling a 10,000-row grid, beside a QTableView over the same data.
#include "components/grid/CDataGrid.h"
#include "components/grid/CDataGridSource.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 10000;
constexpr int kColumns = 9;
const QSize kWindow(900, 600);

// Every cell's text is built once, both as std::string for the grid and as QString for the model,
// so neither benchmark converts text while it is being timed.
struct Data {
    Data() {
        cells.reserve(kRows * kColumns);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
                cells.push_back("Job " + std::to_string(r) + " / " + std::to_string(c));
        for (const std::string& s : cells)
            qcells.push_back(QString::fromStdString(s));
    }
    std::vector<std::string> cells;
    std::vector<QString> qcells;
};

const Data& TheData() {
    static const Data data;
    return data;
}

class BenchSource : public CDataGridSource {
public:
    using CDataGridSource::CDataGridSource;
    // A negative row asks for the header row and a negative column for the row-number column; the
    // corner (-1, -1) is empty, and row 0 at column -1 gives "1".
    std::string GetCellText(int column, int row) override {
        if (row < 0)
            return column < 0 ? std::string() : "Column " + std::to_string(column);
        if (column < 0)
            return std::to_string(row + 1);
        // Cells are stored row-major: row 2, column 3 is entry 2 * 9 + 3 = 21.
        return TheData().cells[static_cast<size_t>(row) * kColumns + column];
    }
};

class BenchModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& = {}) const override { return kRows; }
    int columnCount(const QModelIndex& = {}) const override { return kColumns; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        return TheData().qcells[static_cast<size_t>(index.row()) * kColumns + index.column()];
    }
};

struct GridWindow {
    GridWindow() {
        window.resize(kWindow);
        grid = new CDataGrid(nullptr, kRows + 1, kColumns + 1, 1, 1);
        source = std::make_unique<BenchSource>(grid);
        grid->SetDataSource(source.get());
        grid->SetWaitCursor(false);
        grid->Create(&window, QRect(QPoint(0, 0), kWindow), true, true, 0);
        window.show();
        // Handles the show and the first paint before any timing starts.
        QApplication::processEvents();
    }
    // The grid is deleted in the destructor's body, before the members are destroyed, so the
    // source it points at outlives it.
    ~GridWindow() { delete grid; }
    QWidget window;
    CDataGrid* grid;
    std::unique_ptr<BenchSource> source;
};

struct TableWindow {
    TableWindow() {
        view.resize(kWindow);
        view.setModel(&model);
        // Fixed 20-pixel rows and 100-pixel columns give the table view a fixed layout.
        view.verticalHeader()->setDefaultSectionSize(20);
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.horizontalHeader()->setDefaultSectionSize(100);
        view.show();
        QApplication::processEvents();
    }
    BenchModel model;
    QTableView view;
};

void BM_GridRepaintWindow(benchmark::State& state) {
    GridWindow w;
    for (auto _ : state)
        w.grid->viewport()->repaint();
}
BENCHMARK(BM_GridRepaintWindow)->Unit(benchmark::kMicrosecond);

void BM_TableViewRepaintWindow(benchmark::State& state) {
    TableWindow w;
    for (auto _ : state)
        w.view.viewport()->repaint();
}
BENCHMARK(BM_TableViewRepaintWindow)->Unit(benchmark::kMicrosecond);

// One line down, then the pending paint of what came into view.
void BM_GridScrollOneLine(benchmark::State& state) {
    GridWindow w;
    for (auto _ : state) {
        // Within 100 rows of the end, the grid goes back to the top with timing paused, so no
        // timed step lands where scrolling down has nothing left to show.
        if (w.grid->GetFirstVisibleRow() >= kRows - 100) {
            state.PauseTiming();
            w.grid->ScrollTo(0, 0, true);
            QApplication::processEvents();
            state.ResumeTiming();
        }
        w.grid->OnScroll(1, DataGrid::SB_LINEDOWN, 0, true);
        // Runs the paint that the scroll left pending, so it is timed as part of the step.
        QApplication::processEvents();
    }
}
BENCHMARK(BM_GridScrollOneLine)->Unit(benchmark::kMicrosecond);

void BM_TableViewScrollOneLine(benchmark::State& state) {
    TableWindow w;
    QScrollBar* bar = w.view.verticalScrollBar();
    for (auto _ : state) {
        // Goes back to the top the same way as the grid benchmark, also with timing paused.
        if (bar->value() >= kRows - 100) {
            state.PauseTiming();
            bar->setValue(0);
            QApplication::processEvents();
            state.ResumeTiming();
        }
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_TableViewScrollOneLine)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform unless the caller chose one, so the benchmarks run without a
    // display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // Builds the shared cell data before any benchmark starts.
    TheData();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
