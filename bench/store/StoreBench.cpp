// The job log's workload, on files that exist already as the manager meets them, with SQLite in
// WAL mode and synchronous=FULL (one sync per commit: the same durability) as the yardstick:
// - Commit: a plate run's records (5) appended to an open log of 10,000 records and made
//   durable, as the manager does after every run. SQLite's roll-back journal (DELETE) with
//   synchronous=FULL beside it: the old bytes journaled and synced before the database is
//   written, as the store does.
// - Bulk: 10,000 records appended to an existing empty log in one transaction, made durable,
//   then counted and every field read back on the same open log; the store also in its own
//   mode (written back at close). Both sides start from a copy of a file made once, outside the
//   timed part, and close it outside the timed part.
#include "components/store/Qardo.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kFields = 8;
constexpr size_t kStateBytes = 327680;
constexpr uint16_t kSlots = 40;
constexpr int kLogRecords = 10000;
constexpr int kRunRecords = 5;
const char* kPassword = "Kx#Log2024pw";

std::vector<std::string> Texts(int i) {
    return {"Job " + std::to_string(i),
            std::to_string(1000 + i),
            "C:\\spool\\job" + std::to_string(i) + ".tsf",
            i % 2 ? "Stamp" : "Standard",
            std::to_string(250 + i % 4 * 250),
            "12.50 x 8.00",
            "CO2 30W",
            "2024-05-0" + std::to_string(1 + i % 9) + " 10:15:00"};
}

// The file and SQLite's companions, so that no run leaves them in the temporary folder.
void RemoveFiles(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(path + suffix);
}

std::string PathOf(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("korvex-bench-" + name)).string();
}

struct Log {
    uint16_t volume = 0;
    void* state = nullptr;
    QardoTable* table = nullptr;

    explicit Log(const std::string& path) {
        QardoInit();
        QardoOpenVolume(path.c_str(), &volume);
        state = std::malloc(kStateBytes);
        if (QardoOpenDatabase(volume, "KORVEXLOG", kPassword, 0, kSlots, state) == 0) {
            table = QardoOpenTable(0, state);
            if (!table)
                table = QardoCreateTable("KXLOGJOB", nullptr, state);
        }
    }
    ~Log() {
        if (table)
            QardoCloseTable(table, state);
        QardoCloseDatabase(state);
        QardoCloseVolume(volume);
        std::free(state);
        QardoExit();
    }
};

void Append(Log& log, int first, int records) {
    for (int i = first; i < first + records; ++i) {
        std::vector<std::string> texts = Texts(i);
        QardoRecord* r = QardoNewRecord(log.table, nullptr, log.state);
        for (int id = 0; id < kFields; ++id) {
            QardoField* f = QardoAddField(r, QARDO_FIELD_TEXT, uint8_t(id),
                                          uint32_t(texts[id].size()), log.state);
            QardoSetFieldValue(f, QARDO_FIELD_TEXT, texts[id].c_str(), log.state);
            QardoReleaseField(f, 1, log.state);
        }
        QardoCloseRecord(r, 1, log.table, log.state);
    }
}

size_t ReadAll(Log& log) {
    size_t bytes = 0;
    uint32_t count = QardoGetRecordCount(log.table, log.state);
    char buffer[500];
    for (uint32_t i = 0; i < count; ++i) {
        QardoRecord* r = QardoReadRecord(i, log.table, log.state);
        for (int id = 0; id < kFields; ++id) {
            QardoField* f = QardoFindField(r, uint8_t(id), log.state);
            uint16_t size = QardoGetFieldSize(f, log.state);
            if (size < sizeof buffer)
                QardoGetFieldValue(f, QARDO_FIELD_TEXT, buffer, log.state);
            QardoReleaseField(f, 0, log.state);
            bytes += size;
        }
        QardoCloseRecord(r, 0, log.table, log.state);
    }
    return bytes;
}

// A store log of `records` records, made durable and closed: the file every run starts from.
std::string StoreTemplate(int records) {
    std::string path = PathOf("template-" + std::to_string(records) + ".vol");
    RemoveFiles(path);
    Log log(path);
    Append(log, 0, records);
    return path;
}

// SQLite's journals, both synced in full: write-ahead (new bytes appended to the log, one sync
// of it per commit), or roll-back (old bytes to a journal that is synced, then the database
// written and synced, then the journal deleted).
struct Journal {
    const char* name; // in the names of its files
    const char* pragmas;
};
constexpr Journal kWal{"wal", "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"};
constexpr Journal kRollBack{"rollback", "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;"};

sqlite3* OpenSqlite(const std::string& path, const Journal& journal = kWal) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, journal.pragmas, nullptr, nullptr, nullptr);
    return db;
}

void SqliteAppend(sqlite3* db, int first, int records) {
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO kxlogjob VALUES(?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
    for (int i = first; i < first + records; ++i) {
        std::vector<std::string> texts = Texts(i);
        for (int id = 0; id < kFields; ++id)
            sqlite3_bind_text(insert, id + 1, texts[id].c_str(), int(texts[id].size()),
                              SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
}

// A SQLite log of `records` rows in that journal's mode (WAL checkpointed), closed.
std::string SqliteTemplate(int records, const Journal& journal = kWal) {
    std::string path =
        PathOf("template-" + std::to_string(records) + "-" + journal.name + ".sqlite");
    RemoveFiles(path);
    sqlite3* db = OpenSqlite(path, journal);
    sqlite3_exec(db,
                 "CREATE TABLE kxlogjob(f0 TEXT, f1 TEXT, f2 TEXT, f3 TEXT, f4 TEXT, f5 TEXT, "
                 "f6 TEXT, f7 TEXT);",
                 nullptr, nullptr, nullptr);
    if (records)
        SqliteAppend(db, 0, records);
    sqlite3_close(db);
    return path;
}

// A copy of the template under the benchmark's own name, outside the timed part.
std::string CopyOf(benchmark::State& s, const std::string& from, const std::string& name) {
    s.PauseTiming();
    std::string path = PathOf(name);
    RemoveFiles(path);
    std::filesystem::copy_file(from, path);
    s.ResumeTiming();
    return path;
}

// ---- a plate run's commit into a log of 10,000 records

void StoreCommit(benchmark::State& s) {
    std::string from = StoreTemplate(kLogRecords);
    std::string path = PathOf("commit.vol");
    RemoveFiles(path);
    std::filesystem::copy_file(from, path);
    {
        Log log(path);
        int next = kLogRecords;
        for (auto _ : s) {
            Append(log, next, kRunRecords);
            next += kRunRecords;
            if (QardoFlushDatabase(log.state) != 0)
                s.SkipWithError("the flush failed");
        }
    }
    RemoveFiles(path);
    RemoveFiles(from);
    s.SetItemsProcessed(s.iterations() * kRunRecords);
}

void SqliteCommit(benchmark::State& s, const Journal& journal) {
    std::string from = SqliteTemplate(kLogRecords, journal);
    std::string path = PathOf(std::string("commit-") + journal.name + ".sqlite");
    RemoveFiles(path);
    std::filesystem::copy_file(from, path);
    sqlite3* db = OpenSqlite(path, journal);
    int next = kLogRecords;
    for (auto _ : s) {
        SqliteAppend(db, next, kRunRecords);
        next += kRunRecords;
    }
    sqlite3_close(db);
    RemoveFiles(path);
    RemoveFiles(from);
    s.SetItemsProcessed(s.iterations() * kRunRecords);
}

// ---- 10,000 records in one transaction into an existing empty log, then read back

void StoreBulkOwnMode(benchmark::State& s) {
    std::string from = StoreTemplate(0);
    for (auto _ : s) {
        std::string path = CopyOf(s, from, "own.vol");
        {
            Log log(path);
            Append(log, 0, kLogRecords);
        }
        {
            Log log(path);
            benchmark::DoNotOptimize(ReadAll(log));
            s.PauseTiming(); // the close after reading is no part of the workload
        }
        s.ResumeTiming();
    }
    RemoveFiles(PathOf("own.vol"));
    RemoveFiles(from);
    s.SetItemsProcessed(s.iterations() * kLogRecords);
}

void StoreBulkDurable(benchmark::State& s) {
    std::string from = StoreTemplate(0);
    for (auto _ : s) {
        std::string path = CopyOf(s, from, "durable.vol");
        {
            Log log(path);
            Append(log, 0, kLogRecords);
            QardoCloseTable(log.table, log.state);
            if (QardoFlushDatabase(log.state) != 0)
                s.SkipWithError("the flush failed");
            log.table = QardoOpenTable(0, log.state);
            benchmark::DoNotOptimize(ReadAll(log));
            s.PauseTiming(); // the close is no part of the workload
        }
        s.ResumeTiming();
    }
    RemoveFiles(PathOf("durable.vol"));
    RemoveFiles(from);
    s.SetItemsProcessed(s.iterations() * kLogRecords);
}

void SqliteBulk(benchmark::State& s) {
    std::string from = SqliteTemplate(0);
    for (auto _ : s) {
        std::string path = CopyOf(s, from, "bulk.sqlite");
        sqlite3* db = OpenSqlite(path);
        SqliteAppend(db, 0, kLogRecords);
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM kxlogjob", -1, &count, nullptr);
        sqlite3_step(count);
        benchmark::DoNotOptimize(sqlite3_column_int(count, 0));
        sqlite3_finalize(count);
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM kxlogjob", -1, &select, nullptr);
        size_t bytes = 0;
        while (sqlite3_step(select) == SQLITE_ROW)
            for (int id = 0; id < kFields; ++id) {
                sqlite3_column_text(select, id);
                bytes += size_t(sqlite3_column_bytes(select, id));
            }
        benchmark::DoNotOptimize(bytes);
        sqlite3_finalize(select);
        s.PauseTiming(); // the close (and its checkpoint) is no part of the workload
        sqlite3_close(db);
        s.ResumeTiming();
    }
    RemoveFiles(PathOf("bulk.sqlite"));
    RemoveFiles(from);
    s.SetItemsProcessed(s.iterations() * kLogRecords);
}

} // namespace

BENCHMARK(StoreCommit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SqliteCommit, wal, kWal)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SqliteCommit, rollback, kRollBack)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreBulkOwnMode)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreBulkDurable)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteBulk)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
