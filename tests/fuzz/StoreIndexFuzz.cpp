// The record store's index pages on any bytes: a volume that the store wrote with an index over
// its records' names, whose index blocks (header and nodes, the blocks the index added or
// changed) the input overwrites. The first kQueryBytes bytes of the input are a search text and
// its options, the rest lies over the index blocks in order.
// Opened for reading, the volume never changes; every search fails with a store error code or
// answers records that entries of the index name; an exact search answers only records of
// entries that carry the key; with the index blocks as the store wrote them, every search
// answers what a plain filter of the keys gives.
#include "FuzzTarget.h"
#include "TempDir.h"
#include "tests/components/store/StoreTestSupport.h"

#include "components/store/Qardo.h"
#include "components/store/QardoBlock.h"
#include "components/store/QardoCollation.h"
#include "components/store/QardoIndex.h"
#include "components/store/QardoIndexNode.h"
#include "components/store/QardoQuery.h"
#include "components/store/QardoStatus.h"
#include "components/store/QardoVolume.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr size_t kQueryBytes = 16;
// Options, after the error limit of a pattern search (the options modulo 3).
enum : uint8_t { kInclusive = 4, kKeepChecksums = 8 };
constexpr uint32_t kRecords = 300;
constexpr uint32_t kKeys = 150;
// Bounds of the harness's own walks, far above what the seed index holds.
constexpr size_t kMaxWalk = 20000;

using RecordSet = std::vector<uint32_t>;

const kxtest::TempDir& Folder() {
    static const kxtest::TempDir folder;
    return folder;
}

std::string KeyOf(uint32_t record) {
    const uint32_t k = record % kKeys;
    // Shared prefixes, lengths from 6 to 40 and a few letters the collation folds.
    std::string key = "Job " + std::to_string(k);
    if (k % 3 == 0)
        key += " Gravur \xC4rger";
    if (k % 5 == 0)
        key += std::string(k % 17, 'x');
    return key;
}

// The volume as the store wrote it, and the blocks its index added or changed.
struct Original {
    std::string volume;
    std::vector<size_t> indexBlocks;
    std::map<std::string, std::set<uint32_t>> keys;

    Original() {
        const std::string path = Folder().str() + "ORIG.VOL";
        {
            storetest::OpenLog log(path, "");
            for (uint32_t r = 0; r < kRecords; ++r)
                storetest::WriteTextRecord(log, {KeyOf(r), "Standard"});
        }
        const std::string before = kxtest::ReadFile(path);
        {
            storetest::OpenLog log(path, "");
            QardoIndex* index =
                QardoCreateIndex(log.table, "by name", QARDO_KEY_TEXT, nullptr, 0, log.db());
            KX_FUZZ_CHECK(index != nullptr);
            for (uint32_t r = 0; r < kRecords; ++r) {
                KX_FUZZ_CHECK(QardoAddKey(index, KeyOf(r).c_str(), r, log.db()) == 0);
                keys[KeyOf(r)].insert(r);
            }
            KX_FUZZ_CHECK(QardoCloseIndex(index, 1, log.db()) == 0);
        }
        volume = kxtest::ReadFile(path);
        std::filesystem::remove(path);
        for (size_t at = 0; at < volume.size(); at += kQardoBlockSize)
            if (at >= before.size() ||
                before.compare(at, kQardoBlockSize, volume, at, kQardoBlockSize) != 0)
                indexBlocks.push_back(at);
    }

    // The index blocks one after the other.
    std::string IndexBytes() const {
        std::string bytes;
        for (size_t at : indexBlocks)
            bytes += volume.substr(at, kQardoBlockSize);
        return bytes;
    }
};

const Original& TheOriginal() {
    static const Original original;
    return original;
}

struct Entry {
    std::string key;
    RecordSet records;
};

// Every record of a node, at most kMaxWalk of them.
RecordSet Records(QardoQueryNode* node, void* db, int16_t* status = nullptr) {
    RecordSet out;
    uint32_t from = 0, to = 0;
    int16_t rc = QardoFirstRun(node, &from, &to, kQardoNoRecord, db);
    for (; rc == 0 && out.size() < kMaxWalk;
         rc = QardoNextRun(node, &from, &to, kQardoNoRecord, db))
        for (uint64_t r = from; r <= to && out.size() < kMaxWalk; ++r)
            out.push_back(uint32_t(r));
    if (std::getenv("KX_FUZZ_VERBOSE"))
        std::fprintf(stderr, "runs end with %d after %zu records\n", rc, out.size());
    if (status)
        *status = rc;
    return out;
}

Entry Read(const QardoIndexEntry* e, QardoIndex* ix, void* db) {
    Entry entry{QardoEntryKey(e), {}};
    if (QardoQueryNode* records = QardoOpenEntryRecords(e, ix, db)) {
        entry.records = Records(records, db);
        QardoFreeNode(records, db);
    }
    return entry;
}

// The entries that the tree walk and the chain from the first entry reach (a damaged node can
// cut either short), each with its records: all their records in `named`, those of the entries
// whose key equals `key` under the index's own compare in `carried`.
struct Gathered {
    QardoIndex* ix;
    void* db;
    const std::string& key;
    std::vector<Entry> entries;
    std::set<uint32_t> named;
    std::set<uint32_t> carried;
    size_t walked = 0;
    size_t chained = 0;

    void Take(const QardoIndexEntry* e) {
        if (entries.size() >= kMaxWalk)
            return;
        entries.push_back(Read(e, ix, db));
        named.insert(entries.back().records.begin(), entries.back().records.end());
        if (qardo::Compare(ix, entries.back().key.c_str(), key.c_str()) == 0)
            carried.insert(entries.back().records.begin(), entries.back().records.end());
    }
    static void Visit(QardoIndexEntry* e, void* self) { static_cast<Gathered*>(self)->Take(e); }
};

Gathered Entries(QardoIndex* ix, const std::string& key, void* db) {
    Gathered g{ix, db, key};
    QardoWalkTree(ix, QardoIndexRoot(ix), db, &Gathered::Visit, &g);
    g.walked = g.entries.size();
    for (QardoIndexEntry* e = QardoFirstEntry(ix, db); e; e = QardoNextEntry(ix, e, 0, db)) {
        g.Take(e);
        if (g.entries.size() >= kMaxWalk) {
            QardoReleaseEntry(ix, e, 0, db);
            break;
        }
    }
    g.chained = g.entries.size() - g.walked;
    return g;
}

// An answer: null, or its records; the node is given back.
// An answer: records, or a failure with its code (a null answer, or one whose runs end with an
// error); the node is given back.
struct Answer {
    bool failed = true;
    int16_t error = 0;
    RecordSet records;
};

Answer Take(QardoQueryNode* node, void* db) {
    Answer answer;
    if (!node) {
        answer.error = QardoGetLastError(db);
        return answer;
    }
    int16_t status = 0;
    answer.records = Records(node, db, &status);
    // Runs end with QARDO_E_END, or stop at the harness's bound.
    answer.failed = status != QARDO_E_END && status != 0;
    answer.error = answer.failed ? status : 0;
    QardoFreeNode(node, db);
    return answer;
}

// No answer comes with no cause (nothing matched) or one of the store's error codes (a damaged
// block names its own: checksum, scramble mode, end of the volume...).
bool KnownFailure(int16_t error) {
    return error == 0 || (error <= QARDO_E_MEMORY && error >= QARDO_E_TOO_FEW_SLOTS);
}

RecordSet Filter(const std::map<std::string, std::set<uint32_t>>& keys,
                 const std::function<bool(const std::string&)>& matches) {
    std::set<uint32_t> out;
    for (const auto& [k, records] : keys)
        if (matches(k))
            out.insert(records.begin(), records.end());
    return RecordSet(out.begin(), out.end());
}

int Cmp(const std::string& a, const std::string& b, uint16_t n = kQardoNoLimit) {
    return QardoCompareTextN(QardoDefaultCollation(), a.c_str(), b.c_str(), n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kQueryBytes)
        return 0;
    const Original& original = TheOriginal();
    // The search: options, then its text up to the first NUL.
    const uint8_t options = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1),
                           strnlen(reinterpret_cast<const char*>(data + 1), kQueryBytes - 1));
    const uint16_t errors = options % 3;
    const uint8_t inclusive = options & kInclusive;

    std::string volume = original.volume;
    const char* over = reinterpret_cast<const char*>(data + kQueryBytes);
    size_t left = size - kQueryBytes;
    for (size_t at : original.indexBlocks) {
        const size_t n = std::min<size_t>(left, kQardoBlockSize);
        volume.replace(at, n, over, n);
        over += n;
        left -= n;
    }
    const bool untouched = volume == original.volume;
    // A changed node whose checksum no longer fits is refused as a whole; unless the options
    // keep them, the checksums are cleared (0: not checked), so that the damage reaches the
    // nodes themselves.
    if (!(options & kKeepChecksums))
        for (size_t at : original.indexBlocks)
            PutBE16(reinterpret_cast<unsigned char*>(volume.data()) + at + qardo::kHdrCrc, 0);
    const std::string path = Folder().str() + "KXLOG.VOL";
    kxtest::WriteFile(path, volume);

    {
        storetest::OpenLog log(path, "", 1);
        void* db = log.db();
        if (log.ok()) {
            std::vector<Entry> entries;
            std::set<uint32_t> named;
            std::set<uint32_t> carried;
            if (QardoIndex* ix = QardoOpenIndex(log.table, 0, db)) {
                Gathered g = Entries(ix, text, db);
                if (untouched)
                    KX_FUZZ_CHECK(g.walked == original.keys.size() &&
                                  g.chained == original.keys.size());
                entries = std::move(g.entries);
                named = std::move(g.named);
                carried = std::move(g.carried);
                QardoCloseIndex(ix, 0, db);
            }
            KX_FUZZ_CHECK(QardoNodesInUse(db) == 0);

            QardoTable* t = log.table;
            const Answer exact = Take(QardoSearchKey(t, text.c_str(), 0, 0, db), db);
            const Answer prefix = Take(QardoSearchKey(t, text.c_str(), 0, 1, db), db);
            const Answer above =
                Take(QardoSearchRange(t, text.c_str(), nullptr, inclusive, 0, db), db);
            const Answer below = Take(QardoSearchRange(t, "*", text.c_str(), inclusive, 0, db), db);
            const Answer pattern = Take(QardoSearchPattern(t, text.c_str(), 0, errors, db), db);
            KX_FUZZ_CHECK(QardoNodesInUse(db) == 0);
            for (const Answer* a : {&exact, &prefix, &above, &below, &pattern}) {
                if (std::getenv("KX_FUZZ_VERBOSE"))
                    std::fprintf(stderr, "search: %s, error %d, %zu records\n",
                                 a->failed ? "failed" : "answer", a->error, a->records.size());
                if (a->failed)
                    KX_FUZZ_CHECK(KnownFailure(a->error));
                // Records an entry names: the index does not hold its record numbers to the
                // table (a key may be added before its record), a reader of the record finds out.
                for (uint32_t r : a->records)
                    KX_FUZZ_CHECK(named.count(r) == 1);
            }
            // An exact search answers records of entries that carry the key.
            if (std::getenv("KX_FUZZ_VERBOSE")) {
                std::fprintf(stderr, "query '%s': %zu entries\n", text.c_str(), entries.size());
                for (const Entry& e : entries)
                    std::fprintf(stderr, "  '%s' %zu records from %u\n", e.key.c_str(),
                                 e.records.size(), e.records.empty() ? 0 : e.records[0]);
                for (uint32_t r : exact.records)
                    std::fprintf(stderr, "  exact answers %u\n", r);
            }
            for (uint32_t r : exact.records)
                KX_FUZZ_CHECK(carried.count(r) == 1);

            if (untouched && !text.empty()) {
                // The plain filter's answer, unless the answer is too large for the locks and
                // query nodes a database has (its runs then end with -1001, or the search
                // fails with -1024).
                auto same = [&](const Answer& a, const std::function<bool(const std::string&)>& f) {
                    if (a.failed && (a.error == QARDO_E_MEMORY || a.error == QARDO_E_TOO_MANY))
                        return true;
                    return a.records == Filter(original.keys, f);
                };
                KX_FUZZ_CHECK(same(exact, [&](const std::string& k) { return Cmp(k, text) == 0; }));
                KX_FUZZ_CHECK(same(prefix, [&](const std::string& k) {
                    return k.size() >= text.size() && Cmp(k, text, uint16_t(text.size())) == 0;
                }));
                if (text[0] != '*') {
                    KX_FUZZ_CHECK(same(above, [&](const std::string& k) {
                        return inclusive ? Cmp(k, text) >= 0 : Cmp(k, text) > 0;
                    }));
                }
            }
        }
    }
    // Nothing of the search wrote to the volume.
    KX_FUZZ_CHECK(kxtest::ReadFile(path) == volume);
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    const std::string index = TheOriginal().IndexBytes();
    auto query = [](uint8_t options, const std::string& text) {
        std::string q(kQueryBytes, '\0');
        q[0] = char(options);
        q.replace(1, std::min(text.size(), kQueryBytes - 1), text.substr(0, kQueryBytes - 1));
        return q;
    };
    return {query(0, "Job 4") + index,        query(4, "Job 12") + index,
            query(1, "Job 1?") + index,       query(2, "*\xE4rger") + index,
            query(0, "job 3 gravur") + index, query(5, "Job 9 Gravur") + index,
            query(8 | 4, "Job 14") + index};
}
