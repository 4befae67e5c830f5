// The job log's workload: append records of 8 short text fields, close, reopen, count and read
// every field of every record. The record store runs in its own mode (written back at close) and
// durable per run (table closed, flushed and synced, reopened); SQLite runs in WAL mode with
// synchronous=NORMAL as the yardstick.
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

std::string PathOf(const char* name) {
    return (std::filesystem::temp_directory_path() / ("korvex-bench-" + std::string(name)))
        .string();
}

// The path with the files of the run before removed, outside the timed part: deleting the last
// run's files is no part of the workload, and it cost each side a millisecond or more.
std::string FreshPath(benchmark::State& s, const char* name) {
    s.PauseTiming();
    RemoveFiles(PathOf(name));
    s.ResumeTiming();
    return PathOf(name);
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

void Append(Log& log, int records) {
    for (int i = 0; i < records; ++i) {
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

void StoreOwnMode(benchmark::State& s) {
    const int records = int(s.range(0));
    for (auto _ : s) {
        std::string path = FreshPath(s, "own.vol");
        {
            Log log(path);
            Append(log, records);
        }
        Log log(path);
        benchmark::DoNotOptimize(ReadAll(log));
    }
    RemoveFiles(PathOf("own.vol"));
    s.SetItemsProcessed(s.iterations() * records);
}

void StoreDurable(benchmark::State& s) {
    const int records = int(s.range(0));
    for (auto _ : s) {
        std::string path = FreshPath(s, "durable.vol");
        Log log(path);
        Append(log, records);
        QardoCloseTable(log.table, log.state);
        QardoFlushDatabase(log.state);
        log.table = QardoOpenTable(0, log.state);
        benchmark::DoNotOptimize(ReadAll(log));
    }
    RemoveFiles(PathOf("durable.vol"));
    s.SetItemsProcessed(s.iterations() * records);
}

sqlite3* OpenSqlite(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                 nullptr);
    return db;
}

void Sqlite(benchmark::State& s) {
    const int records = int(s.range(0));
    for (auto _ : s) {
        std::string path = FreshPath(s, "log.sqlite");
        sqlite3* db = OpenSqlite(path);
        sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS kxlogjob(f0 TEXT, f1 TEXT, f2 TEXT, f3 TEXT, "
                     "f4 TEXT, f5 TEXT, f6 TEXT, f7 TEXT); BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO kxlogjob VALUES(?,?,?,?,?,?,?,?)", -1, &insert,
                           nullptr);
        for (int i = 0; i < records; ++i) {
            std::vector<std::string> texts = Texts(i);
            for (int id = 0; id < kFields; ++id)
                sqlite3_bind_text(insert, id + 1, texts[id].c_str(), int(texts[id].size()),
                                  SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);

        db = OpenSqlite(path);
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
        sqlite3_close(db);
    }
    RemoveFiles(PathOf("log.sqlite"));
    s.SetItemsProcessed(s.iterations() * records);
}

} // namespace

BENCHMARK(StoreOwnMode)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreDurable)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
