// The History dialog over a job log of a few hundred records written through KX_JobLog: the
// range and its clamps, the cells, the export and printing.
#include "JobLogFixture.h"

#include "components/grid/CDataGrid.h"
#include "platform/MessageBox.h"
#include "shell/KX_HistoryDlg.h"
#include "shell/KX_HistoryGridSource.h"
#include "shellcore/KX_HistoryModel.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>

using namespace historytest;

namespace {

// Large enough that the model opens on records 289 to 300, and that a 100-record range in the
// print test needs more than one page.
constexpr int kRecords = 300;

// Records the message boxes shown while it lives.
struct MessageRecorder {
    // The text of each box, in the order the boxes were shown.
    std::vector<std::string> texts;
    // The handler that was installed before this one, as returned by SetMessageBoxHandler, so that
    // the destructor can put it back.
    platform::MessageBoxHandler before;
    // Answers every box with IDOK so that no dialog blocks the test. The lambda captures this, so
    // the recorder must live until the destructor restores the earlier handler.
    MessageRecorder() {
        before = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned) {
                texts.push_back(text);
                return platform::IDOK;
            });
    }
    ~MessageRecorder() { platform::SetMessageBoxHandler(before); }
};

// Returns only text that ends in CR LF; any tail without one is dropped and fails the expectation.
// For example, "a\r\nb\r\n" gives {"a", "b"} and leaves at at 6, which equals the size.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "every line ends in CR LF";
    return lines;
}

// Unlike SplitLines, it keeps the piece after the last separator, so "a\tb\t" gives {"a", "b",
// ""}. That trailing empty piece is what lets the export test see the closing TAB.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (size_t end; (end = line.find('\t', at)) != std::string::npos; at = end + 1)
        parts.push_back(line.substr(at, end - at));
    parts.push_back(line.substr(at));
    return parts;
}

// Counts page objects in the raw PDF text. Latin-1 keeps each byte as one character, and "[^s]"
// stops the /Pages tree node from being counted as a page.
int PdfPages(const std::string& path) {
    const QString pdf = QString::fromLatin1(kxtest::ReadFile(path));
    return int(pdf.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))));
}

// Only sets the texts; nothing reaches the model until a kill-focus handler runs.
void SetEdits(KX_HistoryDlg& dlg, int first, int last) {
    dlg.GetFirstEdit()->setText(QString::number(first));
    dlg.GetLastEdit()->setText(QString::number(last));
}

} // namespace

// With n records the range is max(1, n - 11) to n, so 40 records give 29 to 40. An empty log still
// shows 1 to 1.
TEST(HistoryModel, OpensOnTheLastTwelveRecords) {
    struct Case {
        int records, first, last;
    };
    // Each case builds its own log and model, so no case depends on an earlier one.
    for (const Case c : {Case{0, 1, 1}, Case{5, 1, 5}, Case{12, 1, 12}, Case{13, 2, 13},
                         Case{40, 29, 40}, Case{kRecords, 289, kRecords}}) {
        LogWithRecords log(c.records);
        KX_HistoryModel model(log.log.GetHandle());
        EXPECT_EQ(model.GetRecordCount(), c.records);
        EXPECT_EQ(model.GetFirst(), c.first) << c.records;
        EXPECT_EQ(model.GetLast(), c.last) << c.records;
    }
    // A default handle stands for no open log: it has no records, yet one row is still shown.
    KX_HistoryModel closed{KX_JobLogHandle{}};
    EXPECT_EQ(closed.GetRecordCount(), 0);
    EXPECT_EQ(closed.GetShownRows(), 1);
}

// A first edit clamps first into [1, last]. A last edit clamps last into [first, record count], so
// 29 and 99 become 29 to 40.
TEST(HistoryModel, RangeEditsClampAndKeepTheRangeOrdered) {
    LogWithRecords log(40);
    struct Case {
        const char* what;
        bool firstEdit;
        int first, last;
        int expectFirst, expectLast;
    };
    const Case cases[] = {
        {"first 0 becomes 1", true, 0, 40, 1, 40},
        {"first above last becomes last", true, 35, 20, 20, 20},
        {"first inside stays", true, 7, 30, 7, 30},
        {"last above the count becomes the count", false, 29, 99, 29, 40},
        {"last below first becomes first", false, 29, 10, 29, 29},
        {"last inside stays", false, 3, 8, 3, 8},
    };
    for (const Case& c : cases) {
        // A fresh model for each case, so one clamp never changes the start of the next case.
        KX_HistoryModel model(log.log.GetHandle());
        if (c.firstEdit)
            model.SetFirst(c.first, c.last);
        else
            model.SetLast(c.first, c.last);
        EXPECT_EQ(model.GetFirst(), c.expectFirst) << c.what;
        EXPECT_EQ(model.GetLast(), c.expectLast) << c.what;
    }
}

TEST(HistoryModel, CellsShowTheRecordsOfTheRange) {
    UseEnglishTexts();
    LogWithRecords log(40);
    KX_HistoryModel model(log.log.GetHandle());
    // Row -1 is the column header, column -1 the row header, and column 8 lies past the eight data
    // columns.
    EXPECT_EQ(model.GetCellText(-1, -1), "No.");
    EXPECT_EQ(model.GetCellText(7, -1), "dpi");
    EXPECT_EQ(model.GetCellText(8, -1), "");
    for (int row = 0; row < model.GetShownRows(); ++row) {
        const int number = model.GetFirst() + row;
        kx_joblog::Record record;
        // Records are read zero-based, so shown number 29 is record index 28.
        ASSERT_TRUE(KX_JobLog::ReadRecord(log.log.GetHandle(), uint32_t(number - 1), record));
        // The row header is the record number followed by one space.
        EXPECT_EQ(model.GetCellText(-1, row), std::to_string(number) + " ");
        for (int column = 0; column < 8; ++column)
            EXPECT_EQ(model.GetCellText(column, row), record[size_t(column)].value_or(""))
                << number << ":" << column;
    }
    // Job 35 (record 36) has no number: an empty cell.
    EXPECT_EQ(model.GetCellText(4, 36 - 29), "");
    // A row beyond the log's end is empty, its row header too.
    model.SetFirst(40, 40);
    // Only row 0 holds record 40 now, so row 1 lies beyond the end of the log.
    EXPECT_EQ(model.GetCellText(-1, 1), "");
    EXPECT_EQ(model.GetCellText(0, 1), "");
    EXPECT_EQ(model.GetCellText(8, 0), "");
}

TEST(HistoryModel, ExportHasOneLinePerRecordWithEveryColumnInPlace) {
    UseEnglishTexts();
    LogWithRecords log(kRecords);
    KX_HistoryModel model(log.log.GetHandle());
    // Widens the range from the last twelve records to the whole log.
    model.SetFirst(1, kRecords);
    const std::string path = log.dir.str() + "Export.txt";
    std::string error;
    ASSERT_TRUE(model.Export(path, error)) << error;
    const std::vector<std::string> lines = SplitLines(kxtest::ReadFile(path));
    // One header line, then one line for each record.
    ASSERT_EQ(lines.size(), size_t(kRecords + 1));
    // The header begins with a space, matching the trailing space of each row number.
    EXPECT_EQ(lines[0], " No.\tDate\tTime\tDuration\tJob name\tJob number\tFile\tProcess\tdpi");
    for (int i = 0; i < kRecords; ++i) {
        // Ten pieces: the row number, eight data cells and the empty piece after the final TAB.
        const std::vector<std::string> parts = SplitTabs(lines[size_t(i + 1)]);
        ASSERT_EQ(parts.size(), 10u) << "line " << i + 1 << ": " << lines[size_t(i + 1)];
        kx_joblog::Record record;
        ASSERT_TRUE(KX_JobLog::ReadRecord(log.log.GetHandle(), uint32_t(i), record));
        EXPECT_EQ(parts[0], std::to_string(i + 1) + " ");
        EXPECT_EQ(parts[1], record[0]);
        EXPECT_EQ(parts[2], record[1]);
        EXPECT_EQ(parts[3], record[2]);
        // Empty or over-long fields are written empty, and the columns stay in place.
        EXPECT_EQ(parts[4], JobName(i).size() < 500 ? JobName(i) : "") << i;
        EXPECT_EQ(parts[5], JobNumber(i)) << i;
        EXPECT_EQ(parts[6], "job" + std::to_string(i) + ".tsf");
        EXPECT_EQ(parts[7], record[6]);
        // The fixture's records all hold 500 dpi.
        EXPECT_EQ(parts[8], "500");
        EXPECT_EQ(parts[9], "") << "a data line ends with TAB before CR LF";
    }
}

TEST(HistoryModel, ExportFailuresAreReportedAndLeaveNothing) {
    LogWithRecords log(3);
    KX_HistoryModel model(log.log.GetHandle());
    std::string error;
    // The directory does not exist, so opening the file fails and no file may be left behind.
    const std::string path = log.dir.str() + "missing/Export.txt";
    EXPECT_FALSE(model.Export(path, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(path));
    // Without an open log the export fails as well.
    KX_HistoryModel closed{KX_JobLogHandle{}};
    EXPECT_FALSE(closed.Export(log.dir.str() + "closed.txt", error));
    EXPECT_FALSE(std::filesystem::exists(log.dir.str() + "closed.txt"));
}

TEST(HistoryDialog, RangeEditsClampAndResizeTheGrid) {
    LogWithRecords log(kRecords);
    KX_HistoryDlg dlg(log.log.GetHandle());
    EXPECT_EQ(dlg.GetFirstEdit()->text(), "289");
    EXPECT_EQ(dlg.GetLastEdit()->text(), "300");
    // 13 rows: twelve records plus the header row.
    EXPECT_EQ(dlg.GetGrid()->GetCount(DataGrid::kRows), 13);
    struct Case {
        bool firstEdit;
        int first, last;
        const char* shownFirst;
        const char* shownLast;
        int rows;
    };
    // The rows are last - first + 2. For example, 150 to 160 gives 11 records plus the header,
    // which is 12.
    const Case cases[] = {
        {true, 1, 300, "1", "300", 301},     {false, 1, 400, "1", "300", 301},
        {true, 250, 200, "200", "200", 2},   {false, 150, 100, "150", "150", 2},
        {false, 150, 160, "150", "160", 12}, {true, 1, 160, "1", "160", 161},
    };
    for (const Case& c : cases) {
        SetEdits(dlg, c.first, c.last);
        // The handler returns true when it accepts the value.
        EXPECT_TRUE(c.firstEdit ? dlg.OnFirstKillFocus() : dlg.OnLastKillFocus());
        EXPECT_EQ(dlg.GetFirstEdit()->text(), c.shownFirst) << c.first << "-" << c.last;
        EXPECT_EQ(dlg.GetLastEdit()->text(), c.shownLast) << c.first << "-" << c.last;
        EXPECT_EQ(dlg.GetGrid()->GetCount(DataGrid::kRows), c.rows) << c.first << "-" << c.last;
    }
    // Out-of-range, non-numeric and empty texts are each refused with one message. First stays 1
    // from the last table case.
    for (const char* bad : {"0", "100000000", "abc", ""}) {
        MessageRecorder messages;
        dlg.GetFirstEdit()->setText(bad);
        EXPECT_FALSE(dlg.OnFirstKillFocus()) << bad;
        ASSERT_EQ(messages.texts.size(), 1u) << bad;
        EXPECT_NE(messages.texts[0].find("between 1 and 99999999"), std::string::npos);
        EXPECT_EQ(dlg.GetModel().GetFirst(), 1) << "a refused value changes nothing";
    }
}

TEST(HistoryDialog, WithoutAnOpenLogShowsOneEmptyLine) {
    KX_HistoryDlg dlg{KX_JobLogHandle{}};
    EXPECT_EQ(dlg.GetFirstEdit()->text(), "1");
    EXPECT_EQ(dlg.GetLastEdit()->text(), "1");
    // Two rows: the header row and the one empty line.
    EXPECT_EQ(dlg.GetGrid()->GetCount(DataGrid::kRows), 2);
    for (int column = -1; column < 8; ++column)
        EXPECT_EQ(dlg.GetModel().GetCellText(column, 0), "") << column;
    // Keeps any box raised by the failed export from blocking the test.
    MessageRecorder messages;
    kxtest::TempDir dir;
    // ExportTo returns false and writes no file when no log is open.
    EXPECT_FALSE(dlg.ExportTo(dir.str() + "Export.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.str() + "Export.txt"));
}

TEST(HistoryDialog, PrintsEveryShownRecordPageByPage) {
    UseEnglishTexts();
    LogWithRecords log(kRecords);
    KX_HistoryDlg dlg(log.log.GetHandle());
    // 100 records, 101 through 200.
    SetEdits(dlg, 101, 200);
    ASSERT_TRUE(dlg.OnFirstKillFocus());
    const std::string pdf = log.dir.str() + "history.pdf";
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setPageSize(QPageSize(QPageSize::A4));
    // With a full page, the printable area is the whole sheet, so the test adds its own 1 cm
    // margins.
    printer.setFullPage(true);

    // The page less 1 cm on every side holds the header line and as many records as fit.
    const int screenY = dlg.logicalDpiY();
    // Printer pixels in 10 mm, converted to screen pixels, since the grid's line sizes are
    // measured at screen resolution.
    const int margin =
        (printer.height() * 10 / printer.heightMM()) * screenY / printer.logicalDpiY();
    const int pageHeight = printer.height() * screenY / printer.logicalDpiY() - 2 * margin;
    // Lines that fit on the page, less one for the header line repeated on each page.
    const int perPage = pageHeight / dlg.GetGrid()->GetLineSize(0, DataGrid::kRows) - 1;
    ASSERT_GT(perPage, 1);
    // Ceiling division: if 40 records fit on a page, (100 + 39) / 40 gives 3 pages.
    const int expected = (100 + perPage - 1) / perPage;
    ASSERT_GT(expected, 1) << "the test wants more than one page";

    // PrintTo returns the number of pages it printed.
    EXPECT_EQ(dlg.PrintTo(printer), expected);
    EXPECT_EQ(PdfPages(pdf), expected);
    std::vector<std::string> texts;
    for (int page = 1; page <= expected; ++page)
        texts.push_back("printing: Seite " + std::to_string(page));
    EXPECT_EQ(dlg.GetPrintProgressTexts(), texts);
}

TEST(HistoryDialog, APageTooSmallForOneRecordEndsThePrint) {
    LogWithRecords log(20);
    KX_HistoryDlg dlg(log.log.GetHandle());
    const std::string pdf = log.dir.str() + "small.pdf";
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setFullPage(true);
    // 26 mm less the 2 cm of margins leaves 6 mm, too little for the header and one record. The
    // print stops with one message and a single page.
    printer.setPageSize(QPageSize(QSizeF(200, 26), QPageSize::Millimeter));
    MessageRecorder messages;
    EXPECT_EQ(dlg.PrintTo(printer), 1);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find("too small"), std::string::npos);
    EXPECT_EQ(PdfPages(pdf), 1);
}

TEST(HistoryDialog, Screenshot) {
    UseEnglishTexts();
    LogWithRecords log(40);
    KX_HistoryDlg dlg(log.log.GetHandle());
    dlg.show();
    QApplication::processEvents();
    const QImage image = dlg.grab().toImage();
    ASSERT_FALSE(image.isNull());
    // The output directory is made first because QImage::save does not create directories.
    const std::string out = std::string(KORVEX_BIN_DIR) + "/../screenshots/history.png";
    std::filesystem::create_directories(std::filesystem::path(out).parent_path());
    EXPECT_TRUE(image.save(QString::fromStdString(out)));
    // The grid fills the width above the buttons.
    EXPECT_GE(dlg.GetGrid()->width(), dlg.width() - 1);
    EXPECT_EQ(dlg.GetGrid()->y(), 0);

    // On paper the grid lines are black, on screen light grey.
    CDataGrid* grid = dlg.GetGrid();
    // The cast reaches SetPrinting, which the generic data-source interface does not offer.
    auto* source = dynamic_cast<KX_HistoryGridSource*>(grid->GetDataSource());
    ASSERT_NE(source, nullptr);
    const int header = grid->GetLineSize(-1, DataGrid::kRows);
    const int row = grid->GetLineSize(0, DataGrid::kRows);
    // The header height plus one row, less one, is the first record's bottom grid line.
    const int lineY = header + row - 1; // the bottom line of the first record
    // Five pixels into the first data column, past the row header.
    const int x = grid->GetLineSize(-1, DataGrid::kColumns) + 5;
    for (bool printing : {false, true}) {
        QImage page(900, 200, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        source->SetPrinting(printing);
        grid->PrintPage(painter, page.rect(), {0, 0}, {9, 0}, true, true, nullptr, false);
        painter.end();
        // Resets the source so that the dialog keeps drawing in screen colours after the loop.
        source->SetPrinting(false);
        EXPECT_EQ(page.pixelColor(x, lineY), printing ? QColor(Qt::black) : QColor(192, 192, 192))
            << printing;
        if (printing) {
            EXPECT_TRUE(page.save(QString::fromStdString(std::string(KORVEX_BIN_DIR) +
                                                         "/../screenshots/history-print.png")));
        }
    }
}
