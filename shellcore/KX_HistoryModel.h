#pragma once

#include "shellcore/KX_JobLog.h"

#include <array>
#include <cstdint>
#include <string>

// What the History dialog shows of the job log, without a window: the range of 1-based record
// numbers, the texts of its cells and the export file. The model borrows the open job log; it
// reads the record count once, when it is made, so records written later are not shown.
class KX_HistoryModel {
public:
    static constexpr int32_t kMinRecord = 1;
    static constexpr int32_t kMaxRecord = 99999999;
    // By default the last twelve records show.
    static constexpr int32_t kDefaultRows = 12;
    // Columns: the fixed record-number column -1, then the fields 0 to 7.
    static constexpr int kFirstColumn = -1;
    static constexpr int kLastColumn = kx_joblog::kFieldCount - 1;
    // Field values this long or longer are exported as empty fields.
    static constexpr size_t kMaxExportField = 500;

    // The column titles' STRINGS keys, from column -1 to 7.
    static const std::array<const char*, 9> kTitleKeys;

    explicit KX_HistoryModel(const KX_JobLogHandle& log);

    const KX_JobLogHandle& GetLog() const { return m_log; }
    int32_t GetRecordCount() const { return m_recordCount; }
    int32_t GetFirst() const { return m_first; }
    int32_t GetLast() const { return m_last; }
    int32_t GetShownRows() const { return m_last - m_first + 1; }

    // Whether a typed value may stand in a range edit at all.
    static bool IsValidNumber(int32_t value) { return value >= kMinRecord && value <= kMaxRecord; }
    // The first record edit lost the focus with these values: a first record above the last
    // becomes the last, one below 1 becomes 1. The last record stays as typed.
    void SetFirst(int32_t first, int32_t last);
    // The last record edit lost the focus: a last record above the record count becomes the
    // count, then one below the first becomes the first.
    void SetLast(int32_t first, int32_t last);

    // The title of a column (STRINGS text, key as fallback); empty outside -1 to 7.
    static std::string GetTitle(int column);
    // The text of a data cell: row r shows record first + r. Column -1 is the record number
    // with a trailing space ("12 "), only for a record that can be read; columns 0 to 7 the
    // fields, empty when missing.
    std::string GetCellText(int column, int row) const;

    // Writes the shown range to `path` (replacing it): a header line " " + the titles separated
    // by TAB, then per readable record its number "%d " + TAB and the eight fields each
    // followed by TAB (an empty one where the record lacks the field), lines ending in CR LF.
    // False, with the reason in `error`, when the file cannot be written; a file that could not
    // be written completely is removed.
    bool Export(const std::string& path, std::string& error) const;
    // The export's bytes.
    std::string ExportText() const;

private:
    KX_JobLogHandle m_log;
    int32_t m_recordCount = 0;
    int32_t m_first = 1;
    int32_t m_last = 1;
};
