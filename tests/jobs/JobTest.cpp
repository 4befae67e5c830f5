/*
 * Checks how KX_Job is stored to and read from a platform::CArchive, and how it keeps its
 * geometry, quantity and state. The archive tests build the expected bytes as the stored material
 * and workpiece records followed by JobFields. They compare those bytes with StoreJob and read
 * them back through LoadJob. ArchivedJob supplies a job loaded from a spooled file in a temporary
 * archive folder, so a read can reattach that file. QuantityFile writes a spooled file that
 * carries a quantity, so WriteQuantity has a file to rewrite.
 */
#include "ArchiveBytes.h"
#include "JobFileFixture.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "foundation/KX_Exception.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobErrors.h"
#include "jobs/KX_JobLoader.h"
#include "jobs/KX_JobLogInfo.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace kxbytes;
using kxtest::ReadFile;
using kxtest::TempDir;

namespace {

// Writes the job into a string through a store-mode archive and closes the archive before the
// string is returned, so the bytes compared are the finished record.
std::string StoreJob(KX_Job& job) {
    std::string bytes;
    platform::CArchive ar(bytes, platform::CArchive::store);
    job.Serialize(ar);
    ar.Close();
    return bytes;
}

// Same as StoreJob for any type with Serialize; the tests use it for the material and workpiece
// records that open each expected job record.
template <class T> std::string StoreOf(T& object) {
    std::string bytes;
    platform::CArchive ar(bytes, platform::CArchive::store);
    object.Serialize(ar);
    ar.Close();
    return bytes;
}

// An archive built from the bytes alone reads them, so Serialize loads the job here; this archive
// is never closed.
void LoadJob(KX_Job& job, const std::string& bytes) {
    platform::CArchive ar(bytes);
    job.Serialize(ar);
}

// A job loaded from a spooled file in the archive folder of the environment.
struct ArchivedJob {
    TempDir dir;
    TestEnvironment env;
    KX_Job job;
    kxfix::JobFileBytes file;

    ArchivedJob() {
        // The archive path is where a read looks for the job's data file: the version 3 test
        // expects the archive folder plus job.tsf as the reattached file's path.
        env.archivePath = dir.str();
        env.materials.push_back(NamedMaterial("Standard"));
        kxfix::JobContent content;
        content.jobName = "Name";
        content.jobNumber = "42";
        // The written bytes are kept because their bitmapOffset is the data offset the job stores
        // and the tests later expect back.
        file = kxfix::WriteJobFile(dir.file("job.tsf"), content);
        KX_JobLoader loader(dir.str(), "job.tsf");
        EXPECT_TRUE(loader.LoadJob(job));
        job.InitGeometry();
    }
};

// The job's own fields behind the material and the workpiece.
std::string JobFields(int32_t version, const std::string& border, const std::string& polygon,
                      const std::string& sizeRect, uint32_t dataOffset, uint16_t processed = 1) {
    // Lays out the version, then the name, number and data file name, and the position 1000,-20.
    // Next comes the border in the caller's encoding. Four 16-bit values follow, ending with the
    // processed mark, then 13 and 7 (13 is the width the reattached data file reports). After a
    // byte and a 16-bit value come the cut polygon, the size rectangle (empty before version 3)
    // and the data offset.
    return U32(static_cast<uint32_t>(version)) + Str("Name") + Str("42") + Str("job.tsf") +
           U32(1000) + U32(static_cast<uint32_t>(-20)) + border + U16(1) + U16(1) + U16(0x0C) +
           U16(processed) + U32(13) + U32(7) + U8(1) + U16(0) + polygon + sizeRect +
           U32(dataOffset);
}

TEST(Job, ArchiveVersion3Bytes) {
    ArchivedJob a;
    KX_Job& job = a.job;
    job.SetPosition(KX_COORD{1000, -20});
    job.SetBorder(500);
    job.SetSelected(true);
    job.SetRotated(true);
    job.SetRasterDone(true);
    job.SetVectorOutputDone(true);
    job.SetProcessed(true);
    job.SetCutPolygon({KX_COORD{1, 2}, KX_COORD{-3, 4}});
    // The head is taken from the job's own material and workpiece rather than written by hand, so
    // only the job's own fields are checked byte by byte.
    const std::string head = StoreOf(job.GetMaterial()) + StoreOf(job.GetWerkstueck());
    // A polygon is a point count followed by x,y pairs: 2, then 1,2 and -3,4.
    const std::string polygon = U32(2) + U32(1) + U32(2) + U32(static_cast<uint32_t>(-3)) + U32(4);
    // The size rectangle is the one the job got from its loaded file: 0,0 to 10000,5000.
    const std::string sizeRect = U32(0) + U32(0) + U32(10000) + U32(5000);
    // The processed mark is the run's: the archive keeps the value of a job outside a run.
    const std::string expected =
        head + JobFields(3, U32(500), polygon, sizeRect, a.file.bitmapOffset, 0);
    ASSERT_EQ(StoreJob(job), expected);

    KX_Job read;
    LoadJob(read, expected);
    EXPECT_TRUE(read.IsActive());
    // Reading the record reattaches the spooled file from the archive folder, so the data file
    // exists and reports its width.
    ASSERT_NE(read.GetDataFile(), nullptr);
    EXPECT_EQ(read.GetDataFile()->GetPath(), a.dir.str() + "job.tsf");
    EXPECT_EQ(read.GetDataFile()->GetWidth(), 13);
    // Reading attaches only the data file; no raster picture is loaded.
    EXPECT_EQ(read.GetRasterImage(), nullptr);
    // Stored again, the read job yields exactly the same bytes.
    EXPECT_EQ(StoreJob(read), expected);
}

TEST(Job, OlderArchiveVersions) {
    ArchivedJob a;
    const std::string head = StoreOf(a.job.GetMaterial()) + StoreOf(a.job.GetWerkstueck());
    const std::string polygon = U32(1) + U32(7) + U32(9);

    KX_Job v1;
    // Version 1 keeps the border in 16 bits, so 0xFFFE reads as -2; its one polygon point, stored
    // as 7,9, reads as 7,-9.
    LoadJob(v1, head + JobFields(1, U16(0xFFFE), polygon, "", a.file.bitmapOffset));
    EXPECT_EQ(v1.GetBorder(), -2);
    ASSERT_EQ(v1.GetCutPolygon().size(), 1u);
    EXPECT_EQ(v1.GetCutPolygon()[0], (KX_COORD{7, -9}));
    KX_JobRect rect;
    v1.GetSizeRect(rect);
    EXPECT_TRUE(rect == KX_JobRect{});
    EXPECT_TRUE(v1.IsActive());
    KX_Job again;
    // The border and polygon read from version 1 survive being stored anew and read back.
    LoadJob(again, StoreJob(v1));
    EXPECT_EQ(again.GetBorder(), -2) << "written again as version 3";
    EXPECT_EQ(again.GetCutPolygon(), v1.GetCutPolygon());

    KX_Job v2;
    // Version 2 keeps the border in 32 bits; its polygon here has a count of 0 and no size
    // rectangle follows.
    LoadJob(v2, head + JobFields(2, U32(3), U32(0), "", a.file.bitmapOffset));
    EXPECT_EQ(v2.GetBorder(), 3);
    v2.GetSizeRect(rect);
    EXPECT_TRUE(rect == KX_JobRect{}) << "version 2 keeps the size rectangle of a new job";
    EXPECT_TRUE(v2.GetCutPolygon().empty());

    KX_Job v0;
    // A version of 0 ends the record: nothing follows, no data file is attached and the job stays
    // inactive.
    LoadJob(v0, head + U32(0));
    EXPECT_EQ(v0.GetDataFile(), nullptr);
    EXPECT_FALSE(v0.IsActive());
    // Written back as it came: a version-3 record would carry an empty file name, which no
    // reader takes, and the plate holding it would no longer open.
    for (uint32_t version : {0u, 0xFFFFFFFBu}) {
        KX_Job early;
        LoadJob(early, head + U32(version));
        const std::string written = StoreJob(early);
        EXPECT_EQ(written, head + U32(0));
        KX_Job back;
        EXPECT_NO_THROW(LoadJob(back, written));
    }
}

TEST(Job, ArchiveWhoseDataFileIsGoneGivesAnInactiveJob) {
    ArchivedJob a;
    const std::string bytes = StoreJob(a.job);
    // The file is removed after storing, so the read finds the archive folder without it.
    std::filesystem::remove(a.dir.file("job.tsf"));
    KX_Job read;
    // A missing data file is not an error: the job reads, stays inactive and keeps its name.
    EXPECT_NO_THROW(LoadJob(read, bytes));
    EXPECT_FALSE(read.IsActive());
    EXPECT_EQ(read.GetDataFile(), nullptr);
    EXPECT_EQ(read.GetName(), "Name");
}

TEST(Job, JobArchivedWhileItsFileIsGoneKeepsTheBitmapOffset) {
    ArchivedJob a;
    // The offset must be positive, or keeping it could not be told apart from a reset to 0.
    ASSERT_GT(a.file.bitmapOffset, 0u);
    const std::string bytes = StoreJob(a.job);
    const std::string saved = ReadFile(a.dir.file("job.tsf"));
    std::filesystem::remove(a.dir.file("job.tsf"));
    KX_Job gone;
    LoadJob(gone, bytes);
    ASSERT_FALSE(gone.IsActive());
    // Saved again while the file is away, then read once it is back.
    const std::string again = StoreJob(gone);
    // The inactive job stores the same bytes, data offset included, as the job that still had its
    // file.
    EXPECT_EQ(again, bytes);
    kxtest::WriteFile(a.dir.file("job.tsf"), saved);
    KX_Job back;
    LoadJob(back, again);
    EXPECT_TRUE(back.IsActive());
    // With the file restored, the kept offset points at the bitmap again, which decodes at width
    // 13.
    EXPECT_EQ(back.GetDataOffset(), static_cast<int32_t>(a.file.bitmapOffset));
    EXPECT_EQ(back.GetDataFile()->GetWidth(), 13);
}

TEST(Job, ArchiveRefusesPathsAndCountsBeyondTheData) {
    ArchivedJob a;
    const std::string head = StoreOf(a.job.GetMaterial()) + StoreOf(a.job.GetWerkstueck());
    // Each name leads out of the folder, points into a subfolder, holds a backslash or is empty;
    // each is refused with the job-open code and the file name key.
    for (const char* name : {"../job.tsf", "/tmp/job.tsf", "sub/job.tsf", "a\\b", "..", ""}) {
        std::string bytes = head + U32(3) + Str("N") + Str("1") + Str(name);
        KX_Job read;
        try {
            // Eighty zero bytes follow the name so that the rest of the record is there to be
            // read.
            LoadJob(read, bytes + std::string(80, '\0'));
            ADD_FAILURE() << name;
        } catch (const KX_Exception& e) {
            EXPECT_EQ(e.GetCode(), kx_code::kJobOpen) << name;
            EXPECT_EQ(e.GetKey(), "E_JOB_FILE_NAME");
        }
    }
    // A polygon count of 0x7FFFFFFF with no points behind it is refused with the archive's own
    // exception.
    const std::string huge = head + JobFields(3, U32(0), U32(0x7FFFFFFF), "", 0);
    KX_Job read;
    EXPECT_THROW(LoadJob(read, huge), platform::ArchiveException);
}

TEST(Job, AttachDataFileFailureLeavesNoDataFile) {
    TempDir dir;
    KX_Job job;
    // Resolution index 2.0 is 500 dpi, as the outline tests note.
    job.GetWerkstueck().SetResIndex(2.0f);
    kxtest::WriteFile(dir.file("x.tsf"), "not a bitmap at all, just text of some length");
    try {
        // Offset 4 into a text file finds no bitmap: the format error leaves the job without a
        // data file and inactive.
        job.AttachDataFile(dir.str(), "x.tsf", 4);
        ADD_FAILURE();
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kJobFormat);
    }
    EXPECT_EQ(job.GetDataFile(), nullptr);
    EXPECT_FALSE(job.IsActive());
    EXPECT_THROW(job.AttachDataFile(dir.str(), "missing.tsf", 0), KX_Exception);
    // Without a bitmap the picture is sized from the workpiece.
    job.GetWerkstueck().SetWidthMM(100);
    job.GetWerkstueck().SetHeightMM(50);
    // At 500 dpi, 100 mm is 1968.5 pixels, kept as 1968, and 50 mm is 984.25, kept as 984.
    job.AttachDataFile(dir.str(), "x.tsf", 0);
    EXPECT_EQ(job.GetDataFile()->GetWidth(), 1968);
    EXPECT_EQ(job.GetDataFile()->GetHeight(), 984);
    EXPECT_TRUE(job.IsActive());
}

TEST(Job, RectanglesAndMapping) {
    TestEnvironment env;
    env.cuttingBorderUm = 1000;
    KX_Job job;
    job.GetWerkstueck().SetProcess(KX_Werkstueck::Stamp);
    job.GetWerkstueck().SetWidthMM(30);
    job.GetWerkstueck().SetHeightMM(10);
    job.InitGeometry();
    // For the stamp process the border is taken from the environment's 1000 micrometres.
    job.SetBorderFromSettings();
    EXPECT_EQ(job.GetBorder(), 1000);
    EXPECT_EQ(job.GetRowDepth(), 4);
    job.SetPosition(KX_COORD{100, 200});
    job.SetRotated(true);
    KX_JobRect r;
    job.GetRect(r);
    // Rotated, the sides swap: 10 mm plus twice the 1000 border gives 12000 wide, and 30 mm plus
    // twice the border gives 32000 high, counted from the position 100,200.
    EXPECT_TRUE((r == KX_JobRect{100, 200, 100 + 12000, 200 + 32000}));
    job.GetNominalRect(r);
    EXPECT_TRUE((r == KX_JobRect{100, 200, 100 + 32000, 200 + 12000})) << "never turned";

    KX_Job flat;
    flat.GetWerkstueck().SetWidthMM(10);
    flat.GetWerkstueck().SetHeightMM(4);
    flat.InitGeometry();
    struct Case {
        int process;
        bool rotated;
        KX_COORD expected;
    } cases[] = {
        {KX_Werkstueck::Stamp, false, {8000, 500}},
        {KX_Werkstueck::Standard, false, {2000, 500}},
        {KX_Werkstueck::Stamp, true, {500, 2000}},
        {KX_Werkstueck::Standard, true, {500, 10000 - 2000}},
    };
    // The point is 2000,500 in a 10 by 4 mm job. Unrotated, a stamp mirrors x against the 10000
    // width (8000) and a standard job keeps it. Rotated, a stamp just swaps x and y (500,2000),
    // while a standard job swaps them and mirrors the new y against the width (10000 - 2000).
    for (const Case& c : cases) {
        flat.GetWerkstueck().SetProcess(static_cast<int16_t>(c.process));
        flat.SetRotated(c.rotated);
        EXPECT_EQ(flat.ToJobCoord(KX_COORD{2000, 500}), c.expected) << c.process << c.rotated;
    }
    // The last case left the job in the standard process, which gets a border of 0 although the
    // environment still holds 1000.
    flat.SetBorderFromSettings();
    EXPECT_EQ(flat.GetBorder(), 0);
}

TEST(Job, QuantityAndFlags) {
    KX_Job job;
    // Decrementing a quantity of 1 leaves it at 1.
    job.DecrementQuantity();
    EXPECT_EQ(job.GetQuantity(), 1);
    job.SetQuantity(3);
    job.DecrementQuantity();
    EXPECT_EQ(job.GetQuantity(), 2);
    job.GetWerkstueck().SetQuickPrint(true);
    // After MarkMissing the job no longer reports quick print, though its workpiece still has it
    // set.
    job.MarkMissing();
    EXPECT_TRUE(job.IsMissing());
    EXPECT_FALSE(job.IsQuickPrint());
    EXPECT_FALSE(job.SetProcessed(true));
    EXPECT_TRUE(job.SetProcessed(false));
    job.SetRemoveFromPlate(true);
    EXPECT_EQ(job.IsRemoveFromPlate(), 1);
    job.ClearState();
    EXPECT_EQ(job.GetState(), 0);
}

TEST(Job, LiveCount) {
    // The count is read first, so jobs alive elsewhere do not matter; heap and stack jobs are both
    // counted while alive and uncounted once destroyed.
    const int before = KX_Job::GetLiveCount();
    {
        auto a = std::make_unique<KX_Job>();
        KX_Job b;
        EXPECT_EQ(KX_Job::GetLiveCount(), before + 2);
    }
    EXPECT_EQ(KX_Job::GetLiveCount(), before);
}

struct QuantityFile {
    TempDir dir;
    TestEnvironment env;
    KX_Job job;
    std::string bitmap;

    // Writes q.tsf with the given quantity text, leaving out the end tag when damaged, and keeps
    // the bitmap bytes to look for them after a rewrite. The job is not loaded: it gets only the
    // file name, the quantity as a number and the flag that more copies are wanted.
    explicit QuantityFile(const char* quantity, bool damaged = false) {
        env.materials.push_back(NamedMaterial("Standard"));
        kxfix::JobContent content;
        content.quantity = quantity;
        content.omitEndTag = damaged;
        kxfix::JobFileBytes file = kxfix::WriteJobFile(dir.file("q.tsf"), content);
        bitmap = file.bytes.substr(file.bitmapOffset, file.bitmapLength);
        job.SetDataFileName("q.tsf");
        job.SetQuantity(std::atoi(quantity));
        job.SetMoreThanOneCopy(true);
    }
    std::string Bytes() const { return ReadFile(dir.file("q.tsf")); }
};

TEST(Job, WriteQuantityRewritesTheSpooledFile) {
    {
        QuantityFile q("3");
        // Three decremented twice is 1, so WriteQuantity removes the Quantity record and clears
        // the copy flag.
        q.job.DecrementQuantity();
        q.job.DecrementQuantity();
        EXPECT_TRUE(q.job.WriteQuantity(q.dir.str()));
        EXPECT_FALSE(q.job.HasMoreThanOneCopy());
        const std::string after = q.Bytes();
        EXPECT_EQ(after.find("<Quantity"), std::string::npos);
        EXPECT_NE(after.find(q.bitmap), std::string::npos) << "the bitmap is written back whole";
        EXPECT_TRUE(q.job.WriteQuantity(q.dir.str())) << "with the flag clear nothing happens";
        EXPECT_EQ(q.Bytes(), after);
        q.job.SetMoreThanOneCopy(true);
        EXPECT_FALSE(q.job.WriteQuantity(q.dir.str())) << "no record to remove";
        EXPECT_FALSE(q.job.HasMoreThanOneCopy());
        EXPECT_EQ(q.Bytes(), after);
    }
    {
        QuantityFile q("5");
        // Set to 4 from the file's 5, the record is rewritten with 4 and the job keeps its copy
        // flag.
        q.job.SetQuantity(4);
        EXPECT_TRUE(q.job.WriteQuantity(q.dir.str()));
        EXPECT_TRUE(q.job.HasMoreThanOneCopy());
        EXPECT_NE(q.Bytes().find("<Quantity:4>"), std::string::npos);
        EXPECT_EQ(q.Bytes().find("<Quantity:5>"), std::string::npos);
        // Loading the rewritten file reads 4, and its bitmap still decodes at width 13.
        KX_JobLoader loader(q.dir.str(), "q.tsf");
        KX_Job read;
        ASSERT_TRUE(loader.LoadJob(read));
        EXPECT_EQ(read.GetQuantity(), 4);
        EXPECT_EQ(read.GetDataFile()->GetWidth(), 13);
    }
}

TEST(Job, WriteQuantityLeavesADamagedFileAlone) {
    QuantityFile q("3", true);
    const std::string before = q.Bytes();
    q.job.SetQuantity(2);
    // Without its end tag the file is neither rewritten (quantity 2) nor stripped of its record
    // (quantity 1), and its bytes stay unchanged.
    EXPECT_FALSE(q.job.WriteQuantity(q.dir.str()));
    q.job.SetQuantity(1);
    EXPECT_FALSE(q.job.WriteQuantity(q.dir.str()));
    EXPECT_EQ(q.Bytes(), before);
    EXPECT_TRUE(q.job.HasMoreThanOneCopy()) << "the file still holds its Quantity record";
    // The free function gives false on the damaged file as well and leaves it untouched.
    EXPECT_FALSE(KX_RewriteQuantity(q.dir.str(), "q.tsf", 1));
    EXPECT_EQ(q.Bytes(), before);
    // A name that climbs out with ../ gives false even from a folder below the file's.
    q.job.SetDataFileName("../q.tsf");
    EXPECT_FALSE(q.job.WriteQuantity(q.dir.str() + "sub/"));
}

TEST(JobLogInfo, CopiesTheJobAtThatMoment) {
    auto job = std::make_unique<KX_Job>();
    job->SetName("N");
    job->SetNumber("7");
    job->SetDataFileName("f.tsf");
    job->GetWerkstueck().SetProcess(KX_Werkstueck::Relief);
    job->GetWerkstueck().SetResIndex(2.0f);
    job->SetSizeRect(KX_JobRect{0, 0, 25500, 10200});
    // The log info copies the job's values when it is made, so renaming and then destroying the
    // job leave them intact.
    KX_JobLogInfo info(*job);
    job->SetName("changed");
    job.reset();
    EXPECT_EQ(info.GetName(), "N");
    EXPECT_EQ(info.GetNumber(), "7");
    EXPECT_EQ(info.GetFile(), "f.tsf");
    EXPECT_EQ(info.GetProcess(), KX_Werkstueck::Relief);
    EXPECT_EQ(info.GetResolution(), 2.0f);
    // 25500 by 10200 micrometres is 25.5 by 10.2 mm, or 260.1 square millimetres, reported as 260.
    EXPECT_EQ(info.GetArea(), 260);
}

} // namespace
