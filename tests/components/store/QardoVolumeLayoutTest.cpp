// Volume files byte by byte: what the store writes, what it reads from volumes built from the
// layout alone, and what it does with damaged ones.
#include "StoreTestSupport.h"
#include "TempDir.h"
#include "VolumeBuilder.h"

#include "platform/ByteOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

using namespace storetest;

namespace {

const unsigned char* U(const std::string& s, size_t at) {
    return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

std::string WriteLog(const std::string& path, const char* password, int records) {
    {
        OpenLog log(path, password);
        EXPECT_TRUE(log.ok());
        for (int i = 0; i < records; ++i)
            EXPECT_TRUE(WriteTextRecord(log, {"job " + std::to_string(i), "x", "y"}));
    }
    return kxtest::ReadFile(path);
}

// Opens "KORVEXLOG" without password read-only or writable: the status.
int16_t OpenStatus(const std::string& path, uint8_t flags = 0, const char* password = "") {
    uint16_t volume;
    if (QardoOpenVolume(path.c_str(), &volume) != 0)
        return QARDO_E_IO;
    StateBuffer state = NewState();
    int16_t rc = QardoOpenDatabase(volume, "KORVEXLOG", password, flags, 40, state.get());
    QardoCloseDatabase(state.get());
    QardoCloseVolume(volume);
    return rc;
}

} // namespace

// For both an unprotected and a password volume this checks the byte layout left after 20 records:
// a 2048-byte banner area, then whole 2048-byte blocks, each with a header in bytes 0 to 31 and a
// 2016-byte data area.
TEST(QardoVolumeLayout, WrittenVolumeHasBannerChecksummedBlocksAndRoot) {
    kxtest::TempDir dir;
    for (const char* password : {"", kJobLogPassword}) {
        SCOPED_TRACE(password);
        std::string path = dir.str() + (password[0] ? "pw.vol" : "plain.vol");
        std::string file = WriteLog(path, password, 20);
        // The size must be whole 2048-byte units; at least six of them are expected after 20
        // records.
        ASSERT_EQ(file.size() % 2048, 0u);
        ASSERT_GE(file.size(), 2048u * 6);
        EXPECT_EQ(file.substr(0, 8), "QARDO - ");
        // Every byte from the end of the banner's zero-terminated text up to offset 2048 must be
        // zero. find_first_not_of returns npos if the whole file is zero from there on, which also
        // passes.
        EXPECT_GE(file.find_first_not_of('\0', std::strlen(file.c_str())), 2048u); // zero after

        // The first 2048 bytes are the banner, so a 14336-byte file holds 14336 / 2048 - 1 = 6
        // blocks.
        size_t blocks = file.size() / 2048 - 1;
        for (uint32_t b = 0; b < blocks; ++b) {
            SCOPED_TRACE(b);
            const unsigned char* block = U(file, fixtures::At(b, 0));
            // Bytes 0 to 3 of each header hold the block's own number, big-endian.
            EXPECT_EQ(GetBE32(block), b);
            // The checksum at bytes 24 and 25 covers exactly the data area, bytes 32 to 2047 (2016
            // bytes), not the header.
            EXPECT_EQ(GetBE16(block + 24), fixtures::Crc16Arc(block + 32, 2016));
            for (int at : {8, 9, 10, 11, 12, 13, 14, 15, 22, 23, 26, 27, 28, 29})
                EXPECT_EQ(block[at], 0) << at;
            uint8_t mode = block[31];
            // Byte 31 is the scramble mode: 0 without a password; with one, block 0 has 2 and
            // every other block has 1.
            EXPECT_EQ(mode, password[0] ? (b == 0 ? 2 : 1) : 0);
            // Byte 30 is the block's kind. The chain test reads the root's head list by kind, so
            // kinds index that list.
            EXPECT_TRUE(block[30] >= 1 && block[30] <= 11);
            // Bytes 18 and 19 count the used bytes of the data area, which can never exceed its
            // 2016 bytes.
            EXPECT_LE(GetBE16(block + 18), 2016);
        }
        const unsigned char* rootBlock = U(file, fixtures::At(0, 0));
        // Block 0 is always of kind 8, the root's kind.
        EXPECT_EQ(rootBlock[30], 8);
        // Only the unprotected root is readable as plain bytes, so its fields are checked only
        // without a password.
        if (!password[0]) {
            const unsigned char* root = rootBlock + 32;
            EXPECT_EQ(GetBE16(root), 268); // size, lock flag clear
            EXPECT_EQ(GetBE32(root + 2), blocks);
            // The first field after the size is the block count, which must match the file; the
            // next one is a fixed 300.
            EXPECT_EQ(GetBE32(root + 2 + 4), 300u);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(root + 2 + 8)), "KORVEXLOG");
            for (int i = 0; i < 32; ++i)
                EXPECT_EQ(root[2 + 168 + i], 0);
            // The chain heads begin 200 bytes into the root's body, four bytes per kind. Kind 8
            // sits at 2 + 200 + 4 * 8 = 234, and its head is block 0, the root block itself.
            EXPECT_EQ(GetBE32(root + 2 + 200 + 4 * 8), 0u);
        }
    }
}

TEST(QardoVolumeLayout, NewEmptyFileGetsBannerAndRootBlock) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "new.vol";
    // A writable open of a path that does not exist yet creates the volume and writes a banner and
    // a root block.
    EXPECT_EQ(OpenStatus(path), 0);
    std::string file = kxtest::ReadFile(path);
    ASSERT_GE(file.size(), 2 * 2048u);
    EXPECT_EQ(file.substr(0, 8), "QARDO - ");
    EXPECT_EQ(U(file, fixtures::At(0, 30))[0], 8);
    // A read-only open of an empty file makes nothing.
    std::string empty = dir.str() + "empty.vol";
    kxtest::WriteFile(empty, "");
    // Flags 1 asks for read-only, and the open must fail rather than build a volume.
    EXPECT_NE(OpenStatus(empty, 1), 0);
    EXPECT_EQ(kxtest::ReadFile(empty), "");
}

// One record is written twice with the same content, once without and once with a password. The
// scrambled data areas differ from the plain ones, and so do their checksums. This shows the
// checksum is taken over the stored, scrambled bytes.
TEST(QardoVolumeLayout, ChecksumCoversTheScrambledBytes) {
    kxtest::TempDir dir;
    std::string plain = WriteLog(dir.str() + "a.vol", "", 1);
    std::string scrambled = WriteLog(dir.str() + "b.vol", kJobLogPassword, 1);
    ASSERT_EQ(plain.size(), scrambled.size());
    // The table's block holds the same objects in both; only the scrambling differs.
    for (uint32_t b = 1; b < plain.size() / 2048 - 1; ++b) {
        EXPECT_NE(plain.substr(fixtures::At(b, 32), 2016),
                  scrambled.substr(fixtures::At(b, 32), 2016));
        EXPECT_NE(GetBE16(U(plain, fixtures::At(b, 24))),
                  GetBE16(U(scrambled, fixtures::At(b, 24))));
    }
}

// This volume is built from the layout rules alone, not by the store. Reading it back shows the
// reader accepts independently made files, including an empty field, a 300-byte field, records
// split across pieces and a record with no data.
TEST(QardoVolumeLayout, ReadsAVolumeBuiltFromTheLayout) {
    kxtest::TempDir dir;
    fixtures::VolumeBuilder builder;
    std::vector<std::string> texts = {"first", "second", "", std::string(300, 'x')};
    builder.AddRecord(uint32_t(fixtures::TextFields(texts).size()), fixtures::TextFields(texts));
    std::string big = fixtures::TextFields({std::string(2006, 'a')}); // 2010 stored bytes
    builder.AddRecord(uint32_t(big.size()), big);
    std::string bigger = fixtures::TextFields({std::string(2007, 'b')}); // 2010 + 1
    builder.AddRecord(uint32_t(bigger.size()), bigger);
    builder.AddRecord(0, ""); // no data
    std::string path = dir.str() + "KXLOG.VOL";
    kxtest::WriteFile(path, builder.Bytes());

    // Flags 1 opens read-only, so the built file is only read.
    OpenLog log(path, "", 1);
    ASSERT_EQ(log.openStatus, 0);
    ASSERT_NE(log.table, nullptr);
    ASSERT_EQ(QardoGetRecordCount(log.table, log.db()), 4u);
    // Record 0 is read as four fields, the empty one included.
    EXPECT_EQ(ReadTextRecord(log, 0, 4), texts);
    EXPECT_EQ(ReadField(log, 1, 0), std::string(2006, 'a'));
    EXPECT_EQ(ReadField(log, 2, 0), std::string(2007, 'b'));
    QardoRecord* empty = QardoReadRecord(3, log.table, log.db());
    ASSERT_NE(empty, nullptr);
    // A record of length 0 has no first field, yet it still reads and closes without error.
    EXPECT_EQ(QardoFirstField(empty), nullptr);
    EXPECT_EQ(QardoCloseRecord(empty, 0, log.table, log.db()), 0);
}

// Field texts of 2006 and 2007 bytes take 4 more bytes each once stored: 2010 and 2011 bytes. The
// walk over the stored pieces shows 2010 as the largest piece, so the second record is split into
// 2010 + 1.
TEST(QardoVolumeLayout, StoredRecordsTakePiecesOfAtMost2010Bytes) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "pieces.vol";
    {
        // The inner scope ends the OpenLog before the file is read back.
        OpenLog log(path, "");
        ASSERT_TRUE(log.ok());
        ASSERT_TRUE(WriteTextRecord(log, {std::string(2006, 'a')}));
        ASSERT_TRUE(WriteTextRecord(log, {std::string(2007, 'b')}));
    }
    // Count the pieces in the kind-1 blocks: one of 2010 bytes, then one of 2010 and one of 1.
    std::string file = kxtest::ReadFile(path);
    std::vector<uint16_t> pieceSizes;
    for (uint32_t b = 0; b < file.size() / 2048 - 1; ++b) {
        const unsigned char* block = U(file, fixtures::At(b, 0));
        // Only blocks of kind 1 hold pieces; every other kind is skipped.
        if (block[30] != 1)
            continue;
        // Pieces are packed one after another up to the used-byte count at header bytes 18 and 19.
        // The bound at + 2 <= 2016 keeps each size word read inside the data area.
        for (uint32_t at = 0; at + 2 <= 2016 && at < GetBE16(block + 18);) {
            // The top bit of the size word is masked off; the damage cases set that bit as a lock
            // flag.
            uint16_t size = GetBE16(block + 32 + at) & 0x7FFF;
            // The stored size counts 4 bytes besides the payload, so a size of 2014 is a 2010-byte
            // piece.
            pieceSizes.push_back(uint16_t(size - 4));
            // A piece takes its 2-byte size word plus its size, rounded up to even. A 1-byte piece
            // has size 5 and takes 2 + 5 + 1 = 8 bytes; a size of 2014 takes 2016, filling the
            // block.
            at += 2 + size + (size & 1);
        }
    }
    std::sort(pieceSizes.begin(), pieceSizes.end());
    EXPECT_EQ(pieceSizes, (std::vector<uint16_t>{1, 2010, 2010}));
}

// Each case damages a copy of a built two-record volume. Record 1 is 3000 bytes, so it spans two
// pieces. Going by the cases' own labels, its header is in block 10 and its pieces in blocks 12
// and 13. Each case gives the open's status, whether record 1 still reads, and otherwise the error
// it leaves. In every case the file must come out byte for byte unchanged.
TEST(QardoVolumeLayout, DamagedVolumesGiveAStatusAndStayAsTheyWere) {
    kxtest::TempDir dir;
    fixtures::VolumeBuilder builder;
    std::string good = fixtures::TextFields({"intact record"});
    builder.AddRecord(uint32_t(good.size()), good);
    std::string second = fixtures::TextFields({std::string(3000, 's')}); // two pieces
    builder.AddRecord(uint32_t(second.size()), second);
    const std::string pristine = builder.Bytes();

    using Damage = void (*)(std::string&);
    struct Case {
        const char* what;
        Damage damage;
        int16_t open;         // status of the open
        bool record1Reads;    // record 1 still reads back
        int16_t record1Error; // else its last error
        uint8_t flags = 0;    // of the open: non-zero read-only
    };
    const Case cases[] = {
        {"flipped byte in the root block", [](std::string& f) { f[fixtures::At(0, 100)] ^= 1; },
         QARDO_E_CHECKSUM, false, 0},
        {"flipped byte in a piece", [](std::string& f) { f[fixtures::At(12, 900)] ^= 1; }, 0, false,
         QARDO_E_CHECKSUM},
        {"checksum 0 turns the check off",
         [](std::string& f) {
             // The root body begins at 32 + 2; the text flipped here lies 72 bytes into it.
             f[fixtures::At(0, 32 + 2 + 72)] ^= 1; // version text of the root
             // Zeroing both checksum bytes makes the flipped byte go unnoticed: a checksum of 0 is
             // not checked.
             f[fixtures::At(0, 24)] = f[fixtures::At(0, 25)] = 0;
         },
         0, true, 0},
        {"lock bit set on the root and a record header",
         [](std::string& f) {
             // The 0x80 bit is set on the first byte of the root's size word and of record 1's
             // header. Both blocks are restamped so only the lock bit differs; the open and the
             // reads must still work.
             f[fixtures::At(0, 32)] |= char(0x80);
             f[fixtures::At(10, 32 + 14)] |= char(0x80);
             // Restamping after each edit lets the damage get past the checksum to the structure
             // behind it. The random-damage test relies on the same step.
             fixtures::Restamp(f, 0);
             fixtures::Restamp(f, 10);
         },
         0, true, 0},
        {"unknown scramble mode", [](std::string& f) { f[fixtures::At(0, 31)] = 3; },
         QARDO_E_PASSWORD, false, 0},
        {"password mode without password", [](std::string& f) { f[fixtures::At(12, 31)] = 1; }, 0,
         false, QARDO_E_PASSWORD},
        {"wrong banner", [](std::string& f) { f[3] = 'X'; }, QARDO_E_NOT_VOLUME, false, 0},
        {"shorter than a block", [](std::string& f) { f.resize(1000); }, QARDO_E_NOT_VOLUME, false,
         0},
        // The root counts blocks the file no longer holds: records written now would be lost.
        {"truncated inside record 1's last piece",
         [](std::string& f) { f.resize(fixtures::At(13, 700)); }, QARDO_E_NOT_VOLUME, false, 0},
        {"truncated inside record 1's last piece, read-only",
         [](std::string& f) { f.resize(fixtures::At(13, 700)); }, 0, false, QARDO_E_PAST_END, 1},
        {"block number differs", [](std::string& f) { f[fixtures::At(12, 3)] = 40; }, 0, false,
         QARDO_E_CHECKSUM},
        {"cyclic piece chain",
         [](std::string& f) {
             // record 1's second piece points back at its first
             PutBE32(reinterpret_cast<unsigned char*>(&f[fixtures::At(13, 34)]),
                     fixtures::Id(12, 0));
             // Block 13's piece now links to the first piece at block 12 through the 4 bytes after
             // its size word. Reading record 1 must end with a checksum error instead of looping.
             fixtures::Restamp(f, 13);
         },
         0, false, QARDO_E_CHECKSUM},
        {"record length beyond its pieces",
         [](std::string& f) {
             // The record length in record 1's header, 52 bytes into block 10, becomes 0x00FFFFFF,
             // far more than its pieces hold.
             PutBE32(reinterpret_cast<unsigned char*>(&f[fixtures::At(10, 32 + 14 + 2 + 4)]),
                     0x00FFFFFF);
             fixtures::Restamp(f, 10);
         },
         0, false, QARDO_E_CHECKSUM},
        {"field size beyond its record",
         [](std::string& f) {
             f[fixtures::At(12, 32 + 2 + 4 + 2)] = char(0x7F);
             fixtures::Restamp(f, 12);
         },
         0, false, QARDO_E_CHECKSUM},
        {"unknown record method",
         [](std::string& f) {
             // This writes the first byte of the same word the length case changes, leaving the
             // other three bytes as they were.
             f[fixtures::At(10, 32 + 14 + 2 + 4)] = 0x10;
             fixtures::Restamp(f, 10);
         },
         0, false, QARDO_E_CHECKSUM},
        {"piece size beyond its block",
         [](std::string& f) {
             // 0x7FFF is the largest size the masked size word can hold, far more than a 2016-byte
             // block.
             PutBE16(reinterpret_cast<unsigned char*>(&f[fixtures::At(12, 32)]), 0x7FFF);
             fixtures::Restamp(f, 12);
         },
         0, false, QARDO_E_CHECKSUM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the undamaged bytes and reuses one path, so no damage carries
        // over into the next case.
        std::string file = pristine;
        c.damage(file);
        std::string path = dir.str() + "damaged.vol";
        kxtest::WriteFile(path, file);
        {
            OpenLog log(path, "", c.flags);
            EXPECT_EQ(log.openStatus, c.open);
            // Record 0 lives apart from the damaged spots, so it must still read back whenever the
            // open succeeds.
            if (log.openStatus == 0) {
                ASSERT_NE(log.table, nullptr);
                EXPECT_EQ(QardoGetRecordCount(log.table, log.db()), 2u);
                EXPECT_EQ(ReadTextRecord(log, 0, 1), std::vector<std::string>{"intact record"});
                QardoRecord* r = QardoReadRecord(1, log.table, log.db());
                EXPECT_EQ(r != nullptr, c.record1Reads);
                if (r)
                    EXPECT_EQ(QardoCloseRecord(r, 0, log.table, log.db()), 0);
                else
                    EXPECT_EQ(QardoGetLastError(log.db()), c.record1Error);
            }
        }
        // Nothing was written: the damaged volume is exactly as it was.
        EXPECT_EQ(kxtest::ReadFile(path), file);
    }
}

TEST(QardoVolumeLayout, CountsBeyondTheFileAreClamped) {
    kxtest::TempDir dir;
    fixtures::VolumeBuilder builder;
    std::string rec = fixtures::TextFields({"only"});
    builder.AddRecord(uint32_t(rec.size()), rec);
    std::string file = builder.Bytes();
    // The table claims a million records; its record list holds one.
    PutBE32(reinterpret_cast<unsigned char*>(&file[fixtures::At(3, 32 + 2 + 66)]), 1000000);
    fixtures::Restamp(file, 3);
    std::string path = dir.str() + "KXLOG.VOL";
    kxtest::WriteFile(path, file);
    {
        OpenLog log(path, "", 1);
        ASSERT_EQ(log.openStatus, 0);
        // The reported count is cut down to the one record the list holds, and index 1 reads as
        // missing.
        EXPECT_EQ(QardoGetRecordCount(log.table, log.db()), 1u);
        EXPECT_EQ(QardoReadRecord(1, log.table, log.db()), nullptr);
    }
    // A record list whose count exceeds its pages is no list: the table does not open.
    file = builder.Bytes();
    // Here the record list's own count, 36 bytes into block 4's data area, becomes 5000. The
    // database still opens, but the table is refused.
    PutBE32(reinterpret_cast<unsigned char*>(&file[fixtures::At(4, 32 + 2 + 2)]), 5000);
    fixtures::Restamp(file, 4);
    kxtest::WriteFile(path, file);
    OpenLog log(path, "", 1);
    EXPECT_EQ(log.openStatus, 0);
    EXPECT_EQ(log.table, nullptr);
}

// The volume is wrapped in an ISO image under different file identifiers. Only the lowercase name
// for volume 000 is found, with or without ";1". A writable request on it succeeds but returns
// QARDO_READ_ONLY_OPEN, while a read-only request returns 0.
TEST(QardoVolumeLayout, VolumeInsideAnIsoImage) {
    kxtest::TempDir dir;
    fixtures::VolumeBuilder builder;
    std::string rec = fixtures::TextFields({"from the disc"});
    builder.AddRecord(uint32_t(rec.size()), rec);
    struct Case {
        const char* identifier;
        int16_t writable;
        int16_t readOnly;
    };
    const Case cases[] = {
        {"qardo000.vol;1", QARDO_READ_ONLY_OPEN, 0}, // a version suffix is fine
        {"qardo000.vol", QARDO_READ_ONLY_OPEN, 0},
        {"QARDO000.VOL;1", QARDO_E_NOT_VOLUME, QARDO_E_NOT_VOLUME}, // case counts
        {"qardo001.vol;1", QARDO_E_NOT_VOLUME, QARDO_E_NOT_VOLUME}, // volume 0 looks for 000
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        std::string path = dir.str() + "disc.iso";
        std::string image = fixtures::WrapInIso(builder.Bytes(), c.identifier);
        kxtest::WriteFile(path, image);
        EXPECT_EQ(OpenStatus(path, 0), c.writable);
        EXPECT_EQ(OpenStatus(path, 1), c.readOnly);
        if (c.writable == QARDO_READ_ONLY_OPEN) {
            // Even when opened with flags 0, the image gives a usable table, but creating records
            // or tables is refused.
            OpenLog log(path, "", 0);
            EXPECT_EQ(log.openStatus, QARDO_READ_ONLY_OPEN);
            ASSERT_NE(log.table, nullptr);
            EXPECT_EQ(ReadTextRecord(log, 0, 1), std::vector<std::string>{"from the disc"});
            // The database is read-only: every change is refused.
            EXPECT_EQ(QardoNewRecord(log.table, nullptr, log.db()), nullptr);
            EXPECT_EQ(QardoGetLastError(log.db()), QARDO_E_READ_ONLY);
            EXPECT_EQ(QardoCreateTable("T", nullptr, log.db()), nullptr);
        }
        // No open may change the image, whether it succeeded or failed.
        EXPECT_EQ(kxtest::ReadFile(path), image);
    }
}

// The fixed seed makes every run draw the same 400 damage patterns. The test only needs the store
// to return; reads and writes may fail.
TEST(QardoVolumeLayout, RandomDamageNeverCrashesOrHangs) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    const std::string pristine = WriteLog(path, "", 60);
    const size_t blocks = pristine.size() / 2048 - 1;
    std::mt19937 rng(20240501);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::string file = pristine;
        // A few bytes of one block's header or data, with a checksum that fits again, so that
        // the damage reaches the structures behind the checksum.
        uint32_t block = uint32_t(rng() % blocks);
        for (int k = 0; k < 1 + int(rng() % 4); ++k) {
            // Three draws in four land in the data area (32 to 2047); the rest land in header
            // bytes 16 to 31.
            size_t at = rng() % 4 ? 32 + rng() % 2016 : 16 + rng() % 16;
            file[fixtures::At(block, at)] = char(rng());
        }
        fixtures::Restamp(file, block);
        kxtest::WriteFile(path, file);
        {
            // Odd rounds open read-only (flags 1); even rounds open writable and also try to add a
            // record.
            OpenLog log(path, "", round % 2); // read-only, then writable
            if (log.table) {
                uint32_t count = QardoGetRecordCount(log.table, log.db());
                for (uint32_t i = 0; i < count; ++i)
                    ReadTextRecord(log, i, 3);
                if (round % 2 == 0)
                    WriteTextRecord(log, {"after damage"});
            }
        }
        // Only read-only rounds must leave the file as it was; writable rounds may have written.
        if (round % 2) {
            EXPECT_TRUE(kxtest::ReadFile(path) == file);
        }
    }
}

// Each password, including ones whose scrambled copy starts with zero bytes, must hide the record
// texts, the table name and the database name. It must also set the scramble mode in every block
// and refuse an open with no password.
TEST(QardoVolumeLayout, EveryPasswordScramblesNamesAndTexts) {
    kxtest::TempDir dir;
    struct Case {
        const char* what;
        const char* password;
    };
    // The scrambled copy of a password may begin with zero bytes; that says nothing about
    // whether there is a password.
    const Case cases[] = {
        {"the job log's password", kJobLogPassword},
        {"scrambled copy begins with 0", "\xA7"
                                         "123456789"},
        {"scrambled copy begins with 0 0", "\xA7\xD3"
                                           "abcdefgh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.str() + "pw.vol";
        // The volume is removed first so each password starts a new file and doesn't reopen the
        // last one.
        std::filesystem::remove(path);
        {
            OpenLog log(path, c.password);
            ASSERT_TRUE(log.ok());
            for (int i = 0; i < 5; ++i)
                ASSERT_TRUE(WriteTextRecord(log, {"SECRET-TEXT-" + std::to_string(i), "x"}));
        }
        std::string file = kxtest::ReadFile(path);
        EXPECT_EQ(file.find("SECRET-TEXT"), std::string::npos);
        EXPECT_EQ(file.find("KXLOGJOB"), std::string::npos);
        EXPECT_EQ(file.find("KORVEXLOG"), std::string::npos);
        for (uint32_t b = 0; b < file.size() / 2048 - 1; ++b)
            EXPECT_EQ(U(file, fixtures::At(b, 31))[0], b == 0 ? 2 : 1) << "block " << b;
        // The read-only open with no password fails with QARDO_E_PASSWORD, so an empty password is
        // not accepted on a protected volume.
        EXPECT_EQ(OpenStatus(path, 1, ""), QARDO_E_PASSWORD);
        OpenLog log(path, c.password, 1);
        ASSERT_TRUE(log.ok());
        EXPECT_EQ(ReadTextRecord(log, 4, 2), (std::vector<std::string>{"SECRET-TEXT-4", "x"}));
    }
}

TEST(QardoVolumeLayout, EveryKindHeadLeadsIntoAChainThatEnds) {
    kxtest::TempDir dir;
    std::string path = dir.str() + "KXLOG.VOL";
    {
        OpenLog log(path, "");
        ASSERT_TRUE(log.ok());
        for (int i = 0; i < 60; ++i)
            ASSERT_TRUE(WriteTextRecord(log, {std::string(size_t(40 + 97 * (i % 23)), 'r')}));
    }
    std::string file = kxtest::ReadFile(path);
    const uint32_t blocks = uint32_t(file.size() / 2048 - 1);
    const unsigned char* root = U(file, fixtures::At(0, 32 + 2));
    int chains = 0;
    for (uint8_t kind = 0; kind < 16; ++kind) {
        // The root holds one head per kind, 4 bytes each, starting 200 bytes into its body;
        // 0xFFFFFFFF means that kind has no chain.
        uint32_t block = GetBE32(root + 200 + 4 * kind);
        if (block == 0xFFFFFFFF)
            continue;
        ++chains;
        // A chain's blocks are of its kind, each is marked as in the chain, and 0 ends it.
        for (uint32_t steps = 0;; ++steps) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " block " << block);
            ASSERT_LT(block, blocks);
            // A step count above the number of blocks would mean a cycle, so this bound ends the
            // walk instead of hanging.
            ASSERT_LT(steps, blocks);
            const unsigned char* header = U(file, fixtures::At(block, 0));
            EXPECT_EQ(header[30], kind);
            // Bytes 4 to 7 of a header link to the next block. 0 ends the chain, which works
            // because block 0 is the root and never follows another block. 0xFFFFFFFF must not
            // appear inside a chain.
            uint32_t next = GetBE32(header + 4);
            ASSERT_NE(next, 0xFFFFFFFF);
            if (next == 0)
                break;
            block = next;
        }
    }
    EXPECT_GE(chains, 3); // the root's, the record pieces', the record headers'

    // Volumes whose root block says it is in no chain are read and written on.
    fixtures::VolumeBuilder builder;
    std::string rec = fixtures::TextFields({"from before"});
    builder.AddRecord(uint32_t(rec.size()), rec);
    std::string old = builder.Bytes();
    // The built volume's root links to 0xFFFFFFFF, meaning it is in no chain. It must still take a
    // new record and read back both.
    ASSERT_EQ(GetBE32(U(old, fixtures::At(0, 4))), 0xFFFFFFFFu);
    kxtest::WriteFile(path, old);
    {
        OpenLog log(path, "");
        ASSERT_TRUE(log.ok());
        ASSERT_TRUE(WriteTextRecord(log, {"added"}));
    }
    OpenLog log(path, "", 1);
    ASSERT_TRUE(log.ok());
    ASSERT_EQ(QardoGetRecordCount(log.table, log.db()), 2u);
    EXPECT_EQ(ReadTextRecord(log, 0, 1), std::vector<std::string>{"from before"});
    EXPECT_EQ(ReadTextRecord(log, 1, 1), std::vector<std::string>{"added"});
}
