// The record store's volume open, journal recovery included, and its record reads on any
// volume and journal. The first byte says whether a journal lies beside the volume (then the
// next two bytes give its length) and whether the database opens for reading only.
// A volume without a journal, opened for reading, is never changed; a journal changes the
// volume only by putting back blocks it holds, never beyond the size the volume had; reads of
// any record give an error or a record, and a volume opened for writing reads again.
#include "FuzzTarget.h"
#include "LzoBlock.h"
#include "TempDir.h"
#include "VolumeBuilder.h"
#include "tests/components/store/StoreTestSupport.h"

#include "components/store/Qardo.h"
#include "components/store/QardoCollation.h"
#include "components/store/QardoCompress.h"
#include "components/store/QardoIndex.h"
#include "components/store/QardoJournal.h"
#include "components/store/QardoQuery.h"
#include "components/store/QardoVolume.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const kxtest::TempDir& Folder() {
    static const kxtest::TempDir folder;
    return folder;
}

enum : uint8_t { kWithJournal = 1, kWritable = 2 };

// Reads the first records' fields; the bytes stay with the store.
uint32_t ReadRecords(const storetest::OpenLog& log) {
    if (!log.table)
        return 0;
    const uint32_t count = QardoGetRecordCount(log.table, log.db());
    for (uint32_t i = 0; i < std::min<uint32_t>(count + 1, 32); ++i)
        storetest::ReadTextRecord(log, i, 8);
    return count;
}

// Reads the table's indexes: every page of each tree, a search, the records of all keys. Every
// query node taken is given back.
void ReadIndexes(const storetest::OpenLog& log) {
    if (!log.table)
        return;
    const uint32_t count = QardoGetIndexCount(log.table);
    for (uint16_t n = 0; n < std::min<uint32_t>(count, 4); ++n) {
        QardoIndex* index = QardoOpenIndex(log.table, n, log.db());
        if (!index)
            continue;
        QardoWalkTree(index, QardoIndexRoot(index), log.db());
        uint8_t prefix = 0, exact = 0;
        if (QardoIndexEntry* entry = QardoFindEntry(index, "Job", &prefix, &exact, log.db()))
            QardoReleaseEntry(index, entry, 0, log.db());
        if (QardoQueryNode* all = QardoOpenIndexRecords(index, log.db()))
            QardoFreeNode(all, log.db());
        QardoCloseIndex(index, 0, log.db());
    }
    KX_FUZZ_CHECK(QardoNodesInUse(log.db()) == 0);
}

// Every block of `after` is the block of `before` at its place or one the journal holds.
bool OnlyJournalBlocks(const std::string& before, const std::string& after,
                       const std::string& journal) {
    for (size_t at = 0; at < after.size(); at += kQardoBlockSize) {
        const std::string block = after.substr(at, kQardoBlockSize);
        if (before.compare(at, block.size(), block) != 0 &&
            journal.find(block) == std::string::npos)
            return false;
    }
    return true;
}

uint32_t Fnv(const std::string& bytes) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

std::string BE32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string journal;
    if (flags & kWithJournal) {
        if (rest.size() < 2)
            return 0;
        const size_t length =
            std::min<size_t>(uint8_t(rest[0]) << 8 | uint8_t(rest[1]), rest.size() - 2);
        journal = rest.substr(2, length);
        rest.erase(0, 2 + length);
    }
    const std::string& volume = rest;
    const std::string path = Folder().str() + "KXLOG.VOL";
    const std::string journalPath = QardoJournal::PathOf(path);
    kxtest::WriteFile(path, volume);
    std::filesystem::remove(journalPath);
    if (flags & kWithJournal)
        kxtest::WriteFile(journalPath, journal);

    if (flags & kWithJournal) {
        // Recovery alone, before a database session may legitimately grow the volume.
        QardoInit();
        uint16_t number = 0;
        if (QardoOpenVolume(path.c_str(), &number) == 0)
            QardoCloseVolume(number);
        QardoExit();
        const std::string recovered = kxtest::ReadFile(path);
        KX_FUZZ_CHECK(recovered.size() <= volume.size());
        KX_FUZZ_CHECK(OnlyJournalBlocks(volume, recovered, journal));
    }
    {
        const std::string before = kxtest::ReadFile(path);
        storetest::OpenLog log(path, "", (flags & kWritable) ? 0 : 1);
        const std::string opened = kxtest::ReadFile(path);
        if (!(flags & kWritable) && !std::filesystem::exists(journalPath))
            KX_FUZZ_CHECK(opened == before);
        ReadRecords(log);
        ReadIndexes(log);
        if (!(flags & kWritable))
            KX_FUZZ_CHECK(kxtest::ReadFile(path) == opened);
    }
    if (flags & kWritable) {
        // What the writable session left opens and reads again.
        std::filesystem::remove(journalPath);
        storetest::OpenLog again(path, "", 1);
        ReadRecords(again);
        ReadIndexes(again);
    }
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    std::vector<std::string> volumes;
    fixtures::VolumeBuilder empty;
    volumes.push_back(empty.Bytes());
    fixtures::VolumeBuilder texts;
    const std::string fields = fixtures::TextFields({"Job 1", "Standard", std::string(300, 'a')});
    texts.AddRecord(uint32_t(fields.size()), fields);
    texts.AddRecord(uint32_t(fields.size()), fields, 100);
    const std::vector<unsigned char> lzo =
        fixtures::LzoBlock(std::vector<unsigned char>(fields.begin(), fields.end()));
    texts.AddRecord(uint32_t(fields.size()) | uint32_t(QARDO_METHOD_LZO) << 24,
                    std::string(lzo.begin(), lzo.end()));
    volumes.push_back(texts.Bytes());
    {
        // A volume the store wrote itself, with records and an index over their names.
        const std::string path = Folder().str() + "SEED.VOL";
        std::filesystem::remove(path);
        {
            storetest::OpenLog log(path, "");
            for (int i = 0; i < 40; ++i)
                storetest::WriteTextRecord(log, {"Job " + std::to_string(i % 7), "Standard"});
            uint16_t number = 0;
            if (QardoIndex* index =
                    QardoCreateIndex(log.table, "by name", QARDO_KEY_TEXT, &number, 3, log.db())) {
                for (uint32_t i = 0; i < 40; ++i)
                    QardoAddKey(index,
                                ("Job " + std::to_string(i % 7) + std::string(i, 'x')).c_str(), i,
                                log.db());
                QardoCloseIndex(index, 1, log.db());
            }
        }
        volumes.push_back(kxtest::ReadFile(path));
        std::filesystem::remove(path);
    }

    std::vector<std::string> seeds;
    for (const std::string& v : volumes) {
        seeds.push_back(std::string(1, '\0') + v);
        seeds.push_back(std::string(1, char(kWritable)) + v);
        // A journal that puts back block 2 of the database as it was, and cuts the volume to
        // its committed size.
        const std::string block = v.substr(fixtures::At(2, 0), kQardoBlockSize);
        const std::string entry = BE32(3) + block;
        const std::string j =
            std::string("KXJ1") + BE32(0) + BE32(uint32_t(v.size())) + entry + BE32(Fnv(entry));
        std::string damaged = v;
        damaged[fixtures::At(2, 100)] ^= 0x5A;
        const std::string length = {char(j.size() >> 8), char(j.size())};
        seeds.push_back(std::string(1, char(kWithJournal)) + length + j + damaged);
        seeds.push_back(std::string(1, char(kWithJournal | kWritable)) + length + j + damaged +
                        std::string(kQardoBlockSize, 'z'));
    }
    return seeds;
}
