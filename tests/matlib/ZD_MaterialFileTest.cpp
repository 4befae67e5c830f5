/*
 * Exercises ZD_MaterialFile, a cursor over a file of fixed-size material records, against real
 * files in a temporary directory. Record builds raw records whose name starts the record and whose
 * last byte marks it. Names lists the names found in raw bytes, and FileFixture writes such bytes
 * and opens its cursor on them. The tests cover field offsets, moves and lookup by name, listings
 * read in runs while other programs write, compaction, saves that find their record after another
 * process moved it, folder locking, and cursors that are closed.
 */
#include "matlib/ZD_MaterialFile.h"
#include "matlib/KX_LangFile.h"
#include "matlib/KX_TemplateIni.h"
#include "matlib/ZD_MaterialNameFile.h"

#include "MatlibEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using kxtest::ReadFile;
using kxtest::TempDir;
using kxtest::WriteFile;

// One record is 1080 bytes: 312 bytes of header fields followed by 16 process entries of 48 bytes.
constexpr int kRec = ZD_MaterialFile::kRecordSize;

// A record whose name is `name` ("" for a free record) and whose last byte marks it.
std::string Record(const std::string& name, char mark = 'x') {
    // The record is zero-filled, so a name shorter than the record ends at its first zero. The
    // mark lets tests tell records apart byte for byte, free ones included.
    std::string r(kRec, '\0');
    r.replace(0, name.size(), name);
    r[kRec - 1] = mark;
    return r;
}

// Each complete record contributes its name up to the first zero byte, followed by '|'. A free
// record shows as an empty name ("A||C|"), and a trailing partial record is skipped.
std::string Names(const std::string& bytes) {
    std::string out;
    for (size_t at = 0; at + kRec <= bytes.size(); at += kRec)
        out += std::string(bytes.c_str() + at) + "|";
    return out;
}

struct FileFixture : ::testing::Test {
    TempDir dir;
    // This initializer uses `dir`, so `dir` must stay declared above `path`.
    std::string path = (dir.path() / "KXMaterial.dat").string();
    ZD_MaterialFile file;
    // Writes the bytes first, then names and opens the file, so the cursor sees exactly these
    // records.
    void OpenWith(const std::string& bytes) {
        WriteFile(path, bytes);
        file.SetFileName(path);
        file.Open();
    }
};

TEST_F(FileFixture, NewFileAppendAndSaveMakeValidRecords) {
    file.SetFileName(path);
    // Open on a path that does not exist yet leaves the cursor open on an empty file.
    EXPECT_EQ(file.Open(), 0);
    EXPECT_TRUE(file.IsOpen());
    file.First();
    // An empty file has no first record, so the cursor is not valid until Append.
    EXPECT_FALSE(file.IsValid());
    EXPECT_TRUE(file.Append());
    EXPECT_EQ(file.GetIndex(), 0);
    EXPECT_TRUE(file.IsValid());
    // Append writes one all-zero record at index 0.
    EXPECT_EQ(ReadFile(path), std::string(kRec, '\0'));

    ZD_MaterialFile other;
    std::string second = (dir.path() / "second.dat").string();
    other.SetFileName(second);
    other.Open();
    // On an empty file, Save after First still writes the record and makes the cursor valid.
    other.First();
    other.SetName("Wood");
    EXPECT_TRUE(other.Save());
    EXPECT_TRUE(other.IsValid());
    EXPECT_EQ(Names(ReadFile(second)), "Wood|");
}

TEST_F(FileFixture, FieldsLandAtTheirOffsetsLittleEndian) {
    file.SetFileName(path);
    file.Open();
    file.Append();
    file.SetName(std::string(40, 'N'));
    file.SetText("line~rnnext");
    file.SetThickness(2.5);
    file.SetTextColour(0x00112233);
    file.SetBackColour(0x00FFFFFF);
    file.SetKind(15, 5);
    file.SetProcessNumber(15, 16);
    file.SetPower(15, 20.0);
    file.SetSpeed(15, 10.0);
    file.SetFrequency(15, 10000.0);
    file.SetUnit(15, 2);
    file.SetPasses(15, 3);
    file.SetAirAssist(15, 1);
    file.SetCorrLimit(15, -4.0);
    // Index 16 and index -1 lie outside the 16 entries 0..15 and change nothing; GetKind(16) later
    // reads 0.
    file.SetKind(16, 9); // outside the record: ignored
    file.SetKind(-1, 9);
    ASSERT_TRUE(file.Save());

    std::string b = ReadFile(path);
    ASSERT_EQ(b.size(), size_t(kRec));
    // `le` joins n bytes with the least significant byte first, and `dbl` reinterprets eight such
    // bytes as a double.
    auto le = [&](size_t at, size_t n) {
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v |= uint64_t(uint8_t(b[at + i])) << (8 * i);
        return v;
    };
    auto dbl = [&](size_t at) {
        uint64_t v = le(at, 8);
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    };
    // A 40-character name is cut to 32 bytes plus a terminating zero at offset 32, and the text
    // starts at 33.
    EXPECT_EQ(b.substr(0, 33), std::string(32, 'N') + '\0');
    EXPECT_EQ(std::string(b.c_str() + 33), "line~rnnext");
    EXPECT_EQ(b.substr(289, 7), std::string(7, '\0'));
    EXPECT_DOUBLE_EQ(dbl(296), 2.5);
    EXPECT_EQ(le(304, 4), 0x00112233u);
    EXPECT_EQ(le(308, 4), 0x00FFFFFFu);
    // Entry 15 is the last one: 312 + 48 * 15 = 1032, and its 48 bytes end exactly at 1080.
    size_t p = 312 + 48 * 15;
    // Entry layout: a 16-bit kind, two zero bytes, a 32-bit process number, power, speed and
    // frequency as doubles at 8, 16 and 24, a 16-bit unit and passes at 32 and 34, the air byte at
    // 36, three zero bytes, and the correction limit as a double at 40.
    EXPECT_EQ(le(p + 0, 2), 5u);
    EXPECT_EQ(le(p + 2, 2), 0u);
    EXPECT_EQ(le(p + 4, 4), 16u);
    EXPECT_DOUBLE_EQ(dbl(p + 8), 20.0);
    EXPECT_DOUBLE_EQ(dbl(p + 16), 10.0);
    EXPECT_DOUBLE_EQ(dbl(p + 24), 10000.0);
    EXPECT_EQ(le(p + 32, 2), 2u);
    EXPECT_EQ(le(p + 34, 2), 3u);
    EXPECT_EQ(le(p + 36, 1), 1u);
    EXPECT_EQ(le(p + 37, 3), 0u);
    EXPECT_DOUBLE_EQ(dbl(p + 40), -4.0);

    ZD_MaterialFile reader;
    reader.SetFileName(path);
    reader.Open();
    reader.First();
    EXPECT_EQ(reader.GetName().str(), std::string(32, 'N'));
    EXPECT_EQ(reader.GetText().str(), "line~rnnext");
    EXPECT_DOUBLE_EQ(reader.GetCorrLimit(15), -4.0);
    EXPECT_EQ(reader.GetPasses(15), 3);
    EXPECT_EQ(reader.GetKind(16), 0);
}

TEST_F(FileFixture, MovesAndFindByName) {
    OpenWith(Record("Acryl") + Record("") + Record("Glas") + Record("Standard"));
    // The lookup matches case-sensitively, and a miss leaves the cursor where it was.
    EXPECT_TRUE(file.FindByName("Standard"));
    EXPECT_EQ(file.GetIndex(), 3);
    EXPECT_FALSE(file.FindByName("standard"));
    EXPECT_EQ(file.GetIndex(), 3);
    EXPECT_EQ(file.GetName().str(), "Standard");
    // The empty name finds the first free record, at index 1.
    EXPECT_TRUE(file.FindByName(""));
    EXPECT_EQ(file.GetIndex(), 1);
    file.Last();
    EXPECT_EQ(file.GetIndex(), 3);
    file.Next();
    EXPECT_FALSE(file.IsValid());
    EXPECT_EQ(file.GetName().str(), "Standard"); // the buffer keeps the last record read
    file.GoTo(0);
    // Stepping back from index 0 invalidates the cursor, and the second name then reads "FEHLER".
    file.Previous();
    EXPECT_FALSE(file.IsValid());
    EXPECT_EQ(file.GetSecondName().str(), "FEHLER");
}

// A listing reads its records in runs; what another program writes shows in the runs read after
// it, in a listing started after it, and in every move other than the listing's next step. The
// cursor's own writes are read back at once.
TEST_F(FileFixture, AListingSeesEveryRecordOnceAndOthersWritesInTheRunsAfterThem) {
    // Two full runs plus seven records, so the listing crosses two run boundaries.
    constexpr int kCount = 2 * ZD_MaterialFile::kRunRecords + 7;
    std::string bytes;
    for (int i = 0; i < kCount; ++i)
        bytes += Record("M" + std::to_string(i));
    OpenWith(bytes);
    auto name = [](int i) { return "M" + std::to_string(i); };
    ZD_MaterialFile other;
    other.SetFileName(path);
    other.Open();
    auto rename = [&other](const std::string& from, const std::string& to) {
        ASSERT_TRUE(other.FindByName(from));
        other.SetName(to);
        ASSERT_TRUE(other.Save());
    };

    std::vector<std::string> listed;
    for (file.First(); file.IsValid(); file.Next()) {
        listed.push_back(file.GetName().str());
        EXPECT_EQ(file.GetIndex() + 1, int(listed.size()));
        // At index 1 the first run is already read. Record 5 lies in it and record kRunRecords + 5
        // lies in the next run, provided kRunRecords exceeds 5, as these checks need.
        if (file.GetIndex() == 1) {
            // Another program renames one record of this run and one of the next.
            rename(name(5), "Fifth");
            rename(name(ZD_MaterialFile::kRunRecords + 5), "Later");
        }
    }
    ASSERT_EQ(int(listed.size()), kCount);
    EXPECT_EQ(listed[5], name(5)) << "the run was read before the rename";
    EXPECT_EQ(listed[ZD_MaterialFile::kRunRecords + 5], "Later");
    EXPECT_EQ(listed.back(), name(kCount - 1));
    EXPECT_EQ(file.GetName().str(), name(kCount - 1)) << "the buffer keeps the last record read";

    // GoTo is not the listing's next step, so it reads the renamed record from the file.
    file.GoTo(5);
    EXPECT_EQ(file.GetName().str(), "Fifth");
    file.First();
    file.Next();
    EXPECT_EQ(file.GetName().str(), name(1));
    // Another program renames record 2 while this cursor, standing on record 1, then saves its own
    // record.
    rename(name(2), "Second");
    file.SetName("Own");
    ASSERT_TRUE(file.Save());
    file.Next();
    EXPECT_EQ(file.GetName().str(), "Second") << "a write of the cursor drops its run";
    file.First();
    file.Next();
    EXPECT_EQ(file.GetName().str(), "Own");
}

// Each case checks that only named records survive, in order; the file ends on a record boundary,
// and GetLength reports the new size.
TEST_F(FileFixture, CompactKeepsUsedRecordsInOrder) {
    struct {
        std::string bytes;
        std::string names;
    } cases[] = {
        {Record("A") + Record("") + Record("C"), "A|C|"},
        {Record("") + Record("") + Record("C"), "C|"},
        {Record("A") + Record("B"), "A|B|"},
        {Record("") + Record("B") + Record("") + Record("D") + Record(""), "B|D|"},
        {Record("") + Record(""), ""},
        {"", ""},
        {Record("A") + std::string(500, 'z'), "A|"}, // an incomplete tail goes
    };
    for (const auto& c : cases) {
        OpenWith(c.bytes);
        EXPECT_TRUE(file.Compact());
        std::string after = ReadFile(path);
        EXPECT_EQ(Names(after), c.names);
        EXPECT_EQ(after.size() % kRec, 0u);
        EXPECT_EQ(file.GetLength(), int32_t(after.size()));
    }
    OpenWith(Record("A", '1') + Record("") + Record("C", '3'));
    // A descriptor opened before compaction keeps seeing the three old records. Compaction writes
    // a new file and replaces the old one instead of rewriting it in place.
    int reader = ::open(path.c_str(), O_RDONLY); // a reader that opened the file before
    ASSERT_GE(reader, 0);
    file.Compact();
    std::string after = ReadFile(path);
    EXPECT_EQ(after, Record("A", '1') + Record("C", '3')); // whole records moved, bytes intact
    // The file is replaced as a whole, never moved record by record under a reader's eyes.
    std::string seen(3 * kRec, '\0');
    EXPECT_EQ(::pread(reader, seen.data(), seen.size(), 0), ssize_t(seen.size()));
    EXPECT_EQ(seen, Record("A", '1') + Record("") + Record("C", '3'));
    ::close(reader);
    // Only the data file remains in the folder afterwards.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
    file.First();
    file.Next();
    // Index 1 of the new file is C, so the cursor has moved on to the replacement.
    EXPECT_EQ(file.GetName().str(), "C") << "the cursor reads the new file";
}

// The manager holds a material while the bridge program, in a process of its own, changes the
// file; the manager's save or delete must land on the material it means.
TEST_F(FileFixture, SaveLandsOnItsRecordAfterAnotherProcessMovedIt) {
    enum Manager { SaveIt, DeleteIt };
    struct Case {
        const char* what;
        const char* held; // nullptr: a record the manager appended
        const char* bridgeDeletes;
        Manager manager;
        const char* names;
    } cases[] = {
        {"moved up", "Beta", "Alpha", SaveIt, "Beta|Gamma|"},
        {"last moved up", "Gamma", "Alpha", SaveIt, "Beta|Gamma|"},
        {"deleted by the bridge", "Beta", "Beta", SaveIt, "Alpha|Gamma|Beta|"},
        {"appended, then compacted away", nullptr, "Alpha", SaveIt, "Beta|Gamma|Delta|"},
        {"deleted after a move", "Beta", "Alpha", DeleteIt, "|Gamma|"},
        {"deleted by both", "Beta", "Beta", DeleteIt, "Alpha|Gamma|"},
    };
    // Cases: when the bridge deletes Alpha and compacts, Beta moves to index 0 and a Save must
    // write there. If the bridge deleted the held record, Save adds it at the end. The manager's
    // appended free record vanishes in the bridge's compaction, so Delta is saved at the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reopens the cursor on freshly written records.
        file.Close();
        OpenWith(Record("Alpha", 'a') + Record("Beta", 'b') + Record("Gamma", 'g'));
        if (c.held) {
            ASSERT_TRUE(file.FindByName(c.held));
            file.SetText("edited");
        } else {
            ASSERT_TRUE(file.Append());
            file.SetName("Delta");
        }
        // The child builds its own cursor, whose destructor compacts. The child leaves through
        // _exit, so its copy of the fixture's cursor is never destroyed there and never compacts.
        pid_t bridge = fork();
        ASSERT_GE(bridge, 0);
        if (bridge == 0) {
            bool ok;
            {
                ZD_MaterialFile other; // compacts when it goes, as the bridge's library does
                other.SetFileName(path);
                other.Open();
                ok = other.FindByName(c.bridgeDeletes) && other.DeleteCurrent();
            }
            _exit(ok ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(waitpid(bridge, &status, 0), bridge);
        ASSERT_EQ(status, 0);
        // The manager acts only after the bridge has finished, on a file whose records may have
        // moved.
        ASSERT_TRUE(c.manager == SaveIt ? file.Save() : file.DeleteCurrent());
        std::string after = ReadFile(path);
        EXPECT_EQ(Names(after), c.names);
        const std::string held = c.held ? c.held : "Delta";
        // Every untouched record must match Record(name, lowercase first letter) byte for byte,
        // and only the held one carries "edited" in its text at offset 33.
        for (size_t at = 0; at + kRec <= after.size(); at += kRec) {
            std::string name = after.c_str() + at;
            // Every material keeps its own bytes; only the one held carries the edit.
            if (name == held && c.held) {
                EXPECT_STREQ(after.c_str() + at + 33, "edited");
            } else if (!name.empty() && name != held) {
                EXPECT_TRUE(after.substr(at, kRec) == Record(name, char(std::tolower(name[0]))))
                    << name << " changed";
            }
        }
        if (c.manager == SaveIt) {
            // After a save, the cursor's index must point at the held record's new place in the
            // file.
            ASSERT_LT(size_t(file.GetIndex()) * kRec, after.size());
            EXPECT_STREQ(after.c_str() + size_t(file.GetIndex()) * kRec, held.c_str())
                << "the cursor stands on the record it saved";
        }
    }
}

TEST_F(FileFixture, DeleteFreesTheRecordAndTheDestructorCompacts) {
    {
        ZD_MaterialFile f;
        WriteFile(path, Record("A") + Record("B") + Record("C"));
        f.SetFileName(path);
        f.Open();
        f.GoTo(1);
        // Deleting zeroes the name, so the record shows as free ("A||C|") until the destructor
        // compacts.
        EXPECT_TRUE(f.DeleteCurrent());
        EXPECT_EQ(Names(ReadFile(path)), "A||C|");
    }
    EXPECT_EQ(Names(ReadFile(path)), "A|C|");
}

TEST_F(FileFixture, ClosedCursorTouchesNothing) {
    ZD_MaterialFile closed;
    EXPECT_EQ(closed.Open(), 0); // no name
    EXPECT_FALSE(closed.IsOpen());
    closed.First();
    EXPECT_FALSE(closed.IsValid());
    EXPECT_FALSE(closed.Save());
    EXPECT_FALSE(closed.Append());
    EXPECT_FALSE(closed.Compact());

    // Descriptor 0 belongs to someone else here: a closed cursor must not write to it.
    OpenWith(Record("A") + Record("") + Record("B"));
    file.Close();
    EXPECT_FALSE(file.Save());
    EXPECT_FALSE(file.Compact());
    EXPECT_EQ(Names(ReadFile(path)), "A||B|");

    // Open does not create missing folders, so the cursor stays closed.
    ZD_MaterialFile missing;
    missing.SetFileName((dir.path() / "no" / "such" / "dir.dat").string());
    EXPECT_EQ(missing.Open(), 0);
    EXPECT_FALSE(missing.IsOpen());
}

TEST_F(FileFixture, AppendOverAnIncompleteTailKeepsRecordsAligned) {
    OpenWith(Record("A") + "partial");
    // The new record goes to index 1, over the partial tail, and the file then holds exactly two
    // whole records.
    EXPECT_TRUE(file.Append());
    EXPECT_EQ(file.GetIndex(), 1);
    file.SetName("B");
    EXPECT_TRUE(file.Save());
    EXPECT_EQ(ReadFile(path).size(), size_t(2 * kRec));
    EXPECT_EQ(Names(ReadFile(path)), "A|B|");
}

TEST_F(FileFixture, SaveWaitsWhileAnotherProgramHoldsTheLock) {
    OpenWith(Record("A"));
    // The lock is the folder's: compaction replaces the file itself.
    int other = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    // An exclusive flock on the folder stands in for the other program.
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    // The forked child owns a copy of the cursor and tries to save while the folder is locked,
    // then reports the result through the pipe.
    pid_t child = fork();
    if (child == 0) {
        file.First();
        file.SetName("Z");
        bool saved = file.Save();
        char c = saved ? 'y' : 'n';
        (void)!write(done[1], &c, 1);
        _exit(0);
    }
    pollfd pfd{done[0], POLLIN, 0};
    // No byte within 300 ms means the child is still waiting, and the file is unchanged.
    EXPECT_EQ(poll(&pfd, 1, 300), 0) << "saved while the file was locked";
    EXPECT_EQ(Names(ReadFile(path)), "A|");
    flock(other, LOCK_UN);
    char c = 0;
    // Unlocking lets the child's save finish and report success.
    EXPECT_EQ(read(done[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    waitpid(child, nullptr, 0);
    EXPECT_EQ(Names(ReadFile(path)), "Z|");
    ::close(other);
    ::close(done[0]);
    ::close(done[1]);
}

// Before the manager has written its settings, the library's files still belong in the program
// directory.
TEST(KX_ProgramFile, AnEmptyOrMissingApplicationPathMeansTheProgramDirectory) {
    // None of these settings gives a usable ApplicationPath, yet all three files resolve to the
    // program directory that MatlibEnv set up.
    for (const char* settings :
         {"[AdvancedSetup]\r\nApplicationPath=\r\n", "[UserSetup]\r\nX=1\r\n", ""}) {
        kxtest::MatlibEnv env;
        env.WriteRawSettings(settings);
        EXPECT_EQ(ZD_MaterialNameFile::ConfiguredFileName().str(),
                  env.ProgramDir() + "KXMaterial.dat")
            << settings;
        EXPECT_EQ(KX_TemplateIni().GetPath().str(), env.ProgramDir() + "KXTEMPLATE.INI");
        EXPECT_EQ(KX_LangFile().GetPath().str(), env.ProgramDir() + "english.ini");
    }
}

} // namespace
