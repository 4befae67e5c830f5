/*
 * Checks how the job loader turns a tagged job file into a KX_Job: header keywords, numbers that
 * do not fit their field, broken files, bare file names and drawing records. LoaderRun writes the
 * fixture's file into a temporary folder and loads it. Its test environment supplies the materials
 * the loader looks names up in. Loading either succeeds, answers false, or throws a KX_Exception
 * whose code and text name the fault. The file's bytes must stay unchanged in every case. The
 * loader never shows a message box itself: texts are left for the caller.
 */
#include "JobFileFixture.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "foundation/KX_Exception.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_JobErrors.h"
#include "jobs/KX_JobLoader.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using kxtest::ReadFile;
using kxtest::TempDir;

namespace {

struct Loaded {
    bool ok = false;
    KX_Job job;
};

// Writes a job file as described and loads it into the job.
struct LoaderRun {
    // The environment must live as long as the run, since loading looks materials up in it.
    TempDir dir;
    TestEnvironment env;

    LoaderRun() {
        // "Standard" is listed second, yet it is the one used when a job names no material or an
        // unknown one.
        env.materials.push_back(NamedMaterial("Other"));
        env.materials.push_back(NamedMaterial("Standard"));
    }
    // A new loader is built for each call. The result of LoadJob is passed on, and any exception
    // escapes to the test.
    bool Load(const kxfix::JobContent& content, KX_Job& job) {
        kxfix::WriteJobFile(dir.file("job.tsf"), content);
        KX_JobLoader loader(dir.str(), "job.tsf");
        return loader.LoadJob(job);
    }
};

// Each case edits the default content, loads it into a fresh run, and checks the values the edit
// should change.
TEST(JobLoader, HeaderKeywords) {
    using Content = kxfix::JobContent;
    struct Case {
        const char* what;
        std::function<void(Content&)> edit;
        std::function<void(const KX_Job&)> check;
    };
    const std::vector<Case> cases = {
        {"defaults", [](Content&) {},
         [](const KX_Job& j) {
             const KX_Werkstueck& w = j.GetWerkstueck();
             EXPECT_EQ(w.GetProcess(), 1);
             EXPECT_EQ(w.GetEngraveMode(), 0);
             EXPECT_EQ(w.GetResIndex(), 2.0f);
             EXPECT_EQ(w.GetWidthMM(), 10.0f);
             EXPECT_EQ(w.GetHeightMM(), 5.0f);
             EXPECT_EQ(w.GetWidthPx(), 13) << "the bitmap's size wins";
             EXPECT_FALSE(w.GetAutoCut()) << "no Cutline record: no autocut";
             EXPECT_FALSE(w.GetUseRotary());
             EXPECT_EQ(j.GetName(), "Job");
             EXPECT_EQ(j.GetNumber(), "1");
             EXPECT_EQ(j.GetDataFileName(), "job.tsf");
             EXPECT_EQ(j.GetMaterial().GetName().str(), "Standard");
             EXPECT_EQ(j.GetQuantity(), 1);
             EXPECT_FALSE(j.HasMoreThanOneCopy());
             EXPECT_TRUE(j.IsActive());
         }},
        {"relief", [](Content& s) { s.processMode = "Relief"; },
         [](const KX_Job& j) {
             // The process value comes with a separate engrave mode. Relief gives 2 and 1, Stamp
             // gives 0 and 0, Layer gives 3 and 2, and with no mode the result is 1 and 0.
             EXPECT_EQ(j.GetProcess(), 2);
             EXPECT_EQ(j.GetEngraveMode(), 1);
         }},
        {"stamp", [](Content& s) { s.processMode = "Stamp"; },
         [](const KX_Job& j) {
             EXPECT_EQ(j.GetProcess(), 0);
             EXPECT_EQ(j.GetEngraveMode(), 0);
         }},
        {"layer",
         [](Content& s) {
             s.processMode = "Layer";
             s.layerParameter = "5;0.25";
         },
         [](const KX_Job& j) {
             // The layer parameter is count;step, so "5;0.25" gives 5 layers 0.25 apart.
             EXPECT_EQ(j.GetProcess(), 3);
             EXPECT_EQ(j.GetEngraveMode(), 2);
             EXPECT_EQ(j.GetWerkstueck().GetLayerCount(), 5);
             EXPECT_EQ(j.GetWerkstueck().GetLayerStep(), 0.25f);
         }},
        {"unknown mode", [](Content& s) { s.processMode = " Engrave"; },
         [](const KX_Job& j) { EXPECT_EQ(j.GetProcess(), 1); }},
        {"circular", [](Content& s) { s.cutline = "circular"; },
         [](const KX_Job& j) {
             // "circular" turns on autocut and gives cut line kind 2. A leading space is tolerated
             // for the cut line, as " optimized" gives 3, but not for the process mode, where "
             // Engrave" keeps the default.
             EXPECT_TRUE(j.GetAutoCut());
             EXPECT_EQ(j.GetWerkstueck().GetCutLineKind(), 2);
         }},
        {"optimized", [](Content& s) { s.cutline = " optimized"; },
         [](const KX_Job& j) { EXPECT_EQ(j.GetWerkstueck().GetCutLineKind(), 3); }},
        {"none", [](Content& s) { s.cutline = "none"; },
         [](const KX_Job& j) { EXPECT_FALSE(j.GetAutoCut()); }},
        {"shoulder", [](Content& s) { s.stampShoulder = "flat"; },
         [](const KX_Job& j) { EXPECT_EQ(j.GetWerkstueck().GetFlanke(), 2); }},
        {"odd shoulder", [](Content& s) { s.stampShoulder = "Flat"; },
         [](const KX_Job& j) { EXPECT_EQ(j.GetWerkstueck().GetFlanke(), 0); }},
        {"one layer value", [](Content& s) { s.layerParameter = "5"; },
         [](const KX_Job& j) { EXPECT_EQ(j.GetWerkstueck().GetLayerCount(), 0); }},
        {"rotary alone", [](Content& s) { s.rotaryAttachment = ""; },
         [](const KX_Job& j) {
             // A rotary record with an empty value still turns the rotary on, with a value of 0.
             EXPECT_TRUE(j.GetWerkstueck().GetUseRotary());
             EXPECT_EQ(j.GetWerkstueck().GetRotaryValue(), 0.0f);
         }},
        {"rotary value", [](Content& s) { s.rotaryAttachment = "80.5"; },
         [](const KX_Job& j) { EXPECT_EQ(j.GetWerkstueck().GetRotaryValue(), 80.5f); }},
        {"flags",
         [](Content& s) {
             s.autoPosition = "";
             s.quickPrint = "";
         },
         [](const KX_Job& j) {
             // Empty values count as set for these flags.
             EXPECT_TRUE(j.IsAutoPosition());
             EXPECT_TRUE(j.IsQuickPrint());
         }},
        {"quantity 1", [](Content& s) { s.quantity = "1"; },
         [](const KX_Job& j) {
             EXPECT_EQ(j.GetQuantity(), 1);
             EXPECT_FALSE(j.HasMoreThanOneCopy());
         }},
        {"quantity 4", [](Content& s) { s.quantity = "4"; },
         [](const KX_Job& j) {
             EXPECT_EQ(j.GetQuantity(), 4);
             EXPECT_TRUE(j.HasMoreThanOneCopy());
         }},
        {"unknown material", [](Content& s) { s.materialName = "Paper"; },
         [](const KX_Job& j) { EXPECT_EQ(j.GetMaterial().GetName().str(), "Standard"); }},
        {"material", [](Content& s) { s.materialName = "Other"; },
         [](const KX_Job& j) { EXPECT_EQ(j.GetMaterial().GetName().str(), "Other"); }},
        {"no bitmap", [](Content& s) { s.bitmap.reset(); },
         [](const KX_Job& j) {
             // Without a bitmap, the data offset is 0 and the size comes from the default 10 by 5
             // mm at resIndex 2: 196 by 98 pixels.
             EXPECT_EQ(j.GetDataOffset(), 0);
             EXPECT_EQ(j.GetDataFile()->GetWidth(), 196);
             EXPECT_EQ(j.GetDataFile()->GetHeight(), 98);
         }},
    };
    // A new LoaderRun per case keeps one case's file and materials out of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoaderRun run;
        kxfix::JobContent content;
        c.edit(content);
        KX_Job job;
        ASSERT_TRUE(run.Load(content, job));
        c.check(job);
    }
}

// These headers are refused by LoadJob answering false, not by an exception, and the job is left
// without a data file.
TEST(JobLoader, RefusedHeaders) {
    using Content = kxfix::JobContent;
    const std::vector<std::pair<const char*, std::function<void(Content&)>>> cases = {
        {"no resolution", [](Content& s) { s.resolution.reset(); }},
        {"resolution 0", [](Content& s) { s.resolution = "0"; }},
        {"negative resolution", [](Content& s) { s.resolution = "-300"; }},
        {"layer job without layers", [](Content& s) { s.processMode = "Layer"; }},
        {"layer count 0",
         [](Content& s) {
             s.processMode = "Layer";
             s.layerParameter = "0;1";
         }},
    };
    // A layer job with no layer parameter, or a layer count of 0, is refused like a missing or
    // non-positive resolution.
    for (const auto& [what, edit] : cases) {
        LoaderRun run;
        Content content;
        edit(content);
        KX_Job job;
        EXPECT_FALSE(run.Load(content, job)) << what;
        EXPECT_EQ(job.GetDataFile(), nullptr) << what;
    }
}

// A number that does not fit its field refuses the file with a text that names the record;
// the widest values that fit still load.
TEST(JobLoader, NumbersOutsideTheirFieldAreRefusedByRecord) {
    using Content = kxfix::JobContent;
    struct Case {
        // A non-empty record must appear in the thrown message, so the text tells the user which
        // record to correct.
        const char* record; // empty: the file loads
        std::function<void(Content&)> edit;
    };
    // The last three cases load: a resolution of 32767, and quantities at the int32_t bounds. One
    // step past those bounds is refused. So are a float size of 1e39, nan, a negative size or
    // height, and a rotary value of -inf.
    const std::vector<Case> cases = {
        {"<Resolution:65636>", [](Content& s) { s.resolution = "65636"; }},
        {"<Resolution:-32769>", [](Content& s) { s.resolution = "-32769"; }},
        {"<Resolution:99999999999999999999>",
         [](Content& s) { s.resolution = "99999999999999999999"; }},
        {"<Quantity:2147483648>", [](Content& s) { s.quantity = "2147483648"; }},
        {"<LayerParameter:70000;0.5>",
         [](Content& s) {
             s.processMode = "Layer";
             s.layerParameter = "70000;0.5";
         }},
        {"<Size:1e39;5.0>", [](Content& s) { s.size = "1e39;5.0"; }},
        {"<Size:10.0;nan>", [](Content& s) { s.size = "10.0;nan"; }},
        {"<Size:-10.0;5.0>", [](Content& s) { s.size = "-10.0;5.0"; }},
        {"<Size:10.0;-0.5>",
         [](Content& s) {
             s.size = "10.0;-0.5";
             s.bitmap.reset();
         }},
        {"<RotaryAttachment:-inf>", [](Content& s) { s.rotaryAttachment = "-inf"; }},
        {"", [](Content& s) { s.resolution = "32767"; }},
        {"", [](Content& s) { s.quantity = "2147483647"; }},
        {"", [](Content& s) { s.quantity = "-2147483648"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        LoaderRun run;
        Content content;
        c.edit(content);
        // The expected bytes are made before loading, so a loader that rewrote the file would fail
        // the comparison at the end.
        const std::string before = kxfix::MakeJobFile(content).bytes;
        KX_Job job;
        try {
            // When loading succeeds, the case must be one of the empty-record cases.
            EXPECT_TRUE(run.Load(content, job));
            EXPECT_STREQ(c.record, "");
        } catch (const KX_Exception& e) {
            EXPECT_EQ(e.GetCode(), kx_code::kJobFormat);
            EXPECT_NE(std::string(c.record), "");
            EXPECT_NE(e.GetMessageText().find(c.record), std::string::npos) << e.GetMessageText();
            // A refused number leaves the job with no data file and not active.
            EXPECT_EQ(job.GetDataFile(), nullptr);
            EXPECT_FALSE(job.IsActive());
        }
        // Whether the load succeeds or throws, the file on disk keeps its bytes.
        EXPECT_EQ(ReadFile(run.dir.file("job.tsf")), before);
    }
}

// The loader shows nothing itself: the message is its caller's to show.
TEST(JobLoader, NoMaterialAtAllIsReported) {
    // The default content names "Standard", which the run's materials have.
    LoaderRun run;
    std::vector<std::string> shown;
    auto old =
        platform::SetMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
            shown.push_back(text);
            return 1;
        });
    kxfix::JobContent content;
    content.materialName = "Paper";
    kxfix::WriteJobFile(run.dir.file("job.tsf"), content);
    KX_JobLoader loader(run.dir.str(), "job.tsf");
    KX_Job job;
    // The default material stands in for a missing one without a word.
    EXPECT_TRUE(loader.LoadJob(job));
    // Falling back to "Standard" sets no error text.
    EXPECT_EQ(loader.GetErrorText(), "");

    run.env.materials.clear();
    // With no materials at all, there is nothing to fall back on. LoadJob answers false and keeps
    // an error text instead of showing it.
    EXPECT_FALSE(loader.LoadJob(job));
    EXPECT_NE(loader.GetErrorText().find("E_JOBLOADER_MATERIAL_NOTDEFINED"), std::string::npos)
        << loader.GetErrorText();
    // The text ends with a newline and the missing name: "\nPaper" is the last 6 characters.
    EXPECT_EQ(loader.GetErrorText().substr(loader.GetErrorText().size() - 6), "\nPaper");
    platform::SetMessageBoxHandler(old);
    EXPECT_TRUE(shown.empty());
}

// A name with a path part is refused even when it would reach a real file, as "../job.tsf" from
// "sub/" reaches the written job.tsf. A name that is bare but missing is refused too.
TEST(JobLoader, FileNamesAreBareNames) {
    LoaderRun run;
    kxfix::WriteJobFile(run.dir.file("job.tsf"), kxfix::JobContent{});
    std::filesystem::create_directory(run.dir.file("sub"));
    for (const char* name : {"../job.tsf", "sub/../job.tsf", "./job.tsf"}) {
        KX_JobLoader loader(run.dir.str() + "sub/", name);
        KX_Job job;
        EXPECT_FALSE(loader.LoadJob(job)) << name;
    }
    KX_JobLoader missing(run.dir.str(), "none.tsf");
    KX_Job job;
    EXPECT_FALSE(missing.LoadJob(job));
}

// The outcome of loading: 0 loaded, 1 refused, else the error code.
int Outcome(LoaderRun& run, const kxfix::JobContent& content) {
    // A job declared inside the helper lets every call start from an empty job. When the load
    // throws, that job must still have no data file.
    KX_Job job;
    try {
        return run.Load(content, job) ? 0 : 1;
    } catch (const KX_Exception& e) {
        EXPECT_EQ(job.GetDataFile(), nullptr);
        return e.GetCode();
    }
}

// Each outcome is 0 loaded, 1 refused, or a thrown code. A missing end tag, and a cut inside the
// bitmap or a record, answer 1. Damaged headers and a misplaced end tag throw.
TEST(JobLoader, MalformedFilesGiveTheirErrorAndStayAsTheyWere) {
    using Content = kxfix::JobContent;
    struct Case {
        const char* what;
        std::function<void(Content&)> edit;
        int outcome;
    };
    // This wraps an edit of the bitmap part into an edit of the whole content, so bitmap cases
    // read shorter.
    auto bitmap = [](std::function<void(kxfix::BitmapContent&)> f) {
        return [f](Content& s) { f(*s.bitmap); };
    };
    const std::vector<Case> cases = {
        {"sound", [](Content&) {}, 0},
        {"no end tag", [](Content& s) { s.omitEndTag = true; }, 1},
        {"end tag in the pixels",
         [](Content& s) {
             s.endTagInPixels = true;
             s.bitmap->width = 64;
             s.bitmap->height = 16;
         },
         kx_code::kJobFormat},
        {"start tag without colon", [](Content& s) { s.startTagWithoutColon = true; },
         kx_code::kJobFormat},
        {"CR LF before BM", [](Content& s) { s.crlfBeforeBitmap = true; }, kx_code::kJobFormat},
        {"compressed", bitmap([](auto& b) { b.compression = 1; }), kx_code::kJobCompression},
        {"3 bits per pixel", bitmap([](auto& b) { b.headerBitsPerPixel = 3; }),
         kx_code::kJobFormat},
        {"zero width", bitmap([](auto& b) { b.headerWidth = 0; }), kx_code::kJobFormat},
        {"huge width", bitmap([](auto& b) { b.headerWidth = 60001; }), kx_code::kJobFormat},
        {"huge height", bitmap([](auto& b) { b.headerHeight = -2000000; }), kx_code::kJobFormat},
        {"zero height", bitmap([](auto& b) { b.headerHeight = 0; }), kx_code::kJobFormat},
        {"too many colours", bitmap([](auto& b) { b.coloursUsed = 3; }), kx_code::kJobFormat},
        {"pixels beyond the bitmap", bitmap([](auto& b) { b.pixelArrayOffset = 4000; }),
         kx_code::kJobFormat},
        {"not BM", bitmap([](auto& b) { b.type = "XX"; }), kx_code::kJobFormat},
        {"cut inside the bitmap",
         [](Content& s) { s.truncateTo = kxfix::MakeJobFile(s).bitmapOffset + 60; }, 1},
        {"cut inside a record", [](Content& s) { s.truncateTo = 20; }, 1},
        {"8-bit with 256 colours", bitmap([](auto& b) {
             b.bitsPerPixel = 8;
             b.coloursUsed = 256;
         }),
         0},
        {"4-bit, negative height", bitmap([](auto& b) {
             b.bitsPerPixel = 4;
             b.height = -5;
         }),
         0},
    };
    for (const Case& c : cases) {
        LoaderRun run;
        Content content;
        c.edit(content);
        // The comparison covers damaged files too: refusing or throwing must not repair or rewrite
        // them.
        const std::string before = kxfix::MakeJobFile(content).bytes;
        EXPECT_EQ(Outcome(run, content), c.outcome) << c.what;
        EXPECT_EQ(ReadFile(run.dir.file("job.tsf")), before) << c.what;
    }
}

// ReadGraphics keeps only the drawing records, here DrawLine and DrawCircle, in file order, and
// drops "Other".
TEST(JobLoader, ReadGraphicsCollectsTheDrawingRecords) {
    LoaderRun run;
    kxfix::JobContent content;
    content.drawings = {{"DrawLine", "1;2;3;4"}, {"Other", "x"}, {"DrawCircle", "5;6;7"}};
    kxfix::WriteJobFile(run.dir.file("g.tsf"), content);
    KX_JobLoader loader(run.dir.str(), "g.tsf");
    KX_TaggedRecordList records;
    ASSERT_TRUE(loader.ReadGraphics(records));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].GetName(), "DrawLine");
    // Value index 3 of the circle record gives 7, the third of its values "5;6;7".
    EXPECT_EQ(records[1].GetValueAsInt(3), 7);
    // This loader is built before its file exists, and it only reads the file when ReadGraphics is
    // called.
    KX_JobLoader none(run.dir.str(), "job.tsf");
    kxfix::WriteJobFile(run.dir.file("job.tsf"), kxfix::JobContent{});
    KX_TaggedRecordList empty;
    // A file with no drawing records answers false.
    EXPECT_FALSE(none.ReadGraphics(empty));
}

} // namespace
