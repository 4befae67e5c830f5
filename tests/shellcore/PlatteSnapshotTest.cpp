// The snapshot's copy of the active plate: a plate file that opens again, written without
// touching the document.
#include "TempDir.h"
#include "foundation/KX_Exception.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Job.h"
#include "jobs/KX_Marker.h"
#include "shellcore/KX_PlatteSnapshot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(PlatteSnapshot, CopyOpensAgainAndLeavesTheDocumentAlone) {
    kxtest::TempDir dir;
    CPlatteDoc doc;
    auto marker = std::make_unique<KX_Marker>();
    marker->SetPosition(KX_COORD{1500, -20});
    doc.GetMarkers().Add(std::move(marker));
    doc.SetModifiedFlag(true);

    KX_PlatteSnapshot snapshot(doc);
    const std::string path = dir.str() + "SERVICEDOC.PLT";
    ASSERT_TRUE(snapshot.WritePlateCopy(path));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.GetPathName().empty()) << "the copy is not the plate's file";

    CPlatteDoc copy;
    copy.OnOpenDocument(path);
    ASSERT_EQ(copy.GetMarkers().GetSize(), 1);
    EXPECT_EQ(copy.GetMarkers().GetAt(0)->GetPosition(), (KX_COORD{1500, -20}));

    EXPECT_FALSE(snapshot.WritePlateCopy(dir.str() + "missing/SERVICEDOC.PLT"));
}

// The snapshot asks the document itself, with no writer to install first: a snapshot taken
// before anything else has run still holds the plate.
TEST(PlatteSnapshot, GivesTheJobFilesInPlateOrderAndTheDocumentsOwnCopy) {
    CPlatteDoc doc;
    for (const auto& [name, y] : {std::pair<const char*, int>{"low.tsf", 5000}, {"top.tsf", 0}}) {
        auto* job = new KX_Job; // the document owns its jobs
        job->SetDataFileName(name);
        job->SetPosition(KX_COORD{0, y});
        doc.GetJobs().InsertSorted(job);
    }
    KX_PlatteSnapshot plate(doc);
    EXPECT_EQ(plate.GetJobDataFiles(), (std::vector<std::string>{"top.tsf", "low.tsf"}));

    kxtest::TempDir dir;
    const std::string path = dir.str() + "SERVICEDOC.PLT";
    ASSERT_TRUE(plate.WritePlateCopy(path));
    CPlatteDoc copy;
    copy.OnOpenDocument(path);
    EXPECT_EQ(copy.GetJobs().GetSize(), 2) << "the copy holds the plate's jobs";
}

} // namespace
