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

// A borrowed open job log: the database state and its table. Both null when no log is open.
struct KX_JobLogHandle {
    void* state = nullptr;
    QardoTable* table = nullptr;
    bool IsOpen() const { return state && table; }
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
    // Writes every changed block and closes the log; nothing when it is not open.
    void Close();
    bool IsOpen() const { return m_handle.IsOpen(); }
    KX_JobLogHandle GetHandle() const { return m_handle; }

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
    uint16_t m_volume = 0;
    bool m_volumeOpen = false;
    bool m_databaseOpen = false;
    std::unique_ptr<unsigned char[]> m_state;
    KX_JobLogHandle m_handle;
};
