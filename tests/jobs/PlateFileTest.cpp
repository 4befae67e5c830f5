// Plate files: fixtures written from the layout, read field by field, written back byte for
// byte, and damaged files refused without a change to the document or the disk.
#include "JobFileFixture.h"
#include "PlateEnvironment.h"
#include "PlateFileBytes.h"
#include "TempDir.h"
#include "foundation/KX_Exception.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_PlatteFile.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

using kxtest::ReadFile;
using kxtest::ScopedEnv;
using kxtest::TempDir;
using namespace platefix;

namespace {

// The plate window as the document sees it.
class FakeWindow : public KX_PlateWindowLink {
public:
    // Hands back what the document last pushed. With this link attached, a save writes back the
    // layout the open delivered; without a link the window piece is written as zeros.
    KX_PlateWindowLayout GetWindowLayout() const override { return layout; }
    void SetWindowLayout(const KX_PlateWindowLayout& l) override {
        layout = l;
        // Counts the pushes, so a test can check that one open delivers the layout exactly once.
        ++received;
    }
    KX_PlateWindowLayout layout;
    int received = 0;
};

// Folders of a plate: spool, work and archive; the settings folder for the material name.
struct PlateFolders {
    TempDir root;
    TempDir windir;
    // Members are built in declaration order, so the variable points at windir before
    // PlateEnvironment is built, and it is restored only after env is destroyed.
    ScopedEnv windirEnv{"KORVEX_WINDIR", windir.str()};
    PlateEnvironment env;

    PlateFolders() {
        // The spool, work and archive folders must exist before their paths go into env, since
        // opens move data files between them.
        for (const char* d : {"spool", "work", "archive"}) {
            std::filesystem::create_directory(root.file(d));
        }
        // The trailing slash lets Work and Archive append a bare name: Work("a.tsf") is the work
        // path followed by a.tsf.
        env.spoolPath = root.str() + "spool/";
        env.workPath = root.str() + "work/";
        env.archivePath = root.str() + "archive/";
    }
    std::string Work(const std::string& name = "") const { return env.workPath + name; }
    std::string Archive(const std::string& name = "") const { return env.archivePath + name; }
    // Every file under the root with its content.
    std::map<std::string, std::string> Snapshot() const {
        // Keys are full paths and only regular files count, so a moved, added, removed or
        // rewritten file changes the map.
        std::map<std::string, std::string> files;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root.file("."))) {
            if (e.is_regular_file()) {
                files[e.path().string()] = ReadFile(e.path());
            }
        }
        return files;
    }
    // A spooled job file in the archive folder; returns its bitmap offset.
    uint32_t ArchivedJobFile(const std::string& name) {
        kxfix::JobContent content;
        // Default content is enough. The returned bitmap offset becomes the job's dataOffset,
        // which the open must report again from the data file.
        return kxfix::WriteJobFile(std::filesystem::path(Archive(name)), content).bitmapOffset;
    }
};

// Two jobs with data files in the archive folder, a window with snap lines, two markers.
Plate SamplePlate(PlateFolders& f) {
    Plate p;
    JobBytes a;
    a.name = "First";
    a.file = "a.tsf";
    a.x = 1000;
    a.y = 2000;
    a.selected = 1;
    a.dataOffset = f.ArchivedJobFile("a.tsf");
    // Copied from a, so every field not set below matches the first job: same x of 1000, same
    // material.
    JobBytes b = a;
    b.name = "Second";
    b.file = "b.tsf";
    b.y = 40000;
    b.selected = 0;
    b.dataOffset = f.ArchivedJobFile("b.tsf");
    p.jobs = {a, b};
    p.windowWidth = 800;
    p.windowHeight = 450;
    // Each snap line is orientation, index, position; 600000.0 and -7.25 check that positions keep
    // their full value and sign.
    p.top = Ruler{10, 1, 5000.0f, {{1, 0, 12345.5}, {1, 1, 600000.0}}};
    p.left = Ruler{10, 0, 2500.0f, {{0, 0, -7.25}}};
    // The third value is the selection: the second marker, at (-300, 400), is the selected one.
    p.markers = {{100, 200, 0}, {-300, 400, 1}};
    return p;
}

KX_PlateWindowLayout LayoutOf(const Plate& p) {
    // Builds the layout the fixture's window fields should read back as, for comparing with Read's
    // result and with what the window link received.
    auto ruler = [](const Ruler& r) {
        KX_RulerRecord out{r.scale, r.horizontal, r.snapWidth, {}};
        for (const SnapLine& l : r.lines) {
            out.lines.push_back({l.orientation, l.index, l.position});
        }
        return out;
    };
    return {p.windowWidth, p.windowHeight, ruler(p.top), ruler(p.left)};
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
    kxtest::WriteFile(path, bytes);
}

TEST(PlateFile, Version4ReadFieldByFieldAndWrittenBackByteForByte) {
    PlateFolders f;
    const Plate p = SamplePlate(f);
    // Fields that SamplePlate leaves alone, such as zoom 28 and the mark rectangles, keep Plate's
    // defaults, and the checks below expect those values.
    const std::string fixture = PlateFile(p);
    Write(f.root.file("plate.plt"), fixture);

    // Reads straight from memory, without a document, to check each field apart from any side
    // effect of opening.
    platform::CArchive ar{std::string_view(fixture)};
    KX_PlatteFile read = KX_PlatteFile::Read(ar);
    EXPECT_EQ(read.version, 4);
    EXPECT_EQ(read.workingSize, (KX_COORD{600000, 300000}));
    EXPECT_EQ(read.zoom, 28);
    EXPECT_TRUE((read.markRect[2] == KX_JobRect{-9, -10, 11, 12}));
    EXPECT_TRUE((read.markRect[0] == KX_JobRect{1, 2, 3, 4}));
    EXPECT_EQ(read.dataKind, 1);
    EXPECT_FLOAT_EQ(read.resIndex, 2.0f);
    ASSERT_TRUE(read.platte.has_value());
    EXPECT_EQ(read.platte->GetMaterial().GetName().str(), "Acryl");
    EXPECT_EQ(read.platte->GetMaterial().GetProcess(16)->GetName().str(), "P16");
    EXPECT_FLOAT_EQ(read.platte->GetWidth(), 600.0f);
    EXPECT_EQ(read.platte->GetGraveDirection(), 1);
    EXPECT_TRUE((read.platte->GetPlateRect() == KX_JobRect{1, 2, 600000, 300001}));
    EXPECT_EQ(read.window, LayoutOf(p));

    CPlatteDoc doc;
    FakeWindow window;
    doc.SetWindowLink(&window);
    // The link is set before the open so the layout read from the file reaches the window during
    // the open.
    doc.OnOpenDocument(f.root.file("plate.plt").string());
    EXPECT_EQ(window.received, 1);
    EXPECT_EQ(window.layout, LayoutOf(p));
    ASSERT_EQ(doc.GetJobCount(), 2);
    const KX_Job* first = doc.GetJobs().GetAt(0);
    EXPECT_EQ(first->GetName(), "First");
    EXPECT_EQ(first->GetPosition(), (KX_COORD{1000, 2000}));
    EXPECT_TRUE(first->IsSelected());
    // The job keeps its own material, not the plate's Acryl.
    EXPECT_EQ(first->GetMaterial().GetName().str(), "Wood");
    EXPECT_TRUE(first->IsActive());
    EXPECT_TRUE(first->IsKeep());
    ASSERT_NE(first->GetDataFile(), nullptr);
    // The fixture put a.tsf in the archive folder; the open hands the job its work-folder path.
    EXPECT_EQ(first->GetDataFile()->GetPath(), f.Work("a.tsf"));
    EXPECT_EQ(doc.GetJobs().GetAt(1)->GetName(), "Second");
    // The data files came back from the archive folder.
    EXPECT_TRUE(std::filesystem::exists(f.Work("a.tsf")));
    EXPECT_TRUE(std::filesystem::exists(f.Work("b.tsf")));
    // Moved rather than copied: no archive copy is left behind.
    EXPECT_FALSE(std::filesystem::exists(f.Archive("a.tsf")));
    ASSERT_EQ(doc.GetMarkers().GetSize(), 2);
    EXPECT_EQ(doc.GetMarkers().GetAt(1)->GetPosition(), (KX_COORD{-300, 400}));
    EXPECT_TRUE(doc.GetMarkers().GetAt(1)->IsSelected());
    EXPECT_FALSE(doc.GetMarkers().GetAt(0)->IsSelected());
    EXPECT_EQ(doc.GetPathName(), f.root.file("plate.plt").string());
    EXPECT_FALSE(doc.IsModified());

    // Saving under a new name must reproduce the fixture exactly, so every field read above is
    // written back unchanged.
    doc.OnSaveDocument(f.root.file("again.plt").string());
    EXPECT_EQ(ReadFile(f.root.file("again.plt")), fixture);
}

// The processed mark belongs to the run that set it. A plate saved during a run is the file
// saved outside one; a file that carries the mark opens without it, so that no later run takes
// the job for begun and the mouse may drag it.
TEST(PlateFile, NoProcessedMarkOutlivesItsRun) {
    PlateFolders f;
    Plate p = SamplePlate(f);
    // The bytes with no processed mark, kept for comparing with the save at the end.
    const std::string outside = PlateFile(p);
    p.jobs[0].processed = 1;
    p.jobs[1].processed = 1;
    Write(f.root.file("marked.plt"), PlateFile(p));

    CPlatteDoc doc;
    FakeWindow window;
    doc.SetWindowLink(&window);
    // Both jobs carry the mark in the file; the open drops it.
    doc.OnOpenDocument(f.root.file("marked.plt").string());
    ASSERT_EQ(doc.GetJobCount(), 2);
    EXPECT_FALSE(doc.GetJobs().GetAt(0)->IsProcessed());
    EXPECT_FALSE(doc.GetJobs().GetAt(1)->IsProcessed());

    // Both jobs marked as a run marks them, and the plate saved.
    doc.GetJobs().GetAt(0)->SetProcessed(true);
    doc.GetJobs().GetAt(1)->SetProcessed(true);
    // Set in memory before the save, yet the saved bytes equal the unmarked file: the mark is
    // written as if unset.
    doc.OnSaveDocument(f.root.file("again.plt").string());
    EXPECT_EQ(ReadFile(f.root.file("again.plt")), outside);
}

// The program that had the plate open was killed: the data files of its jobs lie in the work
// folder, not in the archive. The next open finds them there.
TEST(PlateFile, DataFilesLeftInTheWorkFolderAreFoundThere) {
    PlateFolders f;
    const Plate p = SamplePlate(f);
    Write(f.root.file("plate.plt"), PlateFile(p));
    // Only a.tsf is moved; b.tsf stays in the archive folder, so one open covers both places.
    std::filesystem::rename(f.Archive("a.tsf"), f.Work("a.tsf"));
    CPlatteDoc doc;
    doc.OnOpenDocument(f.root.file("plate.plt").string());
    ASSERT_EQ(doc.GetJobCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const KX_Job* job = doc.GetJobs().GetAt(i);
        SCOPED_TRACE(job->GetName());
        EXPECT_TRUE(job->IsActive());
        ASSERT_NE(job->GetDataFile(), nullptr);
        EXPECT_EQ(job->GetDataFile()->GetPath(), f.Work(job->GetDataFileName()));
        // The offset is read from the file in the work folder and matches what WriteJobFile
        // returned; the cast turns the fixture's unsigned value into the getter's type.
        EXPECT_EQ(job->GetDataFile()->GetDataOffset(), int32_t(p.jobs[size_t(i)].dataOffset));
    }
    // Gone from both folders: inactive, as before.
    std::filesystem::remove(f.Work("a.tsf"));
    std::filesystem::remove(f.Work("b.tsf"));
    CPlatteDoc lost;
    lost.OnOpenDocument(f.root.file("plate.plt").string());
    ASSERT_EQ(lost.GetJobCount(), 2);
    EXPECT_FALSE(lost.GetJobs().GetAt(0)->IsActive());
    EXPECT_FALSE(lost.GetJobs().GetAt(1)->IsActive());
}

struct OldCase {
    const char* what;
    int32_t version;
    int32_t plateVersion;
};

TEST(PlateFile, OlderVersionsRead) {
    const OldCase cases[] = {
        {"16-bit values, no markers", 1, 1},
        {"16-bit values, markers", 2, 2},
        {"32-bit values, no shared job values", 3, 2},
    };
    for (const OldCase& c : cases) {
        SCOPED_TRACE(c.what);
        PlateFolders f;
        Plate p = SamplePlate(f);
        p.version = c.version;
        p.plateVersion = c.plateVersion;
        // Taken without sign in 16 bits.
        p.workingX = c.version < 3 ? 0xFFFE : 70000;
        p.zoom = 77;
        p.mark[1] = {0xFFFF, 2, 3, 0x8000};
        p.plateRect = {1, 2, 6000, 3000};
        p.jobs[0].process = 2;
        p.jobs[0].resIndex = 1.0f;
        p.jobs[1].process = 3;
        p.jobs[1].resIndex = 4.0f;
        p.jobs[1].engraveMode = 2;
        const std::string bytes = PlateFile(p);

        platform::CArchive ar{std::string_view(bytes)};
        KX_PlatteFile read = KX_PlatteFile::Read(ar);
        EXPECT_EQ(read.workingSize.x, p.workingX);
        // Versions 1 and 2 give a zoom of 50 whatever was written.
        EXPECT_EQ(read.zoom, c.version < 3 ? 50 : 77);
        // Only checked below version 3, where 0xFFFF and 0x8000 must read unsigned.
        EXPECT_TRUE((read.markRect[1] == KX_JobRect{0xFFFF, 2, 3, 0x8000}) || c.version >= 3);
        EXPECT_TRUE((read.platte->GetPlateRect() == KX_JobRect{1, 2, 6000, 3000}));
        // Markers exist in the file only from version 2, so version 1 reads none.
        EXPECT_EQ(read.markers.size(), c.version >= 2 ? 2u : 0u);

        Write(f.root.file("old.plt"), bytes);
        CPlatteDoc doc;
        doc.OnOpenDocument(f.root.file("old.plt").string());
        // The document takes neither the file's zoom nor its working size; both keep the
        // document's defaults.
        EXPECT_EQ(doc.GetZoom(), CPlatteDoc::kDefaultZoom);
        EXPECT_EQ(doc.GetWorkingSize(), (KX_COORD{600000, 300000}));
        // The last job's values stand for the plate.
        EXPECT_EQ(doc.GetProcess(), 3);
        EXPECT_FLOAT_EQ(doc.GetResIndex(), 4.0f);
        EXPECT_EQ(doc.GetEngraveMode(), 2);
        EXPECT_EQ(doc.GetDataKind(), doc.GetJobs().GetAt(1)->GetBitsPerPixel());
        EXPECT_EQ(doc.GetJobCount(), 2);
        EXPECT_EQ(doc.GetMarkers().GetSize(), c.version >= 2 ? 2 : 0);
        // Opening an old file still moves the data files to the work folder.
        EXPECT_TRUE(std::filesystem::exists(f.Work("b.tsf")));
    }
}

// A file of a newer version opens as far as this version knows it, told once; saved, it is a
// file of this version, byte for byte.
TEST(PlateFile, NewerVersionsOpenAsFarAsKnownToldOnceAndSaveAsVersionFour) {
    // kVersion itself serves as the control case, and INT32_MAX checks that a version at the top
    // of the range still opens.
    for (const int32_t version : {4, 5, 1000, INT32_MAX}) {
        SCOPED_TRACE(version);
        PlateFolders f;
        Plate p = SamplePlate(f);
        // Taken before the version is changed: the bytes every save must match.
        const std::string current = PlateFile(p);
        p.version = version;
        Write(f.root.file("newer.plt"), PlateFile(p));
        CPlatteDoc doc;
        FakeWindow window;
        doc.SetWindowLink(&window);
        doc.OnOpenDocument(f.root.file("newer.plt").string());
        if (version == KX_PlatteFile::kVersion) {
            EXPECT_TRUE(f.env.messages.empty());
        } else {
            // Exactly one message per open, however far the version is ahead.
            ASSERT_EQ(f.env.messages.size(), 1u) << "told once";
            EXPECT_NE(f.env.messages[0].find("W_PLATE_FILE_NEWER"), std::string::npos)
                << f.env.messages[0];
        }
        EXPECT_EQ(doc.GetJobCount(), 2);
        EXPECT_EQ(doc.GetMarkers().GetSize(), 2);
        EXPECT_FALSE(doc.IsModified());
        doc.OnSaveDocument(f.root.file("saved.plt").string());
        // The newer version number is not kept; the save writes the current version.
        EXPECT_EQ(ReadFile(f.root.file("saved.plt")), current);
        EXPECT_EQ(f.env.messages.size(), version == KX_PlatteFile::kVersion ? 0u : 1u)
            << "saving tells nothing more";
    }
}

TEST(PlateFile, VersionBelowOneOpensAnEmptyDefaultPlate) {
    PlateFolders f;
    Plate p;
    p.version = 0;
    Write(f.root.file("zero.plt"), PlateFile(p));
    CPlatteDoc doc;
    // A marker present before the open shows that opening a version-0 file clears earlier content.
    KX_Marker* marker = new KX_Marker;
    doc.GetMarkers().Add(std::unique_ptr<KX_Marker>(marker));
    doc.OnOpenDocument(f.root.file("zero.plt").string());
    EXPECT_EQ(doc.GetJobCount(), 0);
    EXPECT_EQ(doc.GetMarkers().GetSize(), 0);
    // The default plate: 600 wide and the default zoom, whatever else the file holds.
    EXPECT_FLOAT_EQ(doc.GetPlatte().GetWidth(), 600.0f);
    EXPECT_EQ(doc.GetZoom(), CPlatteDoc::kDefaultZoom);
}

TEST(PlateFile, SavedWithoutWindowOpensWithItsMarkers) {
    PlateFolders f;
    const Plate p = SamplePlate(f);
    Write(f.root.file("in.plt"), PlateFile(p));
    CPlatteDoc doc;
    // No window link is set, so the save has no layout to write.
    doc.OnOpenDocument(f.root.file("in.plt").string());
    doc.OnSaveDocument(f.root.file("out.plt").string());

    Plate noWindow = p;
    noWindow.windowWidth = noWindow.windowHeight = 0;
    // The expected file differs from the input only in its zeroed window fields and empty rulers.
    noWindow.top = noWindow.left = Ruler{};
    EXPECT_EQ(ReadFile(f.root.file("out.plt")), PlateFile(noWindow))
        << "the window piece is written as zeros";

    CPlatteDoc again;
    again.OnOpenDocument(f.root.file("out.plt").string());
    ASSERT_EQ(again.GetMarkers().GetSize(), 2);
    EXPECT_EQ(again.GetMarkers().GetAt(0)->GetPosition(), (KX_COORD{100, 200}));
    EXPECT_EQ(again.GetMarkers().GetAt(1)->GetPosition(), (KX_COORD{-300, 400}));
    EXPECT_EQ(again.GetJobCount(), 2);
}

// A document that opened a small plate before, to see that a refused file changes nothing.
struct OpenedPlate {
    PlateFolders f;
    CPlatteDoc doc;
    std::map<std::string, std::string> disk;

    // Opens a plate with no jobs and one selected marker at (7, 8); this is the state every
    // refused open must leave intact.
    OpenedPlate() {
        Plate before;
        before.markers = {{7, 8, 1}};
        Write(f.root.file("before.plt"), PlateFile(before));
        doc.OnOpenDocument(f.root.file("before.plt").string());
    }
    void ExpectRefused(const std::string& bytes) {
        Write(f.root.file("damaged.plt"), bytes);
        // Taken after the damaged file is written, so the comparison covers only what the open
        // itself did.
        disk = f.Snapshot();
        try {
            doc.OnOpenDocument(f.root.file("damaged.plt").string());
            ADD_FAILURE() << "opened";
        } catch (const KX_Exception& e) {
            EXPECT_EQ(e.GetCode(), kx_code::kPlateFileDamaged);
            EXPECT_EQ(e.GetKey(), "E_PLATE_FILE_DAMAGED");
        }
        // The document must keep the earlier plate: no jobs, the one marker and the earlier path
        // name.
        EXPECT_EQ(f.Snapshot(), disk) << "no file moved";
        EXPECT_EQ(doc.GetJobCount(), 0);
        ASSERT_EQ(doc.GetMarkers().GetSize(), 1);
        EXPECT_EQ(doc.GetMarkers().GetAt(0)->GetPosition(), (KX_COORD{7, 8}));
        EXPECT_EQ(doc.GetPathName(), f.root.file("before.plt").string());
    }
};

TEST(PlateFile, FileCutAnywhereIsRefusedAndChangesNothing) {
    OpenedPlate o;
    const std::string whole = PlateFile(SamplePlate(o.f));
    // Every prefix from 0 bytes up to one byte short of the whole file.
    for (size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        o.ExpectRefused(whole.substr(0, size));
        // Stops at the first failing length, so a fault shows one trace rather than one per
        // remaining byte.
        if (HasFailure()) {
            break;
        }
    }
    // No cut file got far enough to move a.tsf out of the archive.
    EXPECT_TRUE(std::filesystem::exists(o.f.Archive("a.tsf")));
}

TEST(PlateFile, DamagedContentIsRefusedAndChangesNothing) {
    OpenedPlate o;
    const Plate sample = SamplePlate(o.f);
    const std::string whole = PlateFile(sample);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string bytes = whole;
        // Replaces only the first occurrence; the EXPECT_NE flags a pattern the fixture no longer
        // contains.
        size_t at = bytes.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return bytes.replace(at, from.size(), to);
    };
    // The bytes in front of the job array, to build arrays of my own.
    Plate noJobs = sample;
    noJobs.jobs.clear();
    noJobs.markers.clear();
    // Cut where the empty job count (U16(0)) meets the window width 800, so head plus a hand-made
    // job array plus rest forms a whole file.
    const std::string head = PlateFile(noJobs).substr(0, PlateFile(noJobs).find(U16(0) + I32(800)));
    const std::string firstJob = Job(sample.jobs[0]);
    // Everything from the window width and height onward, including the markers.
    const std::string rest = whole.substr(whole.find(I32(800) + I32(450)));
    // The record that introduces KX_Job in the file: 0xFFFF, schema 0, the name's length 6 and the
    // name.
    const std::string jobClass = U16(0xFFFF) + U16(0) + U16(6) + "KX_Job";

    Plate tooManyLines = sample;
    // Top ruler with 256 snap lines; the file must be refused.
    tooManyLines.top.lines.assign(256, SnapLine{1, 0, 1.0});
    Plate negativeLines = sample;
    // A count far beyond what the file holds must be refused rather than read until the data ends.
    negativeLines.left.claimedCount = 0x7FFFFFFF;
    Plate badName = sample;
    // A data file name that climbs out of its folder is refused instead of being moved.
    badName.jobs[1].file = "../b.tsf";

    const std::pair<const char*, std::string> cases[] = {
        {"unknown class", replaced("KX_Job", "KX_Jbo")},
        {"job where a marker stands",
         replaced("\x09\x00KX_Marker", std::string("\x06\x00KX_Job", 8))},
        {"wrong schema", replaced(jobClass, U16(0xFFFF) + U16(1) + U16(6) + "KX_Job")},
        {"null job", head + U16(1) + U16(0) + rest},
        {"job mentioned twice", head + U16(2) + jobClass + firstJob + U16(2) + rest},
        {"count beyond the data", head + U16(0xFFFF) + U32(0x7FFFFFF0) + jobClass + firstJob},
        {"256 snap lines", PlateFile(tooManyLines)},
        {"snap line count beyond the data", PlateFile(negativeLines)},
        {"data file outside its folder", PlateFile(badName)},
        {"not a plate file at all", std::string("GIF89a") + std::string(100, '\0')},
    };
    // Each case is refused on its own, and the document must still hold the plate from the
    // constructor afterwards.
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        o.ExpectRefused(bytes);
    }
}

TEST(PlateFile, SaveFailureKeepsTheOldFileAndSetsNoKeepFlag) {
    PlateFolders f;
    Write(f.root.file("in.plt"), PlateFile(SamplePlate(f)));
    CPlatteDoc doc;
    doc.OnOpenDocument(f.root.file("in.plt").string());
    for (int i = 0; i < doc.GetJobCount(); ++i) {
        // Cleared first, so that any keep flag seen later can only have come from a save.
        doc.GetJobs().GetAt(i)->SetKeep(false);
    }
    doc.SetModifiedFlag(true);
    // A folder where the file should be: the replacement cannot take its place.
    std::filesystem::create_directory(f.root.file("taken.plt"));
    try {
        doc.OnSaveDocument(f.root.file("taken.plt").string());
        ADD_FAILURE() << "saved";
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kPlateFileNotSaved);
    }
    EXPECT_TRUE(std::filesystem::is_directory(f.root.file("taken.plt")));
    // A failed save sets no keep flag, leaves the document modified and keeps the earlier path
    // name.
    EXPECT_FALSE(doc.GetJobs().GetAt(0)->IsKeep());
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), f.root.file("in.plt").string());

    // A copy for others leaves the document as it is.
    EXPECT_TRUE(doc.WritePlateCopy(f.root.file("copy.plt").string()));
    EXPECT_FALSE(doc.GetJobs().GetAt(0)->IsKeep());
    EXPECT_TRUE(doc.IsModified());
    CPlatteDoc copy;
    copy.OnOpenDocument(f.root.file("copy.plt").string());
    EXPECT_EQ(copy.GetJobCount(), 2);

    doc.OnSaveDocument(f.root.file("saved.plt").string());
    // Only a save that succeeds sets keep on every job and clears the modified flag.
    EXPECT_TRUE(doc.GetJobs().GetAt(0)->IsKeep());
    EXPECT_TRUE(doc.GetJobs().GetAt(1)->IsKeep());
    EXPECT_FALSE(doc.IsModified());
    // A folder that does not exist makes WritePlateCopy return false instead of throwing.
    EXPECT_FALSE(doc.WritePlateCopy(f.root.str() + "missing/copy.plt"));
}

TEST(PlateFile, MissingFileIsReportedAsUnreadable) {
    PlateFolders f;
    CPlatteDoc doc;
    try {
        // A file that does not exist is reported as unreadable, a code distinct from the
        // damaged-file code.
        doc.OnOpenDocument(f.root.str() + "none.plt");
        ADD_FAILURE() << "opened";
    } catch (const KX_Exception& e) {
        EXPECT_EQ(e.GetCode(), kx_code::kPlateFileUnreadable);
    }
}

} // namespace
