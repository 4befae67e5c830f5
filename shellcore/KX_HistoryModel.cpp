/*
 * Models the History dialog's table over a borrowed job log. The constructor takes the record
 * count once and picks the default range. SetFirst and SetLast clamp the edited bounds.
 * GetCellText and ExportText read records by 1-based number on demand, as index number − 1,
 * through KX_JobLog::ReadRecord. Export writes ExportText with WriteFileAtomically.
 */
#include "shellcore/KX_HistoryModel.h"

#include "foundation/QLLangIni.h"
#include "platform/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

// Indexed by column + 1, so the number column −1 uses entry 0.
const std::array<const char*, 9> KX_HistoryModel::kTitleKeys = {
    "S_LOG_TITLE_NR",       "S_LOG_TITLE_DATE",  "S_LOG_TITLE_TIME",
    "S_LOG_TITLE_DURATION", "S_LOG_TITLE_JNAME", "S_LOG_TITLE_JNR",
    "S_LOG_TITLE_FILE",     "S_LOG_TITLE_KIND",  "S_LOG_TITLE_RESOLUTION"};

KX_HistoryModel::KX_HistoryModel(const KX_JobLogHandle& log) : m_log(log) {
    if (!m_log.IsOpen())
        return;
    const uint32_t count = KX_JobLog::GetRecordCount(m_log);
    // The count is capped at kMaxRecord. With 30 records the range is 19 to 30; with 5 records, 1
    // to 5; an empty log still gets 1 to 1.
    m_recordCount = int32_t(std::min<uint32_t>(count, uint32_t(kMaxRecord)));
    m_first = m_recordCount < kDefaultRows ? 1 : m_recordCount - (kDefaultRows - 1);
    m_last = std::max(m_recordCount, 1);
}

void KX_HistoryModel::SetFirst(int32_t first, int32_t last) {
    // With last 40, a first of 50 becomes 40, and a first of 0 becomes 1.
    if (first > last)
        first = last;
    if (first < kMinRecord)
        first = kMinRecord;
    m_first = first;
    m_last = last;
}

void KX_HistoryModel::SetLast(int32_t first, int32_t last) {
    // An empty log still shows its one empty line.
    if (last > std::max(m_recordCount, 1))
        last = std::max(m_recordCount, 1);
    if (last < first)
        last = first;
    m_first = first;
    m_last = last;
}

std::string KX_HistoryModel::GetTitle(int column) {
    if (column < kFirstColumn || column > kLastColumn)
        return {};
    return TheLangIni().GetText("STRINGS", kTitleKeys[size_t(column + 1)], true);
}

std::string KX_HistoryModel::GetCellText(int column, int row) const {
    if (row < 0)
        return GetTitle(column);
    if (column < kFirstColumn || column > kLastColumn)
        return {};
    // Summed in 64 bits so first + row cannot overflow; a number below 1 returns empty before any
    // read.
    const int64_t number = int64_t(m_first) + row; // 1-based
    kx_joblog::Record record;
    if (number < 1 || !KX_JobLog::ReadRecord(m_log, uint32_t(number - 1), record))
        return {};
    if (column == kFirstColumn)
        return std::to_string(number) + " ";
    return record[size_t(column)].value_or(std::string());
}

std::string KX_HistoryModel::ExportText() const {
    // The leading space stands in the number column's place before the first title.
    std::string out = " ";
    for (int column = kFirstColumn; column <= kLastColumn; ++column) {
        if (column > kFirstColumn)
            out += '\t';
        out += GetTitle(column);
    }
    out += "\r\n";
    // A record that cannot be read is skipped without a line, so the numbers in the file may jump.
    for (int64_t number = m_first; number <= m_last; ++number) {
        kx_joblog::Record record;
        if (!KX_JobLog::ReadRecord(m_log, uint32_t(number - 1), record))
            continue;
        out += std::to_string(number) + " \t";
        for (const std::optional<std::string>& field : record) {
            // A missing field keeps its place, so every column stays under its title.
            if (field && field->size() < kMaxExportField)
                out += *field;
            // A value of kMaxExportField characters or more is left out, but its TAB is still
            // written.
            out += '\t';
        }
        out += "\r\n";
    }
    return out;
}

bool KX_HistoryModel::Export(const std::string& path, std::string& error) const {
    if (!m_log.IsOpen()) {
        error = "no job log is open";
        return false;
    }
    if (!platform::WriteFileAtomically(path, ExportText())) {
        // The reason is errno as the failed write left it.
        error = std::strerror(errno);
        return false;
    }
    return true;
}
