#pragma once

#include "foundationui/QLLangIniDialog.h"
#include "shellcore/KX_HistoryModel.h"
#include "shellcore/KX_JobLog.h"

#include <memory>
#include <string>

class CDataGrid;
class KX_HistoryGridSource;
class QLineEdit;
class QPrinter;
class QPushButton;

// The History dialog: the job log in a read-only grid over a range of record numbers that the
// operator chooses, printed or exported to a text file. It borrows the main frame's open job
// log for one modal run and never opens the log volume itself (the store locks an open volume).
class KX_HistoryDlg : public QLLangIniDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 193;
    static constexpr int kPlaceholderId = 1115;
    static constexpr int kFirstEditId = 1116;
    static constexpr int kLastEditId = 1117;
    static constexpr int kPrintId = 1097;
    static constexpr int kExportId = 1137;
    static constexpr int kOkId = 1;
    static constexpr int kStaticId = -1;

    // The frame's History command: runs the dialog modally over the open job log (a closed
    // handle shows one empty line).
    static void Run(QWidget* parent, const KX_JobLogHandle& log);

    KX_HistoryDlg(const KX_JobLogHandle& log, QWidget* parent = nullptr);
    ~KX_HistoryDlg() override;

    bool OnInitDialog() override;

    const KX_HistoryModel& GetModel() const { return m_model; }
    CDataGrid* GetGrid() const { return m_grid; }
    QLineEdit* GetFirstEdit() const { return m_firstEdit; }
    QLineEdit* GetLastEdit() const { return m_lastEdit; }

    // The range edits lost the focus: validate, clamp, show the corrections and resize the
    // grid. False when the edit's text is no number from 1 to 99999999 (the operator was told
    // and the edit keeps the focus).
    bool OnFirstKillFocus();
    bool OnLastKillFocus();

    // Prints the shown rows onto the printer, page by page, with a progress dialog. The pages
    // printed; 0 when nothing was printed. A page too small for one record ends the print with
    // a message.
    int PrintTo(QPrinter& printer);
    // Writes the shown rows to `path`; a failure is shown to the operator. Whether it was written.
    bool ExportTo(const std::string& path);

    // The progress texts of the last print, in order (for the operator they flash by).
    const std::vector<std::string>& GetPrintProgressTexts() const { return m_progressTexts; }

    static std::string PageText(int page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnPrint();
    void OnExport();
    // Reads an edit: false when it holds no valid record number.
    bool ReadEdit(QLineEdit* edit, int32_t& value);
    void ShowRange();
    void ApplyShownRows();
    // A dialog-unit rectangle in pixels.
    QRect Dlu(int x, int y, int w, int h) const;

    KX_HistoryModel m_model;
    CDataGrid* m_grid = nullptr;
    std::unique_ptr<KX_HistoryGridSource> m_source;
    QWidget* m_placeholder = nullptr;
    QLineEdit* m_firstEdit = nullptr;
    QLineEdit* m_lastEdit = nullptr;
    int32_t m_shownRows = 1;
    bool m_initialised = false;
    bool m_validating = false;
    std::vector<std::string> m_progressTexts;
};
