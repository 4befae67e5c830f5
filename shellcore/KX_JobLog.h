#pragma once

#include "foundation/QLDateTime.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KX_JobLogInfo;
struct QardoTable;

// The job log: table "KXLOGJOB" of database "KORVEXLOG" in the volume "KXLOG.VOL" of the program
// directory. One record per sent job, eight text fields (store type 4, stored without a
// terminator) with the ids below.
//
// KX_JobLog owns an open log (volume, database state, table) from Open to Close or destruction;
// the store locks the volume while it is open, so a second Open of the same file fails. Readers
// that only borrow the open log take its KX_JobLogHandle. Failures are the store's negative
// status codes; a record or field that cannot be written is skipped, as the log is a record of
// what happened and must never stop the work it records.
namespace kx_joblog {

inline constexpr const char* kVolumeName = "KXLOG.VOL";
inline constexpr const char* kDatabaseName = "KORVEXLOG";
inline constexpr const char* kTableName = "KXLOGJOB";
// The state buffer: 40 cache slots of 2048 bytes, with room for the store's own bookkeeping.
inline constexpr uint16_t kCacheSlots = 40;
inline constexpr size_t kStateBytes = 327680;

enum Field : uint8_t {
    kDate = 0,       // "%04d-%02d-%02d" of the run's start
    kTime = 1,       // "%02d-%02d" hour and minute of the run's start
    kDuration = 2,   // "%02d-%02d-%02d" the job's share of the run's working time
    kJobName = 3,    // left out when empty
    kJobNumber = 4,  // left out when empty
    kJobFile = 5,    // left out when empty
    kProcess = 6,    // STRINGS text of the process kind
    kResolution = 7, // dots per inch
};
inline constexpr int kFieldCount = 8;

// The texts of one record by field id; a field the record lacks is nullopt.
using Record = std::array<std::optional<std::string>, kFieldCount>;

} // namespace kx_joblog

class KX_JobLog;

// A borrowed job log. It takes the log's database state and table when it is used, so that it
// follows the log when the log is opened again after a failure, and reads as closed while the
// log is closed (or when it names none). The log must outlive it.
struct KX_JobLogHandle {
    const KX_JobLog* log = nullptr;
    bool IsOpen() const;
    void* State() const;
    QardoTable* Table() const;
};

class KX_JobLog {
public:
    KX_JobLog() = default;
    ~KX_JobLog();
    KX_JobLog(const KX_JobLog&) = delete;
    KX_JobLog& operator=(const KX_JobLog&) = delete;

    // Opens (creating when missing) the volume at `path`, the database with the password and
    // its job table. 0, or the store's negative status; on failure nothing stays open.
    int16_t Open(const std::string& path, const std::string& password);
    // Writes every changed block, commits them and closes the log: 0, or the store's status
    // when what was written could not be kept (the next open finds the log as it was at its
    // last commit). 0 when it is not open.
    int16_t Close();
    // Takes back everything since the last commit and opens the log of the last Open again: a
    // write or flush that failed may have left the store's memory with part of a record, and
    // the store takes nothing more after a failed sync of the volume. 0, or the store's status
    // of the open; the log stays closed then.
    int16_t Reopen();
    bool IsOpen() const { return m_table != nullptr; }
    KX_JobLogHandle GetHandle() const { return {this}; }
    void* GetState() const { return m_table ? m_state.get() : nullptr; }
    QardoTable* GetTable() const { return m_table; }

    // Writes every changed block to the file; the store's status.
    static int16_t Flush(const KX_JobLogHandle& log);
    // Records in the log (0 when it is not open).
    static uint32_t GetRecordCount(const KX_JobLogHandle& log);
    // Reads record `index` (0-based); false when it cannot be read.
    static bool ReadRecord(const KX_JobLogHandle& log, uint32_t index, kx_joblog::Record& record);
    // Appends one record of the given fields, in id order; absent fields are left out. False
    // when no record could be stored.
    static bool WriteRecord(const KX_JobLogHandle& log, const kx_joblog::Record& record);

    // The record of one job of a run: its share of the run's working time is
    // area × run seconds / total area (whole seconds, truncated; whole days are not written).
    // A run whose entries have no area at all shares its time equally among `entries`.
    static kx_joblog::Record MakeRecord(const KX_JobLogInfo& job, int64_t totalArea,
                                        int32_t entries, const QLTimeSpan& runDuration,
                                        const QLDateTime& runStart);
    // Writes one record per entry, in order; the number of records stored.
    static int WriteRun(const KX_JobLogHandle& log, const std::vector<const KX_JobLogInfo*>& jobs,
                        const QLTimeSpan& runDuration, const QLDateTime& runStart);

    // The STRINGS key of a process kind (0 Stamp, 1 Standard, 2 Relief, 3 Layer, else all).
    static const char* ProcessKey(int32_t process);

private:
    // Closes without writing: the next open rolls back to the last commit.
    void Discard();

    std::string m_path, m_password;
    uint16_t m_volume = 0;
    bool m_volumeOpen = false;
    bool m_databaseOpen = false;
    std::unique_ptr<unsigned char[]> m_state;
    QardoTable* m_table = nullptr;
};

inline bool KX_JobLogHandle::IsOpen() const {
    return log && log->IsOpen();
}
inline void* KX_JobLogHandle::State() const {
    return log ? log->GetState() : nullptr;
}
inline QardoTable* KX_JobLogHandle::Table() const {
    return log ? log->GetTable() : nullptr;
}
