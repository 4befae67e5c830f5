#include "JobFileFixture.h"
#include "TempDir.h"
#include "jobs/KX_BlobTaggedFile.h"
#include "jobs/KX_TaggedFile.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using kxtest::ReadFile;
using kxtest::TempDir;
using kxtest::WriteFile;

namespace {

// A record as "name|value|value..." or "BLOB_DATA@offset#length:bytes".
std::string Describe(const KX_TaggedRecord& r) {
    if (r.GetName() == "BLOB_DATA") {
        return "BLOB_DATA@" + std::to_string(r.GetFileOffset()) + "#" +
               std::to_string(r.GetBlobLength()) + ":" +
               std::string(r.GetBlob().begin(), r.GetBlob().end());
    }
    std::string text = r.GetName();
    for (const std::string& v : r.GetValues()) {
        text += "|" + v;
    }
    return text;
}

std::vector<std::string> Describe(const KX_TaggedRecordList& records) {
    std::vector<std::string> out;
    for (const KX_TaggedRecord& r : records) {
        out.push_back(Describe(r));
    }
    return out;
}

struct Parsed {
    KX_ParseStatus status;
    std::vector<std::string> records;
    uint32_t blobOffset;
};

Parsed ParseBytes(const TempDir& dir, const std::string& bytes, int64_t chunk = 0,
                  bool countOnly = false, bool stopAtBlob = false) {
    WriteFile(dir.file("t.tsf"), bytes);
    KX_TaggedFile file;
    file.SetPath(dir.file("t.tsf").string());
    file.AddTagPair({"<STBmp:", "<EOBmp>"});
    if (chunk > 0) {
        file.SetChunkLimit(chunk);
    }
    file.SetCountOnly(countOnly);
    file.SetStopAtBlob(stopAtBlob);
    KX_ParseStatus status = file.Parse();
    return {status, Describe(file.GetRecords()), file.GetBlobOffset()};
}

using Records = std::vector<std::string>;

struct ParseCase {
    const char* what;
    std::string input;
    Records expected;
    uint32_t blobOffset;
};

TEST(TaggedFile, ParsesRecordsAndBlobs) {
    const std::string blob("\0<a>\0>\r\nBM", 10);
    const std::vector<ParseCase> cases = {
        {"two values", "<JobName:A;B>", {"JobName|A|B"}, 0},
        {"no colon", "<AutoPosition>", {"AutoPosition"}, 0},
        {"empty middle value", "<X:a;;b>", {"X|a||b"}, 0},
        {"trailing separator", "<X:a;>", {"X|a"}, 0},
        {"colon without values", "<X:>", {"X"}, 0},
        {"first colon splits", "<N:x:y;z>", {"N|x:y|z"}, 0},
        {"text between records", "\r\n<A:1>\r\n junk \r\n<B:2>\r\n", {"A|1", "B|2"}, 0},
        {"case and spaces kept", "< a : B >", {" a | B "}, 0},
        {"blob with zero bytes and brackets",
         "<STBmp:1>" + blob + "<EOBmp><Z>",
         {"STBmp|1", "BLOB_DATA@9#10:" + blob, "EOBmp", "Z"},
         9},
        {"empty blob", "<H><STBmp:x><EOBmp>", {"H", "STBmp|x", "BLOB_DATA@12#0:", "EOBmp"}, 12},
        {"start tag needs its colon", "<STBmp><EOBmp>", {"STBmp", "EOBmp"}, 0},
        {"empty file", "", {}, 0},
    };
    TempDir dir;
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        Parsed parsed = ParseBytes(dir, c.input);
        EXPECT_EQ(parsed.status, KX_ParseStatus::Complete);
        EXPECT_EQ(parsed.records, c.expected);
        EXPECT_EQ(parsed.blobOffset, c.blobOffset);
    }
}

TEST(TaggedFile, DamagedFilesSayHowTheyEnded) {
    struct Case {
        const char* what;
        std::string input;
        KX_ParseStatus status;
        Records expected;
    };
    const std::vector<Case> cases = {
        {"blob without end tag",
         "<A:1><STBmp:2>pixels<EOB",
         KX_ParseStatus::NoEndTag,
         {"A|1", "STBmp|2"}},
        {"file ends inside a record", "<A:1><B:2;3", KX_ParseStatus::Unterminated, {"A|1"}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int64_t chunk : {int64_t{0}, int64_t{3}}) {
            Parsed parsed = ParseBytes(dir, c.input, chunk);
            EXPECT_EQ(parsed.status, c.status);
            EXPECT_EQ(parsed.records, c.expected);
        }
    }
    KX_TaggedFile missing;
    missing.SetPath(dir.file("none.tsf").string());
    EXPECT_EQ(missing.Parse(), KX_ParseStatus::NotOpened);
    EXPECT_TRUE(missing.GetRecords().empty());
}

TEST(TaggedFile, ReadErrorIsNotAnEnd) {
    // A folder opens but cannot be read.
    TempDir dir;
    KX_TaggedFile file;
    file.SetPath(dir.str());
    KX_ParseStatus status = file.Parse();
    EXPECT_TRUE(status == KX_ParseStatus::ReadError || status == KX_ParseStatus::NotOpened);
    EXPECT_NE(status, KX_ParseStatus::Complete);
}

// Records and end tags that straddle chunk boundaries are read as if they lay in one chunk, for
// every position around the boundary and chunks smaller than the end tag itself.
TEST(TaggedFile, ChunkBoundariesAnywhere) {
    TempDir dir;
    const std::string blob("\xff\0<a>BM\x01<EOBm", 13);
    for (int64_t at = 0; at < 40; ++at) {
        std::string bytes = kxfix::RecordAt(at, "<JobName:Alpha;Beta>") + "<STBmp:7>" +
                            std::string(static_cast<size_t>(at % 9), 'p') + blob + "<EOBmp>" +
                            "<Q:3>";
        Parsed whole = ParseBytes(dir, bytes);
        ASSERT_EQ(whole.status, KX_ParseStatus::Complete);
        ASSERT_EQ(whole.records.size(), 5u);
        for (int64_t chunk : {1, 2, 3, 6, 7, 8, 16, 29}) {
            SCOPED_TRACE("at " + std::to_string(at) + " chunk " + std::to_string(chunk));
            Parsed split = ParseBytes(dir, bytes, chunk);
            EXPECT_EQ(split.status, KX_ParseStatus::Complete);
            EXPECT_EQ(split.records, whole.records);
            EXPECT_EQ(split.blobOffset, whole.blobOffset);
        }
    }
}

// The same at the real chunk size: a header record and the end tag each cross the boundary at
// every one of their bytes.
TEST(TaggedFile, ChunkBoundaryOfFiveMegabytes) {
    TempDir dir;
    const int64_t boundary = KX_TaggedFile::ChunkSize;
    const std::string record = "<JobName:Alpha;Beta>";
    for (size_t k = 1; k < record.size(); ++k) {
        std::string bytes = kxfix::RecordAt(boundary - static_cast<int64_t>(k), record) + "<Z>";
        Parsed parsed = ParseBytes(dir, bytes);
        ASSERT_EQ(parsed.status, KX_ParseStatus::Complete);
        ASSERT_EQ(parsed.records, (Records{"JobName|Alpha|Beta", "Z"})) << k;
    }
    const std::string start = "<STBmp:1>";
    for (size_t k = 0; k <= 7; ++k) {
        // The end tag begins k bytes before the boundary.
        size_t blobLength = static_cast<size_t>(boundary) - start.size() - k;
        std::string bytes = start + std::string(blobLength, '\x80') + "<EOBmp><Z>";
        WriteFile(dir.file("big.tsf"), bytes);
        KX_TaggedFile file;
        file.SetPath(dir.file("big.tsf").string());
        file.AddTagPair({"<STBmp:", "<EOBmp>"});
        file.SetCountOnly(true);
        ASSERT_EQ(file.Parse(), KX_ParseStatus::Complete) << k;
        const KX_TaggedRecordList& records = file.GetRecords();
        ASSERT_EQ(records.size(), 4u) << k;
        EXPECT_EQ(records[1].GetBlobLength(), blobLength) << k;
        EXPECT_EQ(records[1].GetFileOffset(), start.size());
        EXPECT_EQ(records[2].GetName(), "EOBmp");
        EXPECT_EQ(records[3].GetName(), "Z");
    }
}

// A kept blob is read behind its first chunk in pieces, each searched for the end tag as it
// arrives: an end tag that begins in one piece and ends in the next, or a blob that ends right
// at a piece's end, is found where it lies, and the bytes before it are the blob's.
TEST(TaggedFile, KeptBlobEndTagAcrossReadPieces) {
    TempDir dir;
    const std::string start = "<STBmp:1>";
    const size_t chunk = 64;
    // Where the pieces begin, counted from the blob's first byte.
    const size_t firstPiece = chunk - start.size();
    const size_t piece = KX_TaggedFile::BlobReadPiece;
    std::string pattern = "\x80<EOBm\xff<EOB\x00<E";
    for (size_t boundary : {firstPiece, firstPiece + piece, firstPiece + 2 * piece}) {
        for (size_t k = 0; k <= 7; ++k) {
            // The end tag begins k bytes before the boundary.
            const size_t blobLength = boundary - k;
            std::string blob;
            while (blob.size() < blobLength)
                blob += pattern;
            blob.resize(blobLength);
            WriteFile(dir.file("p.tsf"), start + blob + "<EOBmp><Z>");
            KX_TaggedFile file;
            file.SetPath(dir.file("p.tsf").string());
            file.AddTagPair({"<STBmp:", "<EOBmp>"});
            file.SetChunkLimit(static_cast<int64_t>(chunk));
            ASSERT_EQ(file.Parse(), KX_ParseStatus::Complete) << boundary << " " << k;
            const KX_TaggedRecordList& records = file.GetRecords();
            ASSERT_EQ(records.size(), 4u) << boundary << " " << k;
            ASSERT_EQ(records[1].GetBlobLength(), blobLength) << boundary << " " << k;
            EXPECT_TRUE(std::string(records[1].GetBlob().begin(), records[1].GetBlob().end()) ==
                        blob)
                << boundary << " " << k;
            EXPECT_EQ(records[2].GetName(), "EOBmp");
            EXPECT_EQ(records[3].GetName(), "Z");
        }
    }
    // No end tag anywhere in several pieces: the blob is dropped, as before.
    WriteFile(dir.file("p.tsf"), start + std::string(2 * piece + 5, '\x80'));
    KX_TaggedFile file;
    file.SetPath(dir.file("p.tsf").string());
    file.AddTagPair({"<STBmp:", "<EOBmp>"});
    file.SetChunkLimit(static_cast<int64_t>(chunk));
    EXPECT_EQ(file.Parse(), KX_ParseStatus::NoEndTag);
}

// The first read is small and the later ones take whole chunks: records and an end tag that
// straddle either boundary read as if they lay in one piece.
TEST(TaggedFile, ChunkBoundariesBehindASmallFirstRead) {
    TempDir dir;
    const std::string record = "<JobName:Alpha;Beta>";
    for (int64_t boundary : {KX_TaggedFile::FirstChunkSize,
                             KX_TaggedFile::FirstChunkSize + KX_TaggedFile::ChunkSize}) {
        for (size_t k = 1; k < record.size(); ++k) {
            std::string bytes = kxfix::RecordAt(boundary - static_cast<int64_t>(k), record) + "<Z>";
            Parsed parsed = ParseBytes(dir, bytes);
            ASSERT_EQ(parsed.status, KX_ParseStatus::Complete) << boundary << " " << k;
            ASSERT_EQ(parsed.records, (Records{"JobName|Alpha|Beta", "Z"})) << boundary << " " << k;
        }
    }
    const std::string start = "<STBmp:1>";
    for (size_t k = 0; k <= 7; ++k) {
        // The end tag of a counted blob begins k bytes before the first boundary.
        size_t blobLength = static_cast<size_t>(KX_TaggedFile::FirstChunkSize) - start.size() - k;
        Parsed parsed =
            ParseBytes(dir, start + std::string(blobLength, '\x80') + "<EOBmp><Z>", 0, true);
        ASSERT_EQ(parsed.status, KX_ParseStatus::Complete) << k;
        ASSERT_EQ(parsed.records.size(), 4u) << k;
        EXPECT_EQ(parsed.records[1], "BLOB_DATA@9#" + std::to_string(blobLength) + ":") << k;
        EXPECT_EQ(parsed.records[3], "Z") << k;
    }
}

TEST(TaggedFile, BlobOffsetBeyondTheFirstChunk) {
    TempDir dir;
    kxfix::JobContent content;
    content.drawings.assign(3000, {"DrawLine", "10;20;110;20;255;0;0"});
    kxfix::JobFileBytes job = kxfix::MakeJobFile(content);
    for (int64_t chunk : {int64_t{0}, int64_t{4096}, int64_t{4099}}) {
        WriteFile(dir.file("j.tsf"), job.bytes);
        KX_BlobTaggedFile file(dir.str(), "j.tsf");
        file.SetChunkLimit(chunk);
        file.SetCountOnly(true);
        ASSERT_EQ(file.Parse(), KX_ParseStatus::Complete);
        EXPECT_EQ(file.GetBlobOffset(), job.bitmapOffset);
        EXPECT_EQ(file.GetBlobLength(), job.bitmapLength);
        EXPECT_GT(job.bitmapOffset, 4099u * 2);
    }
}

// A job file with every header keyword, drawing records and a bitmap reads back as the records
// the driver wrote, in order.
TEST(TaggedFile, JobFileWithEveryKeyword) {
    TempDir dir;
    kxfix::JobContent content;
    content.processMode = "Stamp";
    content.resolution = "1000";
    content.cutline = "optimized";
    content.stampShoulder = "flat";
    content.layerParameter = "5;0.25";
    content.rotaryAttachment = "";
    content.size = "60.5;20.25";
    content.materialName = "Rubber 2.3";
    content.jobName = "Seal";
    content.jobNumber = "A-17";
    content.autoPosition = "";
    content.quickPrint = "";
    content.quantity = "4";
    content.drawings = {{"DrawLine", "10;20;110;20;255;0;0"},
                        {"DrawPolygon", "1;0;0;255;5;5;50;5;50;50"},
                        {"DrawRectangle", "1;2;3;4;0;255;0"},
                        {"DrawOval", "1;2;3;4;0;0;0"},
                        {"DrawCircle", "5;5;9;9;1;2;3"}};
    content.bitmap->width = 21;
    kxfix::JobFileBytes job = kxfix::MakeJobFile(content);
    const std::string blob = job.bytes.substr(job.bitmapOffset, job.bitmapLength);
    Parsed parsed = ParseBytes(dir, job.bytes);
    EXPECT_EQ(parsed.status, KX_ParseStatus::Complete);
    EXPECT_EQ(parsed.records, (Records{"BegGroup|Header",
                                       "JobName|Seal",
                                       "JobNumber|A-17",
                                       "ProcessMode|Stamp",
                                       "Resolution|1000",
                                       "Size|60.5|20.25",
                                       "MaterialName|Rubber 2.3",
                                       "Cutline|optimized",
                                       "StampShoulder|flat",
                                       "LayerParameter|5|0.25",
                                       "RotaryAttachment",
                                       "AutoPosition",
                                       "QuickPrint",
                                       "Quantity|4",
                                       "EndGroup|Header",
                                       "DrawLine|10|20|110|20|255|0|0",
                                       "DrawPolygon|1|0|0|255|5|5|50|5|50|50",
                                       "DrawRectangle|1|2|3|4|0|255|0",
                                       "DrawOval|1|2|3|4|0|0|0",
                                       "DrawCircle|5|5|9|9|1|2|3",
                                       "STBmp|" + std::to_string(job.bitmapLength),
                                       "BLOB_DATA@" + std::to_string(job.bitmapOffset) + "#" +
                                           std::to_string(job.bitmapLength) + ":" + blob,
                                       "EOBmp",
                                       "EndJob"}));
    EXPECT_EQ(parsed.blobOffset, job.bitmapOffset);
}

TEST(TaggedFile, StopAtBlobReadsOnlyTheHeader) {
    TempDir dir;
    kxfix::JobContent content;
    content.drawings = {{"DrawLine", "1;2;3;4;0;0;0"}};
    kxfix::JobFileBytes job = kxfix::MakeJobFile(content);
    Parsed parsed = ParseBytes(dir, job.bytes, 0, false, true);
    EXPECT_EQ(parsed.status, KX_ParseStatus::Stopped);
    EXPECT_EQ(parsed.blobOffset, 0u);
    ASSERT_FALSE(parsed.records.empty());
    EXPECT_EQ(parsed.records.back().rfind("STBmp|", 0), 0u);
    for (const std::string& r : parsed.records) {
        EXPECT_NE(r.rfind("BLOB_DATA", 0), 0u);
        EXPECT_NE(r, "EOBmp");
    }
}

TEST(TaggedFile, CountOnlyKeepsLengthNotBytes) {
    TempDir dir;
    kxfix::JobFileBytes job = kxfix::WriteJobFile(dir.file("j.tsf"), kxfix::JobContent{});
    KX_BlobTaggedFile file(dir.str(), "j.tsf");
    file.SetCountOnly(true);
    ASSERT_EQ(file.Parse(), KX_ParseStatus::Complete);
    const KX_TaggedRecord* blob = nullptr;
    for (const KX_TaggedRecord& r : file.GetRecords()) {
        if (r.GetName() == "BLOB_DATA") {
            blob = &r;
        }
    }
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->GetBlobLength(), job.bitmapLength);
    EXPECT_TRUE(blob->GetBlob().empty());
    EXPECT_EQ(blob->GetFileOffset(), job.bitmapOffset);
    EXPECT_EQ(blob->GetSource(), dir.file("j.tsf").string());
    EXPECT_EQ(job.bytes.substr(job.bitmapOffset, 2), "BM");
}

TEST(NamedTaggedFile, LoadAndSaveWritesRecordsBackToBack) {
    TempDir dir;
    kxfix::JobContent content;
    content.drawings = {{"DrawPolygon", "1;0;0;255;5;5;50;5;50;50"}};
    content.bitmap->bitsPerPixel = 8;
    content.bitmap->width = 37;
    kxfix::JobContent backToBack = content;
    backToBack.separator = "";
    const std::string expected = kxfix::MakeJobFile(backToBack).bytes;

    // Kept or only counted, the bitmap goes back unchanged.
    for (bool countOnly : {false, true}) {
        SCOPED_TRACE(countOnly);
        kxfix::JobFileBytes job = kxfix::WriteJobFile(dir.file("j.tsf"), content);
        KX_BlobTaggedFile file(dir.str(), "j.tsf");
        file.SetCountOnly(countOnly);
        ASSERT_TRUE(file.Load());
        EXPECT_FALSE(file.IsOpen());
        // The bitmap's bytes are held once at most: by the write list.
        size_t held = 0;
        for (const KX_TaggedRecord& r : file.GetRecords()) {
            held += r.GetBlob().size();
        }
        for (const KX_TaggedRecord& r : file.GetWriteRecords()) {
            held += r.GetBlob().size();
        }
        EXPECT_EQ(held, countOnly ? 0u : job.bitmapLength);
        ASSERT_TRUE(file.Save());
        EXPECT_EQ(ReadFile(dir.file("j.tsf")), expected);
        // Nothing else is left in the folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

TEST(NamedTaggedFile, EmptyValuesReadBackAfterASave) {
    TempDir dir;
    // A separator in front of '>' ends the values; empty values elsewhere are values.
    const std::string bytes = "<A:1;;>\r\n<B:;>\r\n<C:;x;>\r\n<D:>\r\n<E:1;;2;>\r\n";
    const Records expected = {"A|1|", "B|", "C||x", "D", "E|1||2"};
    ASSERT_EQ(ParseBytes(dir, bytes).records, expected);
    WriteFile(dir.file("n.tsf"), bytes);
    KX_NamedTaggedFile file(dir.str(), "n.tsf");
    ASSERT_TRUE(file.Load());
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ParseBytes(dir, ReadFile(dir.file("n.tsf"))).records, expected);
}

TEST(NamedTaggedFile, BlobsWithoutStartValuesOrBytesSurviveASave) {
    TempDir dir;
    // "<STBmp:>" opens a blob, "<STBmp>" does not; an empty blob stays empty.
    WriteFile(dir.file("b.tsf"), "<A:1>\r\n<STBmp:>XYZ<EOBmp>\r\n<STBmp:><EOBmp>\r\n<STBmp><E>");
    for (bool countOnly : {false, true}) {
        SCOPED_TRACE(countOnly);
        KX_BlobTaggedFile file(dir.str(), "b.tsf");
        file.SetCountOnly(countOnly);
        ASSERT_TRUE(file.Load());
        ASSERT_TRUE(file.Save());
        EXPECT_EQ(ReadFile(dir.file("b.tsf")), "<A:1><STBmp:>XYZ<EOBmp><STBmp:><EOBmp><STBmp><E>");
    }
}

TEST(NamedTaggedFile, PutAndRemoveRecords) {
    TempDir dir;
    kxfix::JobContent content;
    content.separator = "";
    content.bitmap.reset();
    kxfix::WriteJobFile(dir.file("j.tsf"), content);

    KX_BlobTaggedFile file(dir.str(), "j.tsf");
    ASSERT_TRUE(file.Load());
    file.PutRecordValue("Quantity", "3", true, true);
    ASSERT_GE(file.GetWriteRecords().size(), 2u);
    EXPECT_EQ(Describe(file.GetWriteRecords()[0]), "BegGroup|Header");
    EXPECT_EQ(Describe(file.GetWriteRecords()[1]), "Quantity|3");
    // Replace overwrites the first of that name in place.
    file.PutRecordValue("Quantity", "4", true, true);
    EXPECT_EQ(Describe(file.GetWriteRecords()[1]), "Quantity|4");
    file.PutRecordValue("Note", "x", false, false);
    EXPECT_EQ(Describe(file.GetWriteRecords().back()), "Note|x");
    EXPECT_TRUE(file.RemoveRecord("Quantity"));
    EXPECT_FALSE(file.RemoveRecord("Quantity"));
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadFile(dir.file("j.tsf")), kxfix::MakeJobFile(content).bytes + "<Note:x>");

    // Without a header group nothing goes into the header.
    content.headerGroup = false;
    kxfix::WriteJobFile(dir.file("n.tsf"), content);
    KX_BlobTaggedFile plain(dir.str(), "n.tsf");
    ASSERT_TRUE(plain.Load());
    size_t before = plain.GetWriteRecords().size();
    plain.PutRecordValue("Quantity", "3", true, true);
    EXPECT_EQ(plain.GetWriteRecords().size(), before);
}

// A file that was not read whole, or whose bitmap was only counted, is never written back.
TEST(NamedTaggedFile, SaveRefusesWhatWouldLoseData) {
    TempDir dir;
    struct Case {
        const char* what;
        kxfix::JobContent content;
        bool countOnly;
    };
    kxfix::JobContent noEnd;
    noEnd.omitEndTag = true;
    kxfix::JobContent truncated;
    truncated.truncateTo = 30;
    const std::vector<Case> cases = {
        {"no end tag", noEnd, false},
        {"no end tag, counted", noEnd, true},
        {"truncated in a record", truncated, false},
        {"counted blob no longer in its file", kxfix::JobContent{}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kxfix::JobFileBytes job = kxfix::WriteJobFile(dir.file("j.tsf"), c.content);
        KX_BlobTaggedFile file(dir.str(), "j.tsf");
        file.SetCountOnly(c.countOnly);
        bool whole = file.Load();
        if (whole) {
            // Someone cuts the file behind the loader's back.
            job.bytes.resize(job.bitmapOffset + 10);
            WriteFile(dir.file("j.tsf"), job.bytes);
        }
        file.PutRecordValue("Quantity", "2", true, true);
        EXPECT_FALSE(file.Save());
        EXPECT_EQ(ReadFile(dir.file("j.tsf")), job.bytes);
    }
}

// Two rewriters of one file: once the first has saved, the bitmap lies elsewhere, and the
// second, which only counted it, must not copy it from the old place.
TEST(NamedTaggedFile, CountedBlobNeedsTheFileAsLoaded) {
    TempDir dir;
    kxfix::WriteJobFile(dir.file("j.tsf"), kxfix::JobContent{});
    KX_BlobTaggedFile first(dir.str(), "j.tsf");
    KX_BlobTaggedFile second(dir.str(), "j.tsf");
    first.SetCountOnly(true);
    second.SetCountOnly(true);
    ASSERT_TRUE(first.Load());
    ASSERT_TRUE(second.Load());
    first.PutRecordValue("Quantity", "3", true, true);
    ASSERT_TRUE(first.Save());
    const std::string saved = ReadFile(dir.file("j.tsf"));
    second.PutRecordValue("Quantity", "5", true, true);
    EXPECT_FALSE(second.Save());
    EXPECT_EQ(ReadFile(dir.file("j.tsf")), saved);
    // The saved file reads back whole, with its bitmap where the parser finds it.
    KX_BlobTaggedFile again(dir.str(), "j.tsf");
    again.SetCountOnly(true);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(saved.substr(again.GetBlobOffset(), 2), "BM");
}

// The file a rewrite replaces must be the one that was read, from the moment it was opened: a
// file replaced or written to during the parse, or between Load and Save, is left as the other
// writer left it, with or without a bitmap, kept or counted.
TEST(NamedTaggedFile, FileChangedSinceItWasOpenedIsNotOverwritten) {
    TempDir dir;
    kxfix::JobContent other;
    other.jobName = "Other job with a longer name";
    other.drawings.assign(40, {"DrawLine", "1;2;3;4;0;0;0"});
    other.bitmap->width = 40;
    const std::string replacement = kxfix::MakeJobFile(other).bytes;
    kxfix::JobContent noBitmap;
    noBitmap.bitmap.reset();

    auto replace = [&] {
        WriteFile(dir.file("new.tsf"), replacement);
        std::filesystem::rename(dir.file("new.tsf"), dir.file("j.tsf"));
    };
    auto append = [&] {
        std::string bytes = ReadFile(dir.file("j.tsf")) + "<Note:1>";
        std::FILE* f = std::fopen(dir.file("j.tsf").c_str(), "ab");
        std::fputs("<Note:1>", f);
        std::fclose(f);
        return bytes;
    };
    struct Case {
        const char* what;
        kxfix::JobContent content;
        bool countOnly;
        bool duringParse; // else between Load and Save
        bool appendInPlace;
    };
    const std::vector<Case> cases = {
        {"replaced during the parse, counted", kxfix::JobContent{}, true, true, false},
        {"replaced during the parse, kept", kxfix::JobContent{}, false, true, false},
        {"written to during the parse", kxfix::JobContent{}, true, true, true},
        {"replaced before the save, counted", kxfix::JobContent{}, true, false, false},
        {"replaced before the save, kept", kxfix::JobContent{}, false, false, false},
        {"replaced before the save, no bitmap", noBitmap, false, false, false},
        {"written to before the save, no bitmap", noBitmap, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kxfix::WriteJobFile(dir.file("j.tsf"), c.content);
        std::string expected = replacement;
        KX_BlobTaggedFile file(dir.str(), "j.tsf");
        file.SetCountOnly(c.countOnly);
        // Small chunks, so that the change falls between two of them.
        file.SetChunkLimit(64);
        bool changed = false;
        auto change = [&] {
            if (c.appendInPlace) {
                expected = append();
            } else {
                replace();
            }
            changed = true;
        };
        if (c.duringParse) {
            file.SetChunkObserver([&](int64_t) {
                if (!changed) {
                    change();
                }
            });
        }
        // A file replaced during the parse was still read whole, as it was opened; one written
        // to was not.
        EXPECT_EQ(file.Load(), !(c.duringParse && c.appendInPlace));
        if (!c.duringParse) {
            change();
        }
        ASSERT_TRUE(changed);
        file.PutRecordValue("Quantity", "7", true, true);
        EXPECT_FALSE(file.Save());
        EXPECT_EQ(ReadFile(dir.file("j.tsf")), expected);
    }
}

// After a save the object stands for the file it wrote: a second save copies a counted bitmap
// from its new place.
TEST(NamedTaggedFile, SecondSaveOfOneObject) {
    TempDir dir;
    kxfix::JobContent content;
    content.separator = "";
    kxfix::JobFileBytes job = kxfix::WriteJobFile(dir.file("j.tsf"), content);
    KX_BlobTaggedFile file(dir.str(), "j.tsf");
    file.SetCountOnly(true);
    ASSERT_TRUE(file.Load());
    file.PutRecordValue("Quantity", "12345", true, true);
    ASSERT_TRUE(file.Save());
    EXPECT_TRUE(file.RemoveRecord("Quantity"));
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadFile(dir.file("j.tsf")), job.bytes);
}

// A blob whose bytes cannot be held ends the parse with an error of its own; the records in
// front stay, and the file is never rewritten from such a parse.
TEST(NamedTaggedFile, BlobThatCannotBeHeldIsAnError) {
    TempDir dir;
    kxfix::JobFileBytes job = kxfix::WriteJobFile(dir.file("j.tsf"), kxfix::JobContent{});
    const uint64_t rest = job.bytes.size() - job.bitmapOffset;
    for (uint64_t limit : {uint64_t{0}, uint64_t{job.bitmapLength}, rest - 1}) {
        SCOPED_TRACE(limit);
        KX_BlobTaggedFile file(dir.str(), "j.tsf");
        file.SetBlobMemoryLimit(limit);
        EXPECT_FALSE(file.Load());
        EXPECT_EQ(file.GetParseStatus(), KX_ParseStatus::OutOfMemory);
        ASSERT_FALSE(file.GetRecords().empty());
        EXPECT_EQ(file.GetRecords().front().GetName(), "BegGroup");
        EXPECT_EQ(file.GetRecords().back().GetName(), "STBmp");
        file.PutRecordValue("Quantity", "2", true, true);
        EXPECT_FALSE(file.Save());
        EXPECT_EQ(ReadFile(dir.file("j.tsf")), job.bytes);
    }
    KX_BlobTaggedFile enough(dir.str(), "j.tsf");
    enough.SetBlobMemoryLimit(rest);
    EXPECT_TRUE(enough.Load());
}

TEST(NamedTaggedFile, SaveIntoMissingFolderReports) {
    TempDir dir;
    std::vector<std::string> boxes;
    auto old =
        platform::SetMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
            boxes.push_back(text);
            return platform::IDOK;
        });
    KX_NamedTaggedFile file(dir.str() + "gone/", "x.tsf");
    file.PutRecordValue("A", "1", false, false);
    EXPECT_FALSE(file.Save());
    EXPECT_EQ(file.GetErrorText(), "Can't open file " + dir.str() + "gone/x.tsf");
    std::filesystem::create_directory(dir.str() + "gone");
    EXPECT_TRUE(file.Save());
    EXPECT_EQ(file.GetErrorText(), "");
    platform::SetMessageBoxHandler(old);
    // The caller shows the message; the file shows nothing itself.
    EXPECT_TRUE(boxes.empty());
}

} // namespace

namespace {

// A sparse file: `head` at its start, then a hole up to `size` bytes.
void WriteSparse(const std::filesystem::path& path, const std::string& head, off_t size) {
    WriteFile(path, head);
    std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
}

} // namespace

// A file of gigabytes without a record's end, or without any record, is damaged once a record, or
// the text between two, passes the limit: the parse stops there, holds no more than the limit
// and reads no further than the limit and the chunk it lies in. Sparse files, so that the test
// takes no disk space; the reader sees their holes as zeros.
TEST(TaggedFile, ARecordOrTextBeyondTheLimitIsDamageAndReadNoFurther) {
    constexpr off_t kTwoGigabytes = off_t{2} << 30;
    constexpr size_t kLimit = KX_TaggedFile::MaxRecordBytes;
    struct Case {
        const char* what;
        std::string head;
        off_t size;
        KX_ParseStatus status;
        std::vector<std::string> records;
    };
    const std::vector<Case> cases = {
        {"a record opened, then a hole of gigabytes",
         "<A:1><JobName:",
         kTwoGigabytes,
         KX_ParseStatus::TooLongRecord,
         {"A|1"}},
        {"gigabytes of zeros", "", kTwoGigabytes, KX_ParseStatus::TooLongRecord, {}},
        {"a record and gigabytes of zeros behind it",
         "<A:1>",
         kTwoGigabytes,
         KX_ParseStatus::TooLongRecord,
         {"A|1"}},
        {"a record one byte past the limit",
         "<A:" + std::string(kLimit - 3, 'x') + ">",
         static_cast<off_t>(kLimit + 1),
         KX_ParseStatus::TooLongRecord,
         {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteSparse(dir.file("t.tsf"), c.head, c.size);
        for (bool countOnly : {false, true}) {
            KX_TaggedFile file;
            file.SetPath(dir.file("t.tsf").string());
            file.AddTagPair({"<STBmp:", "<EOBmp>"});
            file.SetCountOnly(countOnly);
            int64_t readSoFar = 0;
            file.SetChunkObserver([&](int64_t total) { readSoFar = total; });
            EXPECT_EQ(file.Parse(), c.status);
            EXPECT_EQ(Describe(file.GetRecords()), c.records);
            EXPECT_LE(readSoFar, static_cast<int64_t>(kLimit) + KX_TaggedFile::ChunkSize);
        }
    }
    // A record of exactly the limit is read, as every record below it.
    const std::string longest = "<A:" + std::string(kLimit - 4, 'x') + ">";
    ASSERT_EQ(longest.size(), kLimit);
    Parsed parsed = ParseBytes(dir, longest + "\r\n" + longest);
    EXPECT_EQ(parsed.status, KX_ParseStatus::Complete);
    EXPECT_EQ(parsed.records.size(), 2u);
}

// The job folders hold the driver's and the program's own files: a job file that is a link is
// not rewritten, and the file it points to stays as it was.
TEST(NamedTaggedFile, SaveDoesNotWriteThroughALink) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("elsewhere"));
    kxfix::JobContent content;
    content.quantity = "3";
    kxfix::JobFileBytes job = kxfix::WriteJobFile(dir.file("elsewhere/j.tsf"), content);
    std::filesystem::create_symlink(dir.file("elsewhere/j.tsf"), dir.file("j.tsf"));
    KX_BlobTaggedFile file(dir.str(), "j.tsf");
    ASSERT_TRUE(file.Load());
    ASSERT_TRUE(file.RemoveRecord("Quantity"));
    EXPECT_FALSE(file.Save());
    EXPECT_EQ(file.GetErrorText(), "Can't open file " + dir.str() + "j.tsf");
    EXPECT_EQ(ReadFile(dir.file("elsewhere/j.tsf")), job.bytes);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("j.tsf")));
}
