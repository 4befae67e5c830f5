// The snapshot's copy of the active plate: a plate file that opens again, written without
// touching the document.
#include "TempDir.h"
#include "foundation/KX_Exception.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_Marker.h"
#include "shellcore/KX_PlatteSnapshot.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(PlatteSnapshot, CopyOpensAgainAndLeavesTheDocumentAlone) {
    kxtest::TempDir dir;
    CPlatteDoc doc;
    auto marker = std::make_unique<KX_Marker>();
    marker->SetPosition(KX_COORD{1500, -20});
    doc.GetMarkers().Add(std::move(marker));
    doc.SetModifiedFlag(true);

    auto before = KX_PlatteSnapshot::InstallPlateFileWriter();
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
    KX_PlatteSnapshot::SetPlateWriter(before);
}

} // namespace
