// The block cache and the objects inside blocks.
#include "StoreTestSupport.h"
#include "TempDir.h"

#include "components/codec/Crc16.h"
#include "components/store/QardoBlock.h"
#include "components/store/QardoCache.h"
#include "components/store/QardoObject.h"
#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace storetest;
using qardo::BlockOfId;
using qardo::OffsetOfId;

namespace {

constexpr uint8_t kKind = qardo::kKindRecordListPage; // a kind the tables never use

// A new object of `size` bytes of kKind, filled with `fill`, still locked; null on failure.
unsigned char* NewObject(void* db, uint32_t size, unsigned char fill, uint32_t* id,
                         uint8_t newBlock = 0) {
    // QardoFindSpace picks the id and QardoAllocObject claims it. The object is returned still
    // locked, for the caller to release.
    if (QardoFindSpace(id, size, kKind, newBlock, db) != 0)
        return nullptr;
    unsigned char* data = QardoAllocObject(*id, size, kKind, db);
    if (data)
        std::memset(data, fill, size);
    return data;
}

// True only when the object locks, has exactly size bytes, and every byte equals fill. The lock is
// released in either case.
bool Filled(void* db, uint32_t id, uint32_t size, unsigned char fill) {
    unsigned char* data = QardoLockObject(id, db);
    bool ok = data && QardoGetObjectSize(data) == size;
    for (uint32_t i = 0; ok && i < size; ++i)
        ok = data[i] == fill;
    if (data)
        QardoReleaseObject(data, 0, db);
    return ok;
}

void FreeById(void* db, uint32_t id) {
    unsigned char* data = QardoLockObject(id, db);
    // An ASSERT in a void helper returns only from this helper, not from the calling test.
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(QardoFreeObject(data, db), 0);
}

} // namespace

TEST(QardoCache, ObjectsPackIntoABlockAndFreedPlacesAreReused) {
    kxtest::TempDir dir;
    OpenLog log(dir.str() + "objects.vol", "");
    ASSERT_TRUE(log.ok());
    uint32_t ids[4];
    for (int i = 0; i < 4; ++i) {
        unsigned char* data = NewObject(log.db(), 100, uint8_t('A' + i), &ids[i]);
        ASSERT_NE(data, nullptr);
        // A second allocation of the same id fails while the first still holds it.
        EXPECT_EQ(QardoAllocObject(ids[i], 100, kKind, log.db()), nullptr); // taken already
        EXPECT_EQ(QardoReleaseObject(data, 1, log.db()), 0);
        // A second release of the same pointer reports QARDO_E_NOT_LOCKED rather than succeeding
        // again.
        EXPECT_EQ(QardoReleaseObject(data, 1, log.db()), QARDO_E_NOT_LOCKED);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(BlockOfId(ids[i]), BlockOfId(ids[0]));
        // Each 100-byte object takes 2 bytes more, so they lie back to back at offsets 0, 102, 204
        // and 306.
        EXPECT_EQ(OffsetOfId(ids[i]), uint32_t(102 * i));
    }
    // Holes at A and C, while D lies after C: the next objects go into the holes and never
    // over D.
    FreeById(log.db(), ids[0]);
    FreeById(log.db(), ids[2]);
    uint32_t e, f, g;
    ASSERT_NE(NewObject(log.db(), 50, 'E', &e), nullptr);
    // E takes the hole C left and F takes A's hole. G finds no hole big enough and goes after D,
    // at 306 + 102 = 408.
    EXPECT_EQ(e, ids[2]);
    QardoReleaseObject(QardoLockObjectForWrite(e, nullptr, log.db()), 1, log.db());
    ASSERT_NE(NewObject(log.db(), 100, 'F', &f), nullptr);
    EXPECT_EQ(f, ids[0]);
    ASSERT_NE(NewObject(log.db(), 100, 'G', &g), nullptr);
    EXPECT_EQ(OffsetOfId(g), 408u);
    uint8_t already = 0;
    // G is still locked from NewObject. A write lock is granted and reports already = 1, while a
    // plain lock fails.
    EXPECT_NE(QardoLockObjectForWrite(g, &already, log.db()), nullptr);
    EXPECT_EQ(already, 1);
    EXPECT_EQ(QardoLockObject(g, log.db()), nullptr);
    EXPECT_EQ(QardoGetLastError(log.db()), QARDO_E_ALREADY_LOCKED);
    for (uint32_t id : {e, f, g}) {
        unsigned char* data = QardoLockObjectForWrite(id, &already, log.db());
        QardoReleaseObject(data, 1, log.db());
    }
    EXPECT_TRUE(Filled(log.db(), ids[1], 100, 'B'));
    EXPECT_TRUE(Filled(log.db(), ids[3], 100, 'D'));
    EXPECT_TRUE(Filled(log.db(), e, 50, 'E'));
    EXPECT_TRUE(Filled(log.db(), f, 100, 'F'));
    EXPECT_TRUE(Filled(log.db(), g, 100, 'G'));
    // An offset where no object starts does not lock.
    EXPECT_EQ(QardoLockObject(qardo::MakeId(BlockOfId(g), 2013), log.db()), nullptr);
}

TEST(QardoCache, AFullBlockLeavesItsChainAndComesBackWhenFreed) {
    kxtest::TempDir dir;
    OpenLog log(dir.str() + "chain.vol", "");
    ASSERT_TRUE(log.ok());
    std::vector<uint32_t> ids(10);
    for (int i = 0; i < 10; ++i) {
        // Nine objects of 200 bytes and one of 150, each with 2 bytes more, use 9 * 202 + 152 =
        // 1970 bytes. That leaves the 44 bytes named below.
        unsigned char* data = NewObject(log.db(), i < 9 ? 200 : 150, 'x', &ids[i]);
        ASSERT_NE(data, nullptr);
        QardoReleaseObject(data, 1, log.db());
        ASSERT_EQ(BlockOfId(ids[i]), BlockOfId(ids[0]));
    }
    uint32_t full = BlockOfId(ids[0]);
    // 44 bytes left: the next object opens a new block, which drops the full one from the chain.
    uint32_t other;
    unsigned char* data = NewObject(log.db(), 100, 'y', &other);
    ASSERT_NE(data, nullptr);
    QardoReleaseObject(data, 1, log.db());
    EXPECT_NE(BlockOfId(other), full);
    uint32_t probe = 0;
    // A 150-byte request now goes to the new block, so the full block is no longer offered.
    ASSERT_EQ(QardoFindSpace(&probe, 150, kKind, 0, log.db()), 0);
    EXPECT_EQ(BlockOfId(probe), BlockOfId(other));
    // Freeing 200 bytes leaves 246 free: the block heads the chain again.
    FreeById(log.db(), ids[4]);
    ASSERT_EQ(QardoFindSpace(&probe, 150, kKind, 0, log.db()), 0);
    // The freed place itself is offered, so the old block is found before the newer one.
    EXPECT_EQ(probe, ids[4]);
}

TEST(QardoCache, TwentySlotsServeTheJobLog) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    // Past three pages of the record list (499 records each): every new page and its entry in
    // the page list must find blocks while the table and a new record are open.
    constexpr int kRecords = 1500;
    {
        OpenLog log(path, kJobLogPassword, 0, 20);
        ASSERT_TRUE(log.ok());
        // With these open arguments the cache has 6 slots, and all of them are in use after the
        // writes. The reopen then reads every record back.
        EXPECT_EQ(QardoCacheSlotCount(log.db()), 6);
        // i % 50 gives texts of 0 to 49 bytes, so record sizes vary.
        for (int i = 0; i < kRecords; ++i)
            ASSERT_TRUE(WriteTextRecord(log, {std::to_string(i), std::string(i % 50, 'p')})) << i;
        EXPECT_EQ(QardoCacheSlotsUsed(log.db()), 6);
    }
    OpenLog log(path, kJobLogPassword, 0, 20);
    ASSERT_TRUE(log.ok());
    for (int i = 0; i < kRecords; ++i)
        ASSERT_EQ(ReadTextRecord(log, i, 2),
                  (std::vector<std::string>{std::to_string(i), std::string(i % 50, 'p')}));
}

TEST(QardoCache, WhenEverySlotIsLockedNothingChanges) {
    kxtest::TempDir dir;
    OpenLog log(dir.str() + "full.vol", "", 0, 20);
    ASSERT_TRUE(log.ok());
    std::vector<unsigned char*> held;
    uint32_t id = 0;
    for (int i = 0; i < 10; ++i) {
        // 2014 bytes, the free space of an empty block by the count above, fill a whole block.
        // Each object therefore holds a block of its own locked, and allocation fails with
        // QARDO_E_MEMORY before 6 are held.
        unsigned char* data = NewObject(log.db(), 2014, 'z', &id, 1);
        if (!data)
            break;
        held.push_back(data);
    }
    ASSERT_LT(held.size(), 6u);
    EXPECT_EQ(QardoGetLastError(log.db()), QARDO_E_MEMORY);
    uint32_t before = 0, after = 0;
    QardoFindSpace(&before, 10, kKind, 1, log.db());
    EXPECT_EQ(NewObject(log.db(), 10, 'q', &id, 1), nullptr);
    QardoFindSpace(&after, 10, kKind, 1, log.db());
    EXPECT_EQ(before, after); // no block was counted
    QardoReleaseObject(held.back(), 1, log.db());
    held.pop_back();
    unsigned char* data = NewObject(log.db(), 10, 'q', &id, 1);
    ASSERT_NE(data, nullptr);
    // Once one slot is free, the same block that was probed before is handed out.
    EXPECT_EQ(id, after);
    QardoReleaseObject(data, 1, log.db());
    for (unsigned char* d : held)
        QardoReleaseObject(d, 1, log.db());
}

TEST(QardoCache, ARecordLeftOpenAtCloseStaysReadable) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "open.vol";
    {
        OpenLog log(path, "");
        ASSERT_TRUE(log.ok());
        ASSERT_TRUE(WriteTextRecord(log, {"kept"}));
        // A record read and a new record are both left open. Closing the database reports
        // QARDO_E_LOCKED_AT_CLOSE, yet after reopening both records exist and the new one can be
        // cleared and written.
        QardoRecord* open = QardoReadRecord(0, log.table, log.db());
        ASSERT_NE(open, nullptr);
        ASSERT_NE(QardoNewRecord(log.table, nullptr, log.db()), nullptr);
        QardoCloseTable(log.table, log.db());
        log.table = nullptr;
        EXPECT_EQ(QardoCloseDatabase(log.db()), QARDO_E_LOCKED_AT_CLOSE);
        EXPECT_EQ(QardoCloseDatabase(log.db()), 0); // a second close does nothing
    }
    OpenLog log(path, "");
    ASSERT_TRUE(log.ok());
    EXPECT_EQ(QardoGetRecordCount(log.table, log.db()), 2u);
    EXPECT_EQ(ReadTextRecord(log, 0, 1), std::vector<std::string>{"kept"});
    QardoRecord* r = QardoClearRecord(1, log.table, log.db());
    ASSERT_NE(r, nullptr);
    QardoField* f = QardoAddField(r, QARDO_FIELD_TEXT, 0, 3, log.db());
    QardoSetFieldValue(f, QARDO_FIELD_TEXT, "new", log.db());
    EXPECT_EQ(QardoCloseRecord(r, 1, log.table, log.db()), 0);
    EXPECT_EQ(ReadTextRecord(log, 1, 1), std::vector<std::string>{"new"});
}

TEST(QardoCache, AWriteThatCannotPlaceItsPiecesKeepsTheOldRecord) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "rewrite.vol";
    {
        OpenLog log(path, "", 0, 20);
        ASSERT_TRUE(log.ok());
        ASSERT_TRUE(WriteTextRecord(log, {"old text", std::string(3000, 'o')}));
    }
    OpenLog log(path, "", 0, 20);
    ASSERT_TRUE(log.ok());
    QardoRecord* r = QardoReadRecord(0, log.table, log.db());
    ASSERT_NE(r, nullptr);
    // The record holds fields 0 and 1. Field 2 is added with 5000 bytes, more than a block holds.
    QardoField* f = QardoAddField(r, QARDO_FIELD_TEXT, 2, 5000, log.db());
    ASSERT_NE(f, nullptr);
    QardoSetFieldValue(f, QARDO_FIELD_TEXT, std::string(5000, 'n').c_str(), log.db());
    // Pin every free slot so that no piece can be placed.
    std::vector<unsigned char*> held;
    uint32_t id;
    while (unsigned char* data = NewObject(log.db(), 2014, 'z', &id, 1))
        held.push_back(data);
    // The write fails. After the slots are released, fields 0 and 1 read as before and field 2 is
    // absent.
    EXPECT_NE(QardoCloseRecord(r, 1, log.table, log.db()), 0);
    for (unsigned char* d : held)
        QardoReleaseObject(d, 1, log.db());
    EXPECT_EQ(ReadField(log, 0, 0), "old text");
    EXPECT_EQ(ReadField(log, 0, 1), std::string(3000, 'o'));
    EXPECT_EQ(ReadField(log, 0, 2), "<none>");
    // With room again the rewrite goes through, and the old pieces are given back.
    r = QardoReadRecord(0, log.table, log.db());
    ASSERT_NE(r, nullptr);
    f = QardoAddField(r, QARDO_FIELD_TEXT, 2, 5, log.db());
    QardoSetFieldValue(f, QARDO_FIELD_TEXT, "added", log.db());
    EXPECT_EQ(QardoCloseRecord(r, 1, log.table, log.db()), 0);
    EXPECT_EQ(ReadField(log, 0, 1), std::string(3000, 'o'));
    EXPECT_EQ(ReadField(log, 0, 2), "added");
}

TEST(QardoCache, FlushMakesTheWrittenRecordsDurable) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    std::string copy = dir.str() + "COPY.VOL";
    {
        OpenLog log(path);
        ASSERT_TRUE(log.ok());
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(WriteTextRecord(log, {"durable " + std::to_string(i)}));
        EXPECT_EQ(QardoFlushDatabase(log.db()), 0);
        // What a crash right now would leave behind.
        kxtest::WriteFile(copy, kxtest::ReadFile(path));
    }
    OpenLog log(copy);
    ASSERT_TRUE(log.ok());
    ASSERT_EQ(QardoGetRecordCount(log.table, log.db()), 50u);
    EXPECT_EQ(ReadTextRecord(log, 49, 1), std::vector<std::string>{"durable 49"});
}

TEST(QardoCache, ClosingAStateThatWasNeverOpenedDoesNothing) {
    // A state buffer that no open ever wrote. Closing it returns 0, and it reports no tables; a
    // null state reports QARDO_E_MEMORY instead.
    StateBuffer state = NewState();
    std::memset(state.get(), 0xA5, kJobLogStateBytes);
    // One user is taken here. The single release afterwards finding it shows the close did not
    // release the CRC module.
    ASSERT_EQ(Crc16Init(), 1);
    EXPECT_EQ(QardoCloseDatabase(state.get()), 0);
    EXPECT_EQ(QardoCloseDatabase(nullptr), QARDO_E_MEMORY);
    EXPECT_EQ(QardoGetTableCount(state.get()), 0u);
    // The CRC module's users stay balanced: one release frees it, the next finds nothing.
    EXPECT_EQ(Crc16Release(), 1);
    EXPECT_EQ(Crc16Release(), -1);
}

namespace {

// Makes a file impossible to open for writing, also for the superuser (immutable flag) where the
// file system allows it; undone when the object goes.
class WriteProtect {
public:
    explicit WriteProtect(const std::string& path) : m_path(path) {
        // Permission bits bind every user except the superuser, so removing write permission is
        // enough for others. Root needs the immutable flag, which may fail where the file system
        // lacks it, and the test then skips.
        if (geteuid() != 0) {
            std::filesystem::permissions(path, std::filesystem::perms::owner_read);
            m_done = true;
            return;
        }
        m_done = SetImmutable(true);
    }
    ~WriteProtect() {
        // Only the immutable flag is undone; the permission change is left as it is.
        if (m_done && geteuid() == 0)
            SetImmutable(false);
    }
    bool done() const { return m_done; }

private:
    bool SetImmutable(bool on) {
        int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        // The inode flags are read, changed and written back, so other flags are kept.
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
    std::string m_path;
    bool m_done = false;
};

} // namespace

TEST(QardoCache, AVolumeThatOnlyOpensForReadingMakesTheDatabaseReadOnly) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    {
        OpenLog log(path, "");
        ASSERT_TRUE(WriteTextRecord(log, {"before"}));
    }
    WriteProtect protect(path);
    if (!protect.done())
        GTEST_SKIP() << "the file system cannot make the volume read-only";
    // The file's bytes are kept, to show that a read-only open, a refused new record and a flush
    // leave the file unchanged.
    const std::string bytes = kxtest::ReadFile(path);
    {
        OpenLog log(path, "");
        EXPECT_EQ(log.openStatus, QARDO_READ_ONLY_OPEN);
        ASSERT_NE(log.table, nullptr);
        EXPECT_EQ(QardoNewRecord(log.table, nullptr, log.db()), nullptr);
        EXPECT_EQ(QardoGetLastError(log.db()), QARDO_E_READ_ONLY);
        EXPECT_EQ(ReadTextRecord(log, 0, 1), std::vector<std::string>{"before"});
        EXPECT_EQ(QardoFlushDatabase(log.db()), 0);
    }
    EXPECT_TRUE(kxtest::ReadFile(path) == bytes);
    // With a journal beside it, a volume that cannot be rolled back is not opened.
    kxtest::WriteFile(path + "-journal", "KXJ1");
    uint16_t volume;
    EXPECT_EQ(QardoOpenVolume(path.c_str(), &volume), QARDO_E_IO);
}
