// The plate file reader on any bytes, through the document's open: the jobs' data files lie in
// the archive folder, as a plate closed earlier left them. A refused file gives the plate file's
// error and changes neither the document nor any file; an accepted plate written back reads
// back with the same plate values, jobs, positions and markers, and writes the same bytes again.
#include "FuzzTarget.h"
#include "JobFileFixture.h"
#include "TempDir.h"
#include "tests/jobs/PlateEnvironment.h"
#include "tests/jobs/PlateFileBytes.h"

#include "foundation/KX_Exception.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_Marker.h"
#include "jobs/KX_PlatteFile.h"
#include "platform/Archive.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The data files that the seeds' jobs name.
const char* const kDataFiles[] = {"a.tsf", "b.tsf"};

struct Folders {
    kxtest::TempDir root;
    PlateEnvironment env;
    std::map<std::string, std::string> dataFiles;

    Folders() {
        ::setenv("KORVEX_WINDIR", root.str().c_str(), 1);
        env.spoolPath = root.str() + "spool/";
        env.workPath = root.str() + "work/";
        env.archivePath = root.str() + "archive/";
        env.materials.push_back(NamedMaterial("Standard"));
        for (const char* name : kDataFiles)
            dataFiles[name] = kxfix::MakeJobFile(kxfix::JobContent{}).bytes;
    }
    // Empty spool and work folders, the data files in the archive folder.
    void Reset() {
        for (const char* d : {"spool", "work", "archive"}) {
            fs::remove_all(root.file(d));
            fs::create_directory(root.file(d));
        }
        for (const auto& [name, bytes] : dataFiles)
            kxtest::WriteFile(env.archivePath + name, bytes);
    }
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(root.path()))
            if (e.is_regular_file())
                files[e.path().string()] = kxtest::ReadFile(e.path());
        return files;
    }
};

Folders& TheFolders() {
    static Folders folders;
    return folders;
}

// An object's archive bytes: equal bytes, equal values (NaN included).
template <class T> std::string Stored(const T& object) {
    std::string bytes;
    platform::CArchive ar(bytes, platform::CArchive::store);
    const_cast<T&>(object).Serialize(ar);
    ar.Close();
    return bytes;
}

std::string Written(const CPlatteDoc& doc, const std::string& path) {
    KX_FUZZ_CHECK(doc.WritePlateCopy(path));
    return kxtest::ReadFile(path);
}

bool SameRect(const KX_JobRect& a, const KX_JobRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// What the file said about its plate, jobs and markers is what the document holds.
void CheckTaken(const KX_PlatteFile& file, CPlatteDoc& doc) {
    if (file.version < 1) {
        KX_FUZZ_CHECK(doc.GetJobCount() == 0);
        return;
    }
    KX_FUZZ_CHECK(Stored(doc.GetPlatte()) == Stored(*file.platte));
    for (int i = 0; i < 3; ++i)
        KX_FUZZ_CHECK(SameRect(doc.GetMarkRect(i + 1), file.markRect[i]));
    KX_FUZZ_CHECK(doc.GetJobCount() == int(file.jobs.size()));
    for (int i = 0; i < doc.GetJobCount(); ++i) {
        const KX_Job& job = *doc.GetJobs().GetAt(i);
        const KX_Job& read = *file.jobs[size_t(i)];
        KX_FUZZ_CHECK(job.GetName() == read.GetName());
        KX_FUZZ_CHECK(job.GetNumber() == read.GetNumber());
        KX_FUZZ_CHECK(job.GetDataFileName() == read.GetDataFileName());
        KX_FUZZ_CHECK(job.GetPosition() == read.GetPosition());
        KX_FUZZ_CHECK(job.IsSelected() == read.IsSelected());
    }
    KX_FUZZ_CHECK(doc.GetMarkers().GetSize() == int(file.markers.size()));
    for (int i = 0; i < doc.GetMarkers().GetSize(); ++i) {
        KX_FUZZ_CHECK(doc.GetMarkers().GetAt(i)->GetPosition() ==
                      file.markers[size_t(i)]->GetPosition());
        KX_FUZZ_CHECK(doc.GetMarkers().GetAt(i)->IsSelected() ==
                      file.markers[size_t(i)]->IsSelected());
    }
}

// Two documents hold the same plate: plate values, jobs in order, markers.
void CheckEqual(CPlatteDoc& a, CPlatteDoc& b) {
    KX_FUZZ_CHECK(Stored(a.GetPlatte()) == Stored(b.GetPlatte()));
    KX_FUZZ_CHECK(a.GetWorkingSize() == b.GetWorkingSize());
    KX_FUZZ_CHECK(a.GetProcess() == b.GetProcess());
    KX_FUZZ_CHECK(a.GetDataKind() == b.GetDataKind());
    KX_FUZZ_CHECK(a.GetEngraveMode() == b.GetEngraveMode());
    for (int i = 1; i <= 3; ++i)
        KX_FUZZ_CHECK(SameRect(a.GetMarkRect(i), b.GetMarkRect(i)));
    KX_FUZZ_CHECK(a.GetJobCount() == b.GetJobCount());
    for (int i = 0; i < a.GetJobCount(); ++i) {
        const KX_Job& x = *a.GetJobs().GetAt(i);
        const KX_Job& y = *b.GetJobs().GetAt(i);
        KX_FUZZ_CHECK(Stored(x) == Stored(y));
        KX_FUZZ_CHECK(x.GetPosition() == y.GetPosition());
        KX_FUZZ_CHECK(x.IsActive() == y.IsActive());
    }
    KX_FUZZ_CHECK(Stored(a.GetMarkers()) == Stored(b.GetMarkers()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Folders& f = TheFolders();
    f.Reset();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string plate = f.root.str() + "plate.plt";
    kxtest::WriteFile(plate, bytes);

    // The file as values, read on its own: nothing on disk changes by reading.
    const std::map<std::string, std::string> before = f.Snapshot();
    std::optional<KX_PlatteFile> file;
    try {
        platform::CArchive ar{std::string_view(bytes)};
        file = KX_PlatteFile::Read(ar);
    } catch (const platform::ArchiveException&) {
    } catch (const KX_Exception&) {
    }
    KX_FUZZ_CHECK(f.Snapshot() == before);

    CPlatteDoc doc;
    try {
        doc.OnOpenDocument(plate);
    } catch (const KX_Exception& e) {
        KX_FUZZ_CHECK(!file);
        KX_FUZZ_CHECK(e.GetCode() == kx_code::kPlateFileDamaged);
        KX_FUZZ_CHECK(f.Snapshot() == before);
        KX_FUZZ_CHECK(doc.GetJobCount() == 0 && doc.GetMarkers().GetSize() == 0);
        KX_FUZZ_CHECK(doc.GetPathName().empty());
        return 0;
    }
    KX_FUZZ_CHECK(file.has_value());
    CheckTaken(*file, doc);

    // Saved and closed (the jobs' files go back to the archive folder), opened again: the same
    // plate, and the same bytes once more.
    const std::string saved = f.root.str() + "saved.plt";
    doc.OnSaveDocument(saved);
    const std::string written = kxtest::ReadFile(saved);
    doc.ArchiveJobFiles();
    CPlatteDoc again;
    again.OnOpenDocument(saved);
    CheckEqual(doc, again);
    KX_FUZZ_CHECK(Written(again, f.root.str() + "again.plt") == written);
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    using namespace platefix;
    JobBytes a;
    a.name = "First";
    a.file = kDataFiles[0];
    a.x = 1000;
    a.y = 2000;
    a.selected = 1;
    a.dataOffset = kxfix::MakeJobFile(kxfix::JobContent{}).bitmapOffset;
    JobBytes b = a;
    b.name = "Second";
    b.file = kDataFiles[1];
    b.y = 40000;
    b.selected = 0;
    b.process = 3;
    b.engraveMode = 2;

    std::vector<std::string> seeds;
    Plate full;
    full.jobs = {a, b};
    full.windowWidth = 800;
    full.windowHeight = 450;
    full.top = Ruler{10, 1, 5000.0f, {{1, 0, 12345.5}, {1, 1, 600000.0}}};
    full.left = Ruler{10, 0, 2500.0f, {{0, 0, -7.25}}};
    full.markers = {{100, 200, 0}, {-300, 400, 1}};
    seeds.push_back(PlateFile(full));
    // The older layouts: 16-bit values without markers, with markers, 32-bit values without
    // the shared job values.
    for (const auto& [version, plateVersion] : {std::pair{1, 1}, {2, 2}, {3, 2}}) {
        Plate old = full;
        old.version = version;
        old.plateVersion = plateVersion;
        old.plateRect = {1, 2, 6000, 3000};
        seeds.push_back(PlateFile(old));
    }
    Plate empty;
    seeds.push_back(PlateFile(empty));
    Plate none;
    none.version = 0;
    seeds.push_back(PlateFile(none));
    return seeds;
}
