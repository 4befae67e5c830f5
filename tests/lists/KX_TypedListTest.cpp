/*
 * Tests a typed string list through its public calls. Make builds each fixture by appending at the
 * tail, and Items reads a list back into a vector by walking positions from head to tail. The
 * table of index operations, the walks past either end, Assign and the iterator are all checked by
 * comparing those vectors.
 */
#include "lists/KX_TypedList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using List = KX_StringList;

// Appends each item at the tail, so the list keeps the initializer's order.
List Make(std::initializer_list<const char*> items) {
    List list;
    for (const char* item : items)
        list.AddTail(item);
    return list;
}

std::vector<std::string> Items(const List& list) {
    std::vector<std::string> out;
    List::Position pos;
    // GetNext moves the position on until IsValid fails past the tail, so an empty list gives an
    // empty vector.
    for (list.GetHeadPosition(pos); list.IsValid(pos); list.GetNext(pos))
        out.push_back(list.GetAt(pos));
    return out;
}

using V = std::vector<std::string>;

// Each case runs on a fresh list holding a, b, c. Indices are 1-based, so InsertAt 2 lands before
// b. InsertAt 0 or count+1 (4) falls back to the head, and RemoveAtIndex 0 or 4 leaves the list
// unchanged.
TEST(KX_TypedList, IndexOperations) {
    struct Case {
        const char* name;
        void (*op)(List&);
        V expected;
    } cases[] = {
        {"InsertAt 1 goes before the first",
         [](List& l) { l.InsertAt(1, "x"); },
         {"x", "a", "b", "c"}},
        {"InsertAt 2", [](List& l) { l.InsertAt(2, "x"); }, {"a", "x", "b", "c"}},
        {"InsertAt count+1 goes to the head",
         [](List& l) { l.InsertAt(4, "x"); },
         {"x", "a", "b", "c"}},
        {"InsertAt 0 goes to the head", [](List& l) { l.InsertAt(0, "x"); }, {"x", "a", "b", "c"}},
        {"RemoveAtIndex 2", [](List& l) { l.RemoveAtIndex(2); }, {"a", "c"}},
        {"RemoveAtIndex 0", [](List& l) { l.RemoveAtIndex(0); }, {"a", "b", "c"}},
        {"RemoveAtIndex count+1", [](List& l) { l.RemoveAtIndex(4); }, {"a", "b", "c"}},
        {"AddHead", [](List& l) { l.AddHead("x"); }, {"x", "a", "b", "c"}},
        {"InsertBefore empty position",
         [](List& l) { l.InsertBefore(List::Position(), "x"); },
         {"x", "a", "b", "c"}},
        {"InsertBefore tail",
         [](List& l) {
             List::Position pos;
             l.InsertBefore(l.GetTailPosition(pos), "x");
         },
         {"a", "b", "x", "c"}},
        {"SetAt", [](List& l) { l.SetAt(l.FindPosition(3), "x"); }, {"a", "b", "x"}},
        {"RemoveAt empty position", [](List& l) { l.RemoveAt(List::Position()); }, {"a", "b", "c"}},
        {"RemoveAll", [](List& l) { l.RemoveAll(); }, {}},
    };
    for (const Case& c : cases) {
        List list = Make({"a", "b", "c"});
        c.op(list);
        EXPECT_EQ(Items(list), c.expected) << c.name;
        // Checking the count as well as the walked items catches a count that drifts from the
        // links.
        EXPECT_EQ(list.GetCount(), static_cast<int>(c.expected.size())) << c.name;
    }
}

TEST(KX_TypedList, PositionsWalkAndRunOutAtTheEnds) {
    List list = Make({"a", "b"});
    List::Position pos;
    // A position stepped past either end becomes invalid and stays invalid on a further step.
    // GetAtIndex(2) giving b confirms 1-based indexing.
    list.GetTailPosition(pos);
    EXPECT_EQ(list.GetAt(pos), "b");
    list.GetNext(pos);
    EXPECT_FALSE(list.IsValid(pos));
    list.GetNext(pos);
    EXPECT_FALSE(list.IsValid(pos));
    list.GetHeadPosition(pos);
    list.GetPrev(pos);
    EXPECT_FALSE(list.IsValid(pos));
    EXPECT_EQ(list.GetAtIndex(2), "b");
    EXPECT_FALSE(list.IsValid(list.FindPosition(3)));

    List empty;
    EXPECT_FALSE(empty.IsValid(empty.GetHeadPosition(pos)));
    EXPECT_FALSE(empty.IsValid(empty.GetTailPosition(pos)));
}

TEST(KX_TypedList, AssignCopiesAndIgnoresItself) {
    List list = Make({"a", "b"});
    list.Assign(list);
    EXPECT_EQ(Items(list), (V{"a", "b"}));
    List other = Make({"x"});
    other.Assign(list);
    EXPECT_EQ(Items(other), (V{"a", "b"}));
    // Writing through the copy's reference must leave the source's element as it was.
    other.GetAtIndex(1) = "changed";
    EXPECT_EQ(list.GetAtIndex(1), "a"); // copies, not shared elements
    other.Assign(List());
    EXPECT_EQ(other.GetCount(), 0);
}

// A member of the family that counts its additions sees Assign go through its interface.
class CountingList : public KX_TypedList<int> {
public:
    Position AddTail(const int& element) override {
        ++added;
        return KX_TypedList<int>::AddTail(element);
    }
    int added = 0;
};

TEST(KX_TypedList, AssignUsesTheVirtualInterfaceAndTheIteratorWalks) {
    KX_TypedList<int> source;
    for (int i = 1; i <= 3; ++i)
        source.AddTail(i * 10);
    CountingList target;
    target.Assign(source);
    // Three additions show that Assign adds each source element through the overridable AddTail.
    EXPECT_EQ(target.added, 3);

    KX_TypedListIterator<int> it;
    it.SetList(target);
    std::vector<int> seen;
    for (it.First(); it.IsValid(); it.Next())
        seen.push_back(it.Current());
    EXPECT_EQ(seen, (std::vector<int>{10, 20, 30}));
    it.First();
    // Prev from the first element gives an invalid iterator, as GetPrev does for positions.
    it.Prev();
    EXPECT_FALSE(it.IsValid());
}

} // namespace
