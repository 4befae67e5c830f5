/*
 * Tests the plate layout hint and the document and view classes it goes through. RecordingView
 * logs each OnUpdate call with its arguments. The first test checks that each view of each
 * document held by the template hears the hint once, with no sender, hint 1205 and the object
 * passed. A document added twice is still told only once, and a view of a document outside the
 * template hears nothing. The second test checks that UpdateAllViews skips the sender, that a
 * destroyed view leaves its document and that a destroyed document clears its views' document.
 */
#include "foundationui/KX_PlateLayoutHint.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using platform::CDocTemplate;
using platform::CDocument;
using platform::CObject;
using platform::CView;

// The arguments of one OnUpdate call.
struct Seen {
    CView* sender;
    long hint;
    CObject* object;
};

class RecordingView : public CView {
public:
    void OnUpdate(CView* sender, long hint, CObject* hintObject) override {
        seen.push_back({sender, hint, hintObject});
    }
    // Appended in call order.
    std::vector<Seen> seen;
};

// An empty object whose address alone is compared.
class Page : public CObject {};

} // namespace

TEST(PlateLayoutHint, EveryViewOfEveryPlateHearsIt) {
    CDocTemplate plates;
    CDocument first, second, notAPlate;
    RecordingView a, b, c, other;
    first.AddView(&a);
    first.AddView(&b);
    second.AddView(&c);
    notAPlate.AddView(&other);
    plates.AddDocument(&first);
    plates.AddDocument(&second);
    plates.AddDocument(&first); // once only

    Page page;
    KX_SendPlateLayoutHint(plates, &page);
    for (RecordingView* v : {&a, &b, &c}) {
        ASSERT_EQ(v->seen.size(), 1u);
        EXPECT_EQ(v->seen[0].sender, nullptr);
        EXPECT_EQ(v->seen[0].hint, 1205);
        EXPECT_EQ(v->seen[0].object, &page);
    }
    EXPECT_TRUE(other.seen.empty());

    // Only first's views hear the second hint: a reaches 2 calls, and c stays at 1.
    plates.RemoveDocument(&second);
    KX_SendPlateLayoutHint(plates, &page);
    EXPECT_EQ(a.seen.size(), 2u);
    EXPECT_EQ(c.seen.size(), 1u);
}

TEST(DocumentViews, SenderIsLeftOutAndViewsUnregister) {
    CDocument doc;
    RecordingView a;
    {
        RecordingView gone;
        doc.AddView(&a);
        doc.AddView(&gone);
        // a is the sender, so only gone is told.
        doc.UpdateAllViews(&a, 7);
        EXPECT_TRUE(a.seen.empty());
        EXPECT_EQ(gone.seen.size(), 1u);
        EXPECT_EQ(gone.GetDocument(), &doc);
    }
    // gone's destruction took it out of the document's views.
    EXPECT_EQ(doc.GetViews().size(), 1u);
    doc.UpdateAllViews(nullptr, 8);
    ASSERT_EQ(a.seen.size(), 1u);
    EXPECT_EQ(a.seen[0].hint, 8);

    auto temporary = std::make_unique<CDocument>();
    RecordingView moved;
    temporary->AddView(&moved);
    // Destroying the document leaves the view without a document.
    temporary.reset();
    EXPECT_EQ(moved.GetDocument(), nullptr);
    EXPECT_FALSE(doc.IsModified());
    doc.SetModifiedFlag();
    EXPECT_TRUE(doc.IsModified());
}
