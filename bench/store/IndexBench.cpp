// Index look-ups on 100,000 keys: point look-ups and range scans of 100 keys through the record
// store's searches (each opens and closes its index), against SQLite's index on the same pairs
// in the same run. Both answer with the same information: the store gives record numbers, and
// SQLite's rows carry the record number as their rowid, which its index holds beside each key,
// so `SELECT rowid` is answered from the index alone (a covering index), as the store answers
// from its tree. SQLite holds one read transaction across its look-ups, as a program reading
// many keys would; otherwise every statement takes and drops its file locks, and the yardstick
// measures lock system calls rather than look-ups.
#include "components/store/QardoIndex.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kKeys = 100000;
constexpr uint32_t kRange = 100;
constexpr uint16_t kSlots = 4096; // 8 MB of cache; SQLite gets the same below
constexpr size_t kProbes = 4096;

std::string KeyOf(uint32_t i) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "k%07u", i);
    return buffer;
}

std::string PathOf(const char* name) {
    return (std::filesystem::temp_directory_path() / ("korvex-bench-" + std::string(name)))
        .string();
}

// The file and SQLite's companions, so that no run leaves them in the temporary folder.
void RemoveFiles(const char* name) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        std::filesystem::remove(PathOf(name) + suffix);
}

std::string FreshPath(const char* name) {
    RemoveFiles(name);
    return PathOf(name);
}

// Both stores, filled once with the same (key, record) pairs in random key order.
struct Data {
    std::vector<uint32_t> keyOfRecord;
    std::vector<uint32_t> probes;
    uint16_t volume = 0;
    void* state = nullptr;
    QardoTable* table = nullptr;
    sqlite3* sql = nullptr;

    Data() {
        keyOfRecord.resize(kKeys);
        std::iota(keyOfRecord.begin(), keyOfRecord.end(), 0u);
        std::mt19937 rng(2024);
        std::shuffle(keyOfRecord.begin(), keyOfRecord.end(), rng);
        for (size_t i = 0; i < kProbes; ++i)
            probes.push_back(uint32_t(rng() % (kKeys - kRange)));

        QardoInit();
        QardoOpenVolume(FreshPath("index.vol").c_str(), &volume);
        state = std::aligned_alloc(64, size_t(kSlots) * 2048);
        if (QardoOpenDatabase(volume, "KORVEXLOG", "", 0, kSlots, state) != 0)
            std::abort();
        table = QardoCreateTable("KXLOGJOB", nullptr, state);
        QardoIndex* ix = QardoCreateIndex(table, "key", QARDO_KEY_TEXT, nullptr, 0, state);
        for (uint32_t r = 0; r < kKeys; ++r)
            if (QardoAddKey(ix, KeyOf(keyOfRecord[r]).c_str(), r, state) != 0)
                std::abort();
        QardoCloseIndex(ix, 1, state);
        QardoFlushDatabase(state);

        sqlite3_open(FreshPath("index.sqlite").c_str(), &sql);
        sqlite3_exec(sql,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-8192;"
                     "CREATE TABLE t(k TEXT COLLATE NOCASE); BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(sql, "INSERT INTO t(rowid, k) VALUES(?, ?)", -1, &insert, nullptr);
        for (uint32_t r = 0; r < kKeys; ++r) {
            std::string key = KeyOf(keyOfRecord[r]);
            sqlite3_bind_int(insert, 1, int(r));
            sqlite3_bind_text(insert, 2, key.c_str(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(sql, "CREATE INDEX tk ON t(k); COMMIT;", nullptr, nullptr, nullptr);
        CheckSameAnswers();
    }
    // Both sides answer the first probes' ranges with the same records, so that neither side's
    // figure stands for less work.
    void CheckSameAnswers() {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(sql, "SELECT rowid FROM t WHERE k BETWEEN ? AND ? ORDER BY rowid", -1,
                           &q, nullptr);
        for (size_t i = 0; i < 64; ++i) {
            std::string lo = KeyOf(probes[i]), hi = KeyOf(probes[i] + kRange - 1);
            std::vector<uint32_t> store, yardstick;
            QardoQueryNode* n = QardoSearchRange(table, lo.c_str(), hi.c_str(), 1, 0, state);
            for (uint32_t r = QardoFirstRecord(n, state); r != kQardoNoRecord;
                 r = QardoNextRecord(n, state))
                store.push_back(r);
            QardoFreeNode(n, state);
            sqlite3_bind_text(q, 1, lo.c_str(), int(lo.size()), SQLITE_STATIC);
            sqlite3_bind_text(q, 2, hi.c_str(), int(hi.size()), SQLITE_STATIC);
            while (sqlite3_step(q) == SQLITE_ROW)
                yardstick.push_back(uint32_t(sqlite3_column_int(q, 0)));
            sqlite3_reset(q);
            if (store.size() != kRange || store != yardstick) {
                std::fprintf(stderr, "index_bench: the store and SQLite answer %s..%s apart\n",
                             lo.c_str(), hi.c_str());
                std::abort();
            }
        }
        sqlite3_finalize(q);
    }
    ~Data() {
        sqlite3_close(sql);
        QardoCloseTable(table, state);
        QardoCloseDatabase(state);
        QardoCloseVolume(volume);
        std::free(state);
        QardoExit();
        RemoveFiles("index.vol");
        RemoveFiles("index.sqlite");
    }
};

// One read transaction around a SQLite benchmark's look-ups.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db) : m_db(db) {
        sqlite3_exec(m_db, "BEGIN; SELECT 1 FROM t LIMIT 1;", nullptr, nullptr, nullptr);
    }
    ~ReadTransaction() { sqlite3_exec(m_db, "COMMIT;", nullptr, nullptr, nullptr); }

private:
    sqlite3* m_db;
};

Data& Shared() {
    static Data data;
    return data;
}

void QardoPointLookup(benchmark::State& s) {
    Data& d = Shared();
    size_t i = 0;
    for (auto _ : s) {
        std::string key = KeyOf(d.probes[i++ % kProbes]);
        QardoQueryNode* n = QardoSearchKey(d.table, key.c_str(), 0, 0, d.state);
        benchmark::DoNotOptimize(QardoFirstRecord(n, d.state));
        QardoFreeNode(n, d.state);
    }
}

void SqlitePointLookup(benchmark::State& s) {
    Data& d = Shared();
    ReadTransaction transaction(d.sql);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(d.sql, "SELECT rowid FROM t WHERE k = ?", -1, &q, nullptr);
    size_t i = 0;
    for (auto _ : s) {
        std::string key = KeyOf(d.probes[i++ % kProbes]);
        sqlite3_bind_text(q, 1, key.c_str(), int(key.size()), SQLITE_STATIC);
        if (sqlite3_step(q) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int(q, 0));
        sqlite3_reset(q);
    }
    sqlite3_finalize(q);
}

void QardoRangeScan(benchmark::State& s) {
    Data& d = Shared();
    size_t i = 0, records = 0;
    for (auto _ : s) {
        uint32_t from = d.probes[i++ % kProbes];
        std::string lo = KeyOf(from), hi = KeyOf(from + kRange - 1);
        QardoQueryNode* n = QardoSearchRange(d.table, lo.c_str(), hi.c_str(), 1, 0, d.state);
        for (uint32_t r = QardoFirstRecord(n, d.state); r != kQardoNoRecord;
             r = QardoNextRecord(n, d.state))
            ++records;
        QardoFreeNode(n, d.state);
    }
    if (records != s.iterations() * kRange)
        s.SkipWithError("wrong number of records");
    s.SetItemsProcessed(int64_t(records));
}

void SqliteRangeScan(benchmark::State& s) {
    Data& d = Shared();
    ReadTransaction transaction(d.sql);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(d.sql, "SELECT rowid FROM t WHERE k BETWEEN ? AND ?", -1, &q, nullptr);
    size_t i = 0, records = 0;
    for (auto _ : s) {
        uint32_t from = d.probes[i++ % kProbes];
        std::string lo = KeyOf(from), hi = KeyOf(from + kRange - 1);
        sqlite3_bind_text(q, 1, lo.c_str(), int(lo.size()), SQLITE_STATIC);
        sqlite3_bind_text(q, 2, hi.c_str(), int(hi.size()), SQLITE_STATIC);
        while (sqlite3_step(q) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int(q, 0));
            ++records;
        }
        sqlite3_reset(q);
    }
    sqlite3_finalize(q);
    if (records != s.iterations() * kRange)
        s.SkipWithError("wrong number of records");
    s.SetItemsProcessed(int64_t(records));
}

} // namespace

BENCHMARK(QardoPointLookup);
BENCHMARK(SqlitePointLookup);
BENCHMARK(QardoRangeScan);
BENCHMARK(SqliteRangeScan);

BENCHMARK_MAIN();
