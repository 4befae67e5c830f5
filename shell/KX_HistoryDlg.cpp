/*
 * Lays out the History dialog by hand, placing every control in dialog units derived from the
 * font. A data grid then replaces the placeholder, and it is fed by a grid source over the history
 * model. The two range edits are checked through an event filter when they lose the focus. The
 * model takes both numbers, the edits show its corrected range, and the grid's row count follows
 * the model's shown rows plus a header line. Printing draws the grid page by page onto a painter
 * scaled from screen pixels to printer resolution, while export is left to the model.
 */
#include "shell/KX_HistoryDlg.h"

#include "components/grid/CDataGrid.h"
#include "foundationui/CProgressDlg.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platformui/NumberField.h"
#include "platformui/SaveFileDialog.h"
#include "sheets/KX_DataExchange.h"
#include "shell/KX_HistoryGridSource.h"

#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>

using namespace DataGrid;

namespace {

constexpr int kGridColumns = 9; // the record number and the eight fields
constexpr int kMarginMm = 10;
constexpr const char* kPrinting = "printing";

std::string Caption() {
    return kx_ddx::Caption();
}

} // namespace

void KX_HistoryDlg::Run(QWidget* parent, const KX_JobLogHandle& log) {
    // The dialog lives on the stack for one modal run; its grid and source go when Run returns.
    KX_HistoryDlg dialog(log, parent);
    dialog.exec();
}

KX_HistoryDlg::KX_HistoryDlg(const KX_JobLogHandle& log, QWidget* parent)
    : QLLangIniDialog(kTemplateId, parent), m_model(log) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(QStringLiteral("History"));
    setFixedSize(Dlu(0, 0, 440, 186).size());

    m_placeholder = new QWidget(this);
    m_placeholder->setObjectName(QString::number(kPlaceholderId));
    m_placeholder->setGeometry(Dlu(0, 0, 440, 160));

    auto* print = new QPushButton(QStringLiteral(":B_PrintLog"), this);
    print->setObjectName(QString::number(kPrintId));
    print->setGeometry(Dlu(9, 166, 50, 14));
    auto* exportButton = new QPushButton(QStringLiteral(":B_ExportLog"), this);
    exportButton->setObjectName(QString::number(kExportId));
    exportButton->setGeometry(Dlu(70, 166, 50, 14));
    auto* ok = new QPushButton(QStringLiteral(":Global:B_OK"), this);
    ok->setObjectName(QString::number(kOkId));
    ok->setGeometry(Dlu(380, 166, 50, 14));
    ok->setDefault(true);

    auto* from = new QLabel(QStringLiteral(":S_From"), this);
    from->setObjectName(QString::number(kStaticId));
    from->setGeometry(Dlu(160, 168, 71, 8));
    from->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_firstEdit = new QLineEdit(this);
    m_firstEdit->setObjectName(QString::number(kFirstEditId));
    m_firstEdit->setGeometry(Dlu(240, 166, 40, 14));
    auto* to = new QLabel(QStringLiteral(":S_To"), this);
    to->setObjectName(QString::number(kStaticId));
    to->setGeometry(Dlu(288, 168, 20, 8));
    m_lastEdit = new QLineEdit(this);
    m_lastEdit->setObjectName(QString::number(kLastEditId));
    m_lastEdit->setGeometry(Dlu(316, 166, 40, 14));
    m_firstEdit->installEventFilter(this);
    m_lastEdit->installEventFilter(this);
    for (QLineEdit* record : {m_firstEdit, m_lastEdit})
        platformui::MakeNumberField(*record);

    connect(print, &QPushButton::clicked, this, &KX_HistoryDlg::OnPrint);
    connect(exportButton, &QPushButton::clicked, this, &KX_HistoryDlg::OnExport);
    connect(ok, &QPushButton::clicked, this, &KX_HistoryDlg::accept);

    // The grid takes the placeholder's place.
    m_grid = new CDataGrid(nullptr, 1, 1, 0, 0);
    m_source = std::make_unique<KX_HistoryGridSource>(m_grid, m_model);
    m_grid->Create(this, m_placeholder->geometry(), false, true, 0);
    m_placeholder->hide();
    m_grid->SetDataSource(m_source.get());
    m_shownRows = m_model.GetShownRows();
    // One row more than the shown records, for the header line: 25 shown records give 26 grid
    // rows.
    m_grid->SetCount(kRows, m_shownRows + 1, 1);
    m_grid->SetCount(DataGrid::kColumns, kGridColumns, 1);
    m_grid->SetUniformSize(false, true);
    m_grid->SetSelectCurrent(false);
    m_grid->SetShowFocus(false);
    m_source->SetHeaderButtons(true);

    // Fonts wider than the ones the layout was drawn for widen the dialog, so that every column
    // shows whole; the OK button keeps to the right edge.
    int columns = 0;
    for (int column = KX_HistoryModel::kFirstColumn; column <= KX_HistoryModel::kLastColumn;
         ++column)
        columns += m_source->GetColumnWidth(column);
    // The needed width is all column widths, plus the scroll bar, plus both frame borders, plus 2
    // pixels. For columns of 600, a 17-pixel scroll bar and a 1-pixel frame, that is 621. A
    // 660-pixel grid then needs no widening.
    const int needed =
        columns + m_grid->verticalScrollBar()->sizeHint().width() + 2 * m_grid->frameWidth() + 2;
    const int extra = needed - m_grid->width();
    if (extra > 0) {
        // The dialog and the grid grow by the same amount and only OK moves, so the left-hand
        // buttons and the range edits keep their places.
        setFixedSize(width() + extra, height());
        m_grid->resize(m_grid->width() + extra, m_grid->height());
        ok->move(ok->x() + extra, ok->y());
    }
    ShowRange();
}

KX_HistoryDlg::~KX_HistoryDlg() {
    // Focus changes while the children go must not reach the range checks.
    m_firstEdit->removeEventFilter(this);
    m_lastEdit->removeEventFilter(this);
    // The grid paints through the source: it goes first.
    delete m_grid;
    m_grid = nullptr;
    m_source.reset();
}

QRect KX_HistoryDlg::Dlu(int x, int y, int w, int h) const {
    const QFontMetrics fm(font());
    const int bx = fm.averageCharWidth();
    const int by = fm.height();
    // A dialog unit is a quarter of the average character width across and an eighth of the line
    // height down. With widths of 6 and heights of 16 pixels, 440 by 186 units become 660 by 372
    // pixels.
    return QRect(x * bx / 4, y * by / 8, w * bx / 4, h * by / 8);
}

bool KX_HistoryDlg::OnInitDialog() {
    QLLangIniDialog::OnInitDialog();
    // The dialog is centred over its parent only on the first initialisation; later ones keep its
    // position.
    if (!m_initialised && parentWidget()) {
        const QRect parent = parentWidget()->geometry();
        move(parent.center() - rect().center());
    }
    m_initialised = true;
    ShowRange();
    return true;
}

void KX_HistoryDlg::ShowRange() {
    m_firstEdit->setText(QString::number(m_model.GetFirst()));
    m_lastEdit->setText(QString::number(m_model.GetLast()));
}

bool KX_HistoryDlg::ReadEdit(QLineEdit* edit, int32_t& value) {
    // The text must both parse as an integer and be a valid record number.
    if (kx_ddx::ParseInteger(platform::FromQString(edit->text()), value) &&
        KX_HistoryModel::IsValidNumber(value))
        return true;
    // The flag stays set while the box is open and the focus is put back, so the focus moves this
    // causes do not run the range checks again.
    m_validating = true;
    platform::MessageBox(
        kx_ddx::IntegerRangeMessage(KX_HistoryModel::kMinRecord, KX_HistoryModel::kMaxRecord),
        Caption(), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    edit->setFocus();
    // The whole text is selected so the operator can type over it.
    edit->selectAll();
    m_validating = false;
    return false;
}

bool KX_HistoryDlg::OnFirstKillFocus() {
    int32_t first = 0, last = 0;
    // Both edits are read whichever one lost the focus. The first invalid one is reported and the
    // other is not read, so only one message appears.
    if (!ReadEdit(m_firstEdit, first) || !ReadEdit(m_lastEdit, last))
        return false;
    // The model gets both numbers and may correct them; ShowRange then shows the range it kept.
    m_model.SetFirst(first, last);
    ShowRange();
    ApplyShownRows();
    return true;
}

bool KX_HistoryDlg::OnLastKillFocus() {
    int32_t first = 0, last = 0;
    if (!ReadEdit(m_firstEdit, first) || !ReadEdit(m_lastEdit, last))
        return false;
    m_model.SetLast(first, last);
    ShowRange();
    ApplyShownRows();
    return true;
}

void KX_HistoryDlg::ApplyShownRows() {
    // With an unchanged row count, a repaint suffices; otherwise the count, plus the header line,
    // is set first.
    if (m_model.GetShownRows() == m_shownRows) {
        m_grid->Refresh(true);
        return;
    }
    m_shownRows = m_model.GetShownRows();
    m_grid->SetCount(kRows, m_shownRows + 1, 1);
    m_grid->Refresh(true);
}

bool KX_HistoryDlg::eventFilter(QObject* watched, QEvent* event) {
    // The results of the focus checks are not used here, and the event always goes on to the base
    // filter.
    if (event->type() == QEvent::FocusOut && !m_validating) {
        if (watched == m_firstEdit)
            OnFirstKillFocus();
        else if (watched == m_lastEdit)
            OnLastKillFocus();
    }
    return QLLangIniDialog::eventFilter(watched, event);
}

std::string KX_HistoryDlg::PageText(int page) {
    return std::string(kPrinting) + ": Seite " + std::to_string(page);
}

int KX_HistoryDlg::PrintTo(QPrinter& printer) {
    m_progressTexts.clear();
    // With no shown rows nothing is printed and the printer is never started, but the old progress
    // texts are still cleared.
    if (m_shownRows <= 0)
        return 0;
    printer.setDocName(QStringLiteral("TestName"));
    CProgressDlg progress(this, std::string(kPrinting) + "...");

    // One logical unit is one screen pixel; the page keeps a margin of 1 cm on every side.
    const int screenX = logicalDpiX(), screenY = logicalDpiY();
    const int printerX = printer.logicalDpiX(), printerY = printer.logicalDpiY();
    const int width = printer.width(), height = printer.height();
    const int widthMm = std::max(printer.widthMM(), 1), heightMm = std::max(printer.heightMM(), 1);
    // Printer pixels per millimetre times 10 give the margin in printer pixels, which is then
    // converted to screen pixels. For a 4960-pixel, 210-millimetre page at 600 dpi, on a 96 dpi
    // screen, that is 236 and then 37, and the right edge falls at 793 - 37 = 756.
    const int marginX = (width * kMarginMm / widthMm) * screenX / printerX;
    const int marginY = (height * kMarginMm / heightMm) * screenY / printerY;
    const int right = width * screenX / printerX - marginX;
    const int bottom = height * screenY / printerY - marginY;
    const QRect page(marginX, marginY, right - marginX, bottom - marginY);

    QPainter painter;
    if (!painter.begin(&printer)) {
        platform::MessageBox("The printer could not be started.", Caption(),
                             platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return 0;
    }
    // The grid draws in screen pixels; this scale maps them onto the printer, for example by 600 /
    // 96 = 6.25.
    painter.scale(double(printerX) / screenX, double(printerY) / screenY);
    // While printing is set, the source draws black grid lines; it is switched off again after the
    // last page.
    m_source->SetPrinting(true);

    int first = 0;
    int pages = 0;
    bool tooSmall = false;
    while (!progress.IsCancelled()) {
        ++pages;
        const std::string text = PageText(pages);
        m_progressTexts.push_back(text);
        if (pages > 1)
            printer.newPage();
        const CDataGridCell reached = m_grid->PrintPage(
            painter, page, {0, first}, {kGridColumns, 0}, true, true, nullptr, false);
        // The header line repeats on every page: a page that holds nothing more never advances.
        if (reached.row <= 1) {
            tooSmall = true;
            break;
        }
        // The start row advances by one less than the reached row: a reached row of 41 moves it on
        // by 40. With 100 shown rows at 40 per page, the start runs 40, 80, 120, and the third
        // page ends the loop.
        first += reached.row - 1;
        // Progress is the fraction of shown rows already printed.
        progress.SetProgress(double(first) / m_shownRows, text.c_str());
        if (first > m_shownRows - 1)
            break;
    }
    const bool cancelled = progress.IsCancelled();
    if (cancelled)
        printer.abort();
    painter.end();
    m_source->SetPrinting(false);
    // The grid is repainted once printing is off, so the screen shows its usual lines again.
    m_grid->Refresh(true);
    if (tooSmall)
        platform::MessageBox("The page is too small for one line of the job log: printing ended.",
                             Caption(), platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return cancelled ? 0 : pages;
}

bool KX_HistoryDlg::ExportTo(const std::string& path) {
    std::string error;
    if (m_model.Export(path, error))
        return true;
    platform::MessageBox("The job log could not be exported to " + path + ": " + error, Caption(),
                         platform::MB_OK | platform::MB_ICONEXCLAMATION);
    return false;
}

void KX_HistoryDlg::OnPrint() {
    if (m_shownRows <= 0)
        return;
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintDialog dialog(&printer, nullptr);
    dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintTo(printer);
}

void KX_HistoryDlg::OnExport() {
    // Without an open job log there is nothing to export, and no file dialog opens.
    if (!m_model.GetLog().IsOpen())
        return;
    QFileDialog dialog(this);
    platformui::MakeSaveDialog(dialog);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.selectFile(QStringLiteral("Export.txt"));
    // A cancelled dialog, or one without a selected file, exports nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    ExportTo(platform::FromQString(dialog.selectedFiles().front()));
}
