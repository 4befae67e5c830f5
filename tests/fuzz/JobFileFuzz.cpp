// A spooled job file of any content through the tagged parser, the loader and the bitmap
// reader. The parse does not depend on where chunks end and keeps blob bytes as they stand in
// the file; loading a job reads and changes no file; a job file read whole and saved back reads
// back as the same records; the bitmap of a loaded job gives every row its size says, or a
// clear error.
#include "FuzzTarget.h"
#include "JobFileFixture.h"
#include "TempDir.h"
#include "tests/jobs/TestEnvironment.h"

#include "foundation/KX_Exception.h"
#include "jobs/KX_BlobTaggedFile.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobFile.h"
#include "jobs/KX_JobLoader.h"
#include "jobs/KX_RasterImage.h"
#include "jobs/KX_TaggedFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const kxtest::TempDir& Folder() {
    static const kxtest::TempDir folder;
    return folder;
}

struct Parsed {
    KX_ParseStatus status;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> values;
    std::vector<std::string> blobs;
    uint32_t blobOffset;
    uint32_t blobLength;
    bool operator==(const Parsed&) const = default;
};

Parsed Parse(const std::filesystem::path& path, int64_t chunkLimit) {
    KX_TaggedFile file;
    file.SetPath(path.string());
    file.AddTagPair({KX_BlobTaggedFile::StartTag, KX_BlobTaggedFile::EndTag});
    file.SetChunkLimit(chunkLimit);
    file.SetBlobMemoryLimit(1 << 20);
    Parsed parsed{file.Parse(), {}, {}, {}, file.GetBlobOffset(), file.GetBlobLength()};
    file.Close();
    for (const KX_TaggedRecord& record : file.GetRecords()) {
        parsed.names.push_back(record.GetName());
        parsed.values.push_back(record.GetValues());
        std::span<const uint8_t> blob = record.GetBlob();
        parsed.blobs.emplace_back(blob.begin(), blob.end());
    }
    return parsed;
}

// Reads every row the data file's size promises (straight and turned), and the stamp picture
// of a 1-bit bitmap; small pictures only, the size checks are the loader's business.
void ReadPicture(KX_JobFile& file) {
    const int64_t pixels = int64_t(file.GetWidth()) * file.GetHeight();
    // Without a bitmap (offset 0) the size comes from the workpiece and there are no rows.
    if (file.GetDataOffset() == 0 || pixels <= 0 || pixels > 4'000'000)
        return;
    const uint8_t* row = nullptr;
    int32_t rowBytes = 0;
    for (int32_t y = 0; y < file.GetHeight(); ++y) {
        KX_FUZZ_CHECK(file.ReadRow(row, rowBytes, y, false, false) == 1);
        KX_FUZZ_CHECK(row != nullptr && rowBytes == file.GetRowBytes());
    }
    KX_FUZZ_CHECK(file.ReadRow(row, rowBytes, file.GetHeight(), false, false) == 0);
    for (int32_t x : {0, file.GetWidth() - 1}) {
        KX_FUZZ_CHECK(file.ReadRow(row, rowBytes, x, true, x == 0) == 1);
        KX_FUZZ_CHECK(row != nullptr && rowBytes == file.GetRotatedRowBytes());
    }
    if (file.GetBitsPerPixel() != 1)
        return;
    const uint8_t table[] = {0, 4, 8, 12};
    KX_RasterImage image(&file, 3, table, 4);
    image.Open(false);
    const uint8_t* line = nullptr;
    int32_t lineBytes = 0;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        image.GetLine(line, lineBytes, y, false, true);
    image.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path path = Folder().file("job.tsf");
    kxtest::WriteFile(path, bytes);

    // Chunks of a few bytes read as one of the whole file; a kept blob is the file's bytes.
    const Parsed whole = Parse(path, KX_TaggedFile::ChunkSize);
    KX_FUZZ_CHECK(Parse(path, 1 + int64_t(size % 11)) == whole);
    if (whole.blobOffset != 0) {
        const auto blob = std::find_if(whole.names.begin(), whole.names.end(),
                                       [](const std::string& n) { return n == "BLOB_DATA"; });
        if (blob != whole.names.end()) {
            const std::string& kept = whole.blobs[size_t(blob - whole.names.begin())];
            KX_FUZZ_CHECK(bytes.compare(whole.blobOffset, kept.size(), kept) == 0);
        }
    }

    // The loader reads only.
    TestEnvironment env;
    env.materials.push_back(NamedMaterial("Standard"));
    {
        KX_Job job;
        bool loaded = false;
        try {
            KX_JobLoader loader(Folder().str(), "job.tsf");
            loaded = loader.LoadJob(job);
        } catch (const KX_Exception&) {
        }
        KX_FUZZ_CHECK(kxtest::ReadFile(path) == bytes);
        if (loaded && job.GetDataFile() != nullptr) {
            try {
                ReadPicture(*job.GetDataFile());
            } catch (const KX_Exception&) {
            }
        }
    }

    // Read whole, saved back, read again: the same records.
    KX_BlobTaggedFile saved(Folder().str(), "job.tsf");
    if (!saved.Load())
        return 0;
    const Parsed before = Parse(path, KX_TaggedFile::ChunkSize);
    if (!saved.Save())
        return 0;
    Parsed after = Parse(path, KX_TaggedFile::ChunkSize);
    after.blobOffset = before.blobOffset; // the writer may lay out the records anew
    KX_FUZZ_CHECK(after.status == before.status);
    if (after.names != before.names) {
        for (const Parsed* p : {&before, static_cast<const Parsed*>(&after)}) {
            for (size_t i = 0; i < p->names.size(); ++i)
                std::fprintf(stderr, " <%s>%s", p->names[i].c_str(),
                             p->blobs[i].empty() ? "" : std::to_string(p->blobs[i].size()).c_str());
            std::fprintf(stderr, "\n");
        }
    }
    KX_FUZZ_CHECK(after.names == before.names);
    for (size_t i = 0; i < before.values.size() && i < after.values.size(); ++i) {
        if (after.values[i] == before.values[i])
            continue;
        std::fprintf(stderr, "record %zu <%s> read back with other values:\n", i,
                     before.names[i].c_str());
        auto print = [](const std::vector<std::string>& values) {
            for (const std::string& v : values)
                std::fprintf(stderr, " [%s]", v.c_str());
            std::fprintf(stderr, "\n");
        };
        print(before.values[i]);
        print(after.values[i]);
        KX_FUZZ_CHECK(after.values[i] == before.values[i]);
    }
    KX_FUZZ_CHECK(after.blobs == before.blobs);
    return 0;
}

std::vector<std::string> kxfuzz::Seeds() {
    using kxfix::BitmapContent;
    using kxfix::JobContent;
    std::vector<JobContent> contents(12);
    contents[1].bitmap->bitsPerPixel = 4;
    contents[1].bitmap->coloursUsed = 16;
    contents[2].bitmap->bitsPerPixel = 8;
    contents[2].bitmap->height = -5;
    contents[3].bitmap.reset();
    contents[3].drawings = {{"DrawLine", "10;20;110;20;255;0;0"}, {"DrawCircle", "5;5;3;0;0;0"}};
    contents[4].processMode = "Layer";
    contents[4].layerParameter = "3;0.5";
    contents[5].omitEndTag = true;
    contents[6].startTagWithoutColon = true;
    contents[7].crlfBeforeBitmap = true;
    contents[8].endTagInPixels = true;
    contents[9].truncateTo = 120;
    contents[10].bitmap->headerWidth = 60001;
    contents[11].bitmap->pixelArrayOffset = 9;
    contents[11].separator = "\n";
    std::vector<std::string> seeds;
    for (const JobContent& content : contents)
        seeds.push_back(kxfix::MakeJobFile(content).bytes);
    return seeds;
}
