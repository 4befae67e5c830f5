#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct QardoTable;

// The open job log: database "KORVEXLOG" of the volume "KXLOG.VOL" in the program directory,
// table "KXLOGJOB". Open from the main frame's creation to its destruction; a missing volume,
// database or table is created. The record store allows one open volume per file, so a second
// program (or window) on the same log is refused.
class KX_JobLog {
public:
    static constexpr const char* kFileName = "KXLOG.VOL";
    static constexpr const char* kDatabase = "KORVEXLOG";
    static constexpr const char* kTable = "KXLOGJOB";
    static constexpr uint16_t kCacheBlocks = 40;
    static constexpr size_t kStateSize = 327680;
    // Passwords the store accepts.
    static constexpr size_t kMinPassword = 8;
    static constexpr size_t kMaxPassword = 31;

    KX_JobLog() = default;
    ~KX_JobLog();
    KX_JobLog(const KX_JobLog&) = delete;
    KX_JobLog& operator=(const KX_JobLog&) = delete;

    // Opens the log at `path` with `password`. False on failure, with a sentence for the user
    // that names the file and the reason (never the password) in `failure`; everything opened
    // on the way is closed again.
    bool Open(const std::string& path, const std::string& password, std::string& failure);
    // Closes table, database, volume and the store, in that order; nothing when not open.
    void Close();

    bool IsOpen() const { return m_table != nullptr; }
    void* GetDatabase() const { return m_state.get(); }
    QardoTable* GetTable() const { return m_table; }
    uint16_t GetTableNumber() const { return m_tableNumber; }

private:
    struct StateDeleter {
        void operator()(unsigned char* p) const { delete[] p; }
    };

    bool m_storeStarted = false;
    bool m_volumeOpen = false;
    uint16_t m_volume = 0;
    std::unique_ptr<unsigned char[], StateDeleter> m_state;
    bool m_databaseOpen = false;
    QardoTable* m_table = nullptr;
    uint16_t m_tableNumber = 0;
};
