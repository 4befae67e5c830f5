#include "VectorFixture.h"

#include "AppVectorHost.h"
#include "JobFileFixture.h"
#include "TempDir.h"
#include "jobs/KX_JobLoader.h"
#include "laser/KX_RasterOutput.h"
#include "laser/KX_RasterOutputHost.h"
#include "vectors/KX_JobVectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using kxtest::CutProcess;
using kxtest::Stroke;
using kxtest::VectorFixture;

namespace {

// A placed job with a contour and a rectangular autocut, run by the raster output engine: after
// the raster pass the engraver cuts the contour and the cut line around the job.
TEST(EngineVectors, ContoursAndAutocutFollowTheRasterPasses) {
    VectorFixture f;
    kxtest::TempDir dir;
    ZD_Material standard;
    standard.SetName("Standard");
    standard.AddProcess(CutProcess(ZD_Process::KindCO2Engrave));
    standard.AddProcess(CutProcess());
    f.env.materials = {standard};
    f.env.spoolPath = f.env.workPath = dir.str() + "/";
    f.env.usableWidthMm = 300;
    f.env.usableHeightMm = 200;
    *f.doc.GetPlatte().GetWidthPtr() = 300;
    *f.doc.GetPlatte().GetHeightPtr() = 200;
    *f.doc.GetPlatte().GetPlateRectPtr() = KX_JobRect{0, 0, 300000, 200000};
    f.doc.InitDefaults();
    kxfix::JobContent content;
    content.resolution = "1000";
    content.size = "5.08;2.54"; // 200 x 100 pixels
    content.cutline = "rectangular";
    content.drawings = {{"DrawLine", "20;40;180;40;1;0;0"}}; // red 1: pen 2, the cutting one
    kxfix::BitmapContent bitmap;
    bitmap.width = 200;
    bitmap.height = 100;
    content.bitmap = bitmap;
    kxfix::WriteJobFile(dir.file("v.tsf"), content);
    auto owned = std::make_unique<KX_Job>();
    KX_Job* job = owned.get();
    KX_JobLoader loader(dir.str(), "v.tsf");
    ASSERT_TRUE(loader.LoadJob(*job));
    job->InitGeometry();
    f.doc.GetJobs().Add(owned.release()); // the document's now
    job->SetPosition(KX_COORD(10160, 5080));
    job->LoadData(dir.str());
    ASSERT_EQ(job->GetOutline().GetCount(), 1u);
    f.doc.GetPlatte().SetMaterial(standard);

    AppVectorHost host(f.settingsEnv.Settings());
    KX_RasterOutput engine(f.settingsEnv.Settings());
    engine.InitAndStart(f.doc.GetJobs(), &f.doc, *f.stream, nullptr);
    for (int guard = 0; guard < 100000 && !engine.IsFinished(); ++guard)
        engine.Produce(*f.stream);
    ASSERT_TRUE(engine.IsFinished());
    EXPECT_TRUE(job->IsVectorOutputDone());
    const std::vector<Stroke> strokes = f.Strokes();
    // The contour (design pixels 20..180 on row 40, at 25.4 micrometres) on the job's place,
    // then the job's rectangle.
    const std::vector<Stroke> expected = {
        {{10160 + 508, 5080 + 1016}, {10160 + 4572, 5080 + 1016}, 2},
        {{10160, 5080}, {15240, 5080}, 2},
        {{15240, 5080}, {15240, 7620}, 2},
        {{15240, 7620}, {10160, 7620}, 2},
        {{10160, 7620}, {10160, 5080}, 2},
    };
    ASSERT_GE(strokes.size(), expected.size());
    EXPECT_EQ(std::vector<Stroke>(strokes.end() - long(expected.size()), strokes.end()), expected);
    f.doc.DeleteContents();
}

} // namespace
