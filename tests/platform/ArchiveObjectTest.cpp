/*
 * Tests the object side of the platform CArchive: the run-time class registry, class records and
 * back-references, schemas, refusal of damaged streams, and object arrays. The small CObject
 * classes below each exercise one case: plain and derived points, a versionable class, a tree node
 * that refers back to its parent, an empty class, a class that throws while reading, one that can
 * be created but not archived, and one without a run-time class of its own. Streams are produced
 * with Stored and compared byte by byte against Hex and ClassRecord. They are read back through
 * Reader, ReadNewObject or ReadObjectAs, and refusals are checked by the cause that RefusalOf
 * reports.
 */
#include "platform/Archive.h"
#include "platform/ObjectArray.h"

#include "ArchiveTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using archivetest::Hex;
using archivetest::RefusalOf;
using archivetest::Stored;
using platform::ArchiveException;
using platform::CArchive;
using platform::CObject;
using Accept = CArchive::Accept;
using Cause = ArchiveException::Cause;

namespace {
// The object schema that the last TVersioned/TNode was read with.
std::uint32_t g_seenSchema = 0;
} // namespace

class TPoint : public CObject {
    DECLARE_SERIAL(TPoint)
public:
    TPoint(std::int32_t x = 0, std::int32_t y = 0) : x(x), y(y) {}
    // Storing and loading must take the fields in the same order, x then y, since the stream
    // carries no field names.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << x << y;
        else
            ar >> x >> y;
    }
    std::int32_t x, y;
};
// Schema 1 is what ClassRecord(1, "TPoint") carries in the expected bytes.
IMPLEMENT_SERIAL(TPoint, platform::CObject, 1)

class TPoint3 : public TPoint {
    DECLARE_SERIAL(TPoint3)
public:
    TPoint3(std::int32_t x = 0, std::int32_t y = 0, std::int32_t z = 0) : TPoint(x, y), z(z) {}
    void Serialize(CArchive& ar) override {
        // The base part comes first, so a TPoint3 is stored as x, y, z.
        TPoint::Serialize(ar);
        if (ar.IsStoring())
            ar << z;
        else
            ar >> z;
    }
    std::int32_t z;
};
IMPLEMENT_SERIAL(TPoint3, TPoint, 2)

// Reads every schema; the value is stored from schema 2 on.
class TVersioned : public CObject {
    DECLARE_SERIAL(TVersioned)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << value;
            return;
        }
        // The schema is taken before anything else is read. It is the schema of the class record
        // in the stream, not the current one.
        g_seenSchema = ar.GetObjectSchema();
        // Schemas 0 and 1 carry no value, so it stays at its default of -1.
        if (g_seenSchema >= 2)
            ar >> value;
    }
    std::int32_t value = -1;
};
// With the versionable bit set, stored schemas both older and newer than 3 are read and handed to
// Serialize instead of being refused.
IMPLEMENT_SERIAL(TVersioned, platform::CObject, platform::VERSIONABLE_SCHEMA | 3)

// A tree node that owns its child and points back to its parent.
class TNode : public CObject {
    DECLARE_SERIAL(TNode)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            // A missing child is written as a null tag. The parent is written as a back-reference
            // to the object already being stored.
            ar << name << child.get() << parent;
            return;
        }
        ar >> name;
        // ReadObjectAs yields the raw pointer, which the unique_ptr takes over. A null tag leaves
        // the child empty.
        child.reset(platform::ReadObjectAs<TNode>(ar));
        ar >> parent;
        // This is read after the nested child has been read, to show that the archive restores
        // this object's schema once the child is done.
        schemaAfterChildren = ar.GetObjectSchema();
    }
    std::string name;
    std::unique_ptr<TNode> child;
    TNode* parent = nullptr;
    std::uint32_t schemaAfterChildren = 0;
};
IMPLEMENT_SERIAL(TNode, platform::CObject, 7)

class TEmpty : public CObject {
    DECLARE_SERIAL(TEmpty)
};
// Schema 0 with no fields: each object is only its tag, which yields the run of "01 80" tags in
// the large-index test.
IMPLEMENT_SERIAL(TEmpty, platform::CObject, 0)

// Refuses a negative value.
class TChecked : public CObject {
    DECLARE_SERIAL(TChecked)
public:
    void Serialize(CArchive& ar) override {
        std::int32_t value;
        // The value is read before the check, so the throw happens with the object's bytes
        // consumed but the object left unfinished.
        ar >> value;
        if (value < 0)
            throw std::invalid_argument("negative");
    }
};
IMPLEMENT_SERIAL(TChecked, platform::CObject, 0)

// Created by name, but not archivable.
class TDynamic : public CObject {
    DECLARE_DYNCREATE(TDynamic)
};
// CreateObject works for this class, but IsSerializable is false, so it is refused both when
// written and when named in a stream.
IMPLEMENT_DYNCREATE(TDynamic, platform::CObject)

// Derived without a run-time class of its own: it would come back as a TPoint.
class TForgotten : public TPoint {};

namespace {

// A new-class tag FF FF is followed by the schema as 16 bits little-endian, the name length as 16
// bits and the name. For example, ClassRecord(1, "TPoint") is FF FF 01 00 06 00 and then "TPoint".
// The high length byte is always 0, so only names under 256 bytes are built right.
std::string ClassRecord(std::uint16_t schema, const std::string& name) {
    std::string bytes = Hex("FF FF");
    bytes += char(schema & 0xFF);
    bytes += char(schema >> 8);
    bytes += char(name.size());
    bytes += '\0';
    return bytes + name;
}

// Reads objects until the data ends; keeps what ReadObject created.
struct Reader {
    // The archive reads from a view of bytes, so the caller's string must outlive the Reader.
    explicit Reader(const std::string& bytes) : ar(std::string_view(bytes)) {}
    CObject* Next(const platform::CRuntimeClass* expected = nullptr) {
        CObject* object = ar.ReadObject(expected);
        // A back-reference returns a pointer already owned here, and Seen keeps it from being
        // owned twice. Null is never owned.
        if (object != nullptr && !Seen(object))
            owned.emplace_back(object);
        return object;
    }
    bool Seen(const CObject* object) const {
        for (const auto& o : owned)
            if (o.get() == object)
                return true;
        return false;
    }
    CArchive ar;
    std::vector<std::unique_ptr<CObject>> owned;
};

} // namespace

TEST(ArchiveObjects, RegistryFindsClassesByName) {
    using platform::CRuntimeClass;
    EXPECT_EQ(CRuntimeClass::FromName("TPoint"), RUNTIME_CLASS(TPoint));
    EXPECT_EQ(CRuntimeClass::FromName("TPoint3"), RUNTIME_CLASS(TPoint3));
    // The lookup matches the exact letter case. TForgotten was never registered, and registering
    // TPoint again is refused.
    EXPECT_EQ(CRuntimeClass::FromName("tpoint"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("TForgotten"), nullptr);
    EXPECT_FALSE(platform::RegisterRuntimeClass(RUNTIME_CLASS(TPoint)));

    EXPECT_TRUE(RUNTIME_CLASS(TPoint3)->IsDerivedFrom(RUNTIME_CLASS(TPoint)));
    EXPECT_TRUE(RUNTIME_CLASS(TPoint3)->IsDerivedFrom(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(RUNTIME_CLASS(TPoint)->IsDerivedFrom(RUNTIME_CLASS(TPoint3)));
    TPoint3 p;
    EXPECT_EQ(p.GetRuntimeClass(), RUNTIME_CLASS(TPoint3));
    EXPECT_TRUE(p.IsKindOf(RUNTIME_CLASS(TPoint)));
    EXPECT_TRUE(p.IsSerializable());
    EXPECT_FALSE(TDynamic().IsSerializable());

    std::unique_ptr<CObject> created(RUNTIME_CLASS(TPoint3)->CreateObject());
    EXPECT_EQ(created->GetRuntimeClass(), RUNTIME_CLASS(TPoint3));
    // The root class cannot create an object, so CreateObject gives nullptr.
    EXPECT_EQ(RUNTIME_CLASS(CObject)->CreateObject(), nullptr);
}

TEST(ArchiveObjects, ClassRecordsReferencesAndNullObjects) {
    TPoint p1(1, 2), p2(3, -1);
    TPoint3 q(5, 6, 7);
    std::string bytes = Stored([&](CArchive& ar) {
        ar << &p1 << &p2 << &p1 << static_cast<CObject*>(nullptr) << &q << &p2 << &q;
    });
    // Classes and objects share one numbering from 1: TPoint 1, p1 2, p2 3, TPoint3 4, q 5.
    EXPECT_EQ(bytes, ClassRecord(1, "TPoint") + Hex("01 00 00 00 02 00 00 00") + // p1
                         Hex("01 80 03 00 00 00 FF FF FF FF") +                  // p2
                         Hex("02 00") + Hex("00 00") +                           // p1, null
                         ClassRecord(2, "TPoint3") + Hex("05 00 00 00 06 00 00 00 07 00 00 00") +
                         Hex("03 00 05 00"));

    Reader in(bytes);
    auto* r1 = dynamic_cast<TPoint*>(in.Next(RUNTIME_CLASS(TPoint)));
    auto* r2 = dynamic_cast<TPoint*>(in.Next());
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(r1->x, 1);
    EXPECT_EQ(r1->y, 2);
    EXPECT_EQ(r2->x, 3);
    EXPECT_EQ(r2->y, -1);
    // A back-reference gives back the same pointer and creates nothing.
    EXPECT_EQ(in.Next(), r1);
    EXPECT_EQ(in.Next(), nullptr);
    // A derived class stands where its base is expected.
    auto* r5 = dynamic_cast<TPoint3*>(in.Next(RUNTIME_CLASS(TPoint)));
    ASSERT_NE(r5, nullptr);
    EXPECT_EQ(r5->z, 7);
    // A back-reference is checked against the expected class as well.
    EXPECT_EQ(in.Next(RUNTIME_CLASS(TPoint)), r2);
    EXPECT_EQ(in.Next(RUNTIME_CLASS(TPoint3)), r5);
}

TEST(ArchiveObjects, MembersReferToTheObjectBeingArchived) {
    TNode root;
    root.name = "root";
    root.child = std::make_unique<TNode>();
    root.child->name = "leaf";
    root.child->parent = &root;
    std::string bytes = Stored([&](CArchive& ar) { ar.WriteObject(&root); });
    // Root is number 2 and its child number 3. The leaf's child is null, its parent refers back to
    // 2, and root's parent is null. Short names carry a one-byte length.
    EXPECT_EQ(bytes, ClassRecord(7, "TNode") + "\x04root" + Hex("01 80") + "\x04leaf" +
                         Hex("00 00") + Hex("02 00") + Hex("00 00"));

    CArchive ar{std::string_view(bytes)};
    std::unique_ptr<TNode> back = platform::ReadNewObject<TNode>(ar);
    ASSERT_NE(back->child, nullptr);
    EXPECT_EQ(back->name, "root");
    EXPECT_EQ(back->child->name, "leaf");
    // The parent reference resolves to the object whose Serialize is still running, so root must
    // be numbered before its members are read.
    EXPECT_EQ(back->child->parent, back.get());
    EXPECT_EQ(back->parent, nullptr);
    EXPECT_EQ(back->schemaAfterChildren, 7u);
}

TEST(ArchiveObjects, LargeIndicesTakeThe32BitForm) {
    // n empty objects take the numbers 2 to n + 1 after their class (1); then come the class
    // TPoint, a and b, and references to the last two empties and to a.
    struct Case {
        std::size_t empties;
        std::string tail;
    } cases[] = {
        {0x7FFE, // TPoint 0x8000, a 0x8001, b 0x8002; the last empty is 0x7FFF
         Hex("FF 7F 00 80 00 80") + Hex("03 00 00 00 04 00 00 00") + Hex("FF 7F FF 7F 00 00") +
             Hex("FE 7F") + Hex("FF 7F 01 80 00 00")},
        {0x7FFD, // TPoint 0x7FFF, a 0x8000, b 0x8001; the last empty is 0x7FFE
         Hex("FF 7F FF 7F 00 80") + Hex("03 00 00 00 04 00 00 00") + Hex("FE 7F") + Hex("FD 7F") +
             Hex("FF 7F 00 80 00 00")},
    };
    // Numbers up to 0x7FFE fit the 16-bit tag. 0x7FFF and above take FF 7F followed by a 32-bit
    // little-endian value, with bit 31 marking a class, as in 00 80 00 80 for a new object of
    // class 0x8000.
    for (const Case& c : cases) {
        std::vector<TEmpty> empties(c.empties);
        TPoint a(1, 2), b(3, 4);
        std::string bytes = Stored([&](CArchive& ar) {
            for (const TEmpty& e : empties)
                ar << &e;
            ar << &a << &b << &empties.back() << &empties[empties.size() - 2] << &a;
        });
        std::string expected = ClassRecord(0, "TEmpty");
        // Every empty after the first is a new object of the known class 1.
        for (std::size_t i = 1; i < empties.size(); ++i)
            expected += Hex("01 80");
        expected += ClassRecord(1, "TPoint") + Hex("01 00 00 00 02 00 00 00") + c.tail;
        // EXPECT_TRUE with the sizes in the message avoids printing two strings of over 64 KiB.
        EXPECT_TRUE(bytes == expected)
            << c.empties << ": " << bytes.size() << " bytes, " << expected.size() << " expected";

        Reader in(bytes);
        std::vector<CObject*> read;
        // The loop reads every empty and then a and b, leaving the three back-references.
        for (std::size_t i = 0; i < empties.size() + 2; ++i)
            read.push_back(in.Next());
        auto* rb = dynamic_cast<TPoint*>(read.back());
        ASSERT_NE(rb, nullptr);
        EXPECT_EQ(rb->x, 3);
        EXPECT_EQ(in.Next(), read[empties.size() - 1]);
        EXPECT_EQ(in.Next(), read[empties.size() - 2]);
        EXPECT_EQ(in.Next(), read[empties.size()]);
    }
}

TEST(ArchiveObjects, AnObjectThatFailedToLoadCannotBeReferredTo) {
    // The first object refuses its value and is deleted; a caller that goes on reading meets
    // a reference to it.
    std::string bytes = ClassRecord(0, "TChecked") + Hex("FF FF FF FF") + Hex("02 00");
    CArchive ar{std::string_view(bytes)};
    EXPECT_THROW(ar.ReadObject(RUNTIME_CLASS(TChecked)), std::invalid_argument);
    try {
        ar.ReadObject(RUNTIME_CLASS(TChecked));
        ADD_FAILURE() << "a deleted object was handed out";
    } catch (const ArchiveException& e) {
        // Number 2 stays unusable after the failure, so the reference is refused instead of
        // handing out a deleted object.
        EXPECT_EQ(e.cause(), Cause::BadIndex);
    }
}

TEST(ArchiveObjects, VersionableClassesLearnTheStoredSchema) {
    TVersioned v;
    v.value = 42;
    // The current schema is stored without the versionable bit.
    std::string current = Stored([&](CArchive& ar) { ar << &v; });
    // 2A 00 00 00 is 42, little-endian.
    EXPECT_EQ(current, ClassRecord(3, "TVersioned") + Hex("2A 00 00 00"));

    struct Case {
        std::string bytes;
        std::uint32_t schema;
        std::int32_t value;
    } cases[] = {
        {current, 3, 42},
        {ClassRecord(1, "TVersioned"), 1, -1},
        {ClassRecord(0x1234, "TVersioned") + Hex("07 00 00 00"), 0x1234, 7},
    };
    for (const Case& c : cases) {
        g_seenSchema = 0;
        CArchive ar{std::string_view(c.bytes)};
        // Outside an object read, the archive reports kNoSchema, both before reading and after.
        EXPECT_EQ(ar.GetObjectSchema(), CArchive::kNoSchema);
        std::unique_ptr<TVersioned> back = platform::ReadNewObject<TVersioned>(ar);
        EXPECT_EQ(g_seenSchema, c.schema);
        EXPECT_EQ(back->value, c.value);
        EXPECT_EQ(ar.GetObjectSchema(), CArchive::kNoSchema);
    }

    // A second object of the class is read with the schema of the class record.
    std::string two = ClassRecord(1, "TVersioned") + Hex("01 80");
    Reader in(two);
    in.Next();
    g_seenSchema = 0;
    in.Next();
    EXPECT_EQ(g_seenSchema, 1u);
}

TEST(ArchiveObjects, RefusesDamagedObjectStreams) {
    const std::string point = ClassRecord(1, "TPoint") + Hex("01 00 00 00 02 00 00 00");
    const std::string versioned = ClassRecord(3, "TVersioned") + Hex("2A 00 00 00");
    struct Case {
        const char* what;
        std::string bytes;
        int goodObjects; // read before the damaged one
        Accept accept;
        Cause cause;
        const platform::CRuntimeClass* expected = RUNTIME_CLASS(TPoint);
    } cases[] = {
        {"unknown class", ClassRecord(1, "Ghost") + Hex("00 00 00 00"), 0, Accept::Any,
         Cause::BadClass},
        {"class name in other letter case", ClassRecord(1, "TPOINT"), 0, Accept::Any,
         Cause::BadClass},
        {"empty class name", ClassRecord(1, ""), 0, Accept::Any, Cause::BadClass},
        {"unrelated class", versioned, 0, Accept::Any, Cause::BadClass},
        {"base class where the derived one is expected", point, 0, Accept::Any, Cause::BadClass,
         RUNTIME_CLASS(TPoint3)},
        {"class without archive form", ClassRecord(0xFFFF, "TDynamic"), 0, Accept::Any,
         Cause::BadClass},
        {"the root class", ClassRecord(0xFFFF, "CObject"), 0, Accept::Any, Cause::BadClass},
        {"class name too long", Hex("FF FF 01 00 FF FF") + std::string(100, 'A'), 0, Accept::Any,
         Cause::BadClass},
        {"older schema", ClassRecord(0, "TPoint") + Hex("01 00 00 00 02 00 00 00"), 0, Accept::Any,
         Cause::BadSchema},
        {"newer schema", ClassRecord(2, "TPoint") + Hex("01 00 00 00 02 00 00 00"), 0, Accept::Any,
         Cause::BadSchema},
        {"class number never read", Hex("05 80"), 0, Accept::Any, Cause::BadIndex},
        {"object number never read", Hex("07 00"), 0, Accept::Any, Cause::BadIndex},
        {"large object number never read", Hex("FF 7F 00 00 01 00"), 0, Accept::Any,
         Cause::BadIndex},
        {"large class number never read", Hex("FF 7F 00 00 01 80"), 0, Accept::Any,
         Cause::BadIndex},
        {"object reference to a class", point + Hex("01 00"), 1, Accept::Any, Cause::BadIndex},
        {"class reference to an object", point + Hex("02 80"), 1, Accept::Any, Cause::BadIndex},
        {"reference to an object of another class", versioned + Hex("02 00"), 1, Accept::Any,
         Cause::BadClass},
        {"null where a new object must stand", Hex("00 00"), 0, Accept::NewObjectOnly,
         Cause::BadReference},
        {"back-reference where a new object must stand", point + Hex("02 00"), 1,
         Accept::NewObjectOnly, Cause::BadReference},
        {"cut inside the class name", Hex("FF FF 01 00 06 00") + "TPo", 0, Accept::Any,
         Cause::EndOfFile},
        {"cut inside the object", point.substr(0, point.size() - 3), 0, Accept::Any,
         Cause::EndOfFile},
        {"cut inside a large tag", Hex("FF 7F 02"), 0, Accept::Any, Cause::EndOfFile},
    };
    // Each case must end in exactly its cause. goodObjects are read with no expected class before
    // the damaged one.
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<CObject>> good;
        EXPECT_EQ(RefusalOf(c.bytes,
                            [&](CArchive& ar) {
                                for (int i = 0; i < c.goodObjects; ++i)
                                    good.emplace_back(ar.ReadObject(nullptr));
                                // Accepted by mistake: a new object is ours to delete.
                                CObject* object = ar.ReadObject(c.expected, c.accept);
                                // good[0] may come back as a back-reference, and it is already
                                // owned by good.
                                if (object != nullptr && (good.empty() || object != good[0].get()))
                                    delete object;
                            }),
                  c.cause)
            << c.what;
    }
}

// The child's 300-byte name cannot use the one-byte length prefix of short names, so the cuts also
// fall inside a longer length form.
TEST(ArchiveObjects, EveryCutOfAStreamIsRefusedWithoutLeaks) {
    TNode root;
    root.name = "root";
    root.child = std::make_unique<TNode>();
    root.child->name = std::string(300, 'n');
    root.child->parent = &root;
    TVersioned v;
    std::string bytes = Stored([&](CArchive& ar) {
        // The second v is a back-reference, so ReadObjectAs below must return the object already
        // read.
        ar << &root << &v << &v;
        ar.WriteCount(2);
        ar << std::string("tail");
    });
    auto read = [](CArchive& ar) {
        std::unique_ptr<TNode> node = platform::ReadNewObject<TNode>(ar);
        std::unique_ptr<TVersioned> versioned = platform::ReadNewObject<TVersioned>(ar);
        EXPECT_EQ(platform::ReadObjectAs<TVersioned>(ar), versioned.get());
        EXPECT_EQ(ar.ReadCount(), 2u);
        std::string s;
        ar >> s;
        EXPECT_EQ(s, "tail");
    };
    {
        CArchive whole{std::string_view(bytes)};
        EXPECT_NO_THROW(read(whole));
    }
    // Every proper prefix of the stream, from the empty one up, must be refused as cut or with a
    // length that does not fit.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        Cause cause = RefusalOf(bytes.substr(0, cut), read);
        EXPECT_TRUE(cause == Cause::EndOfFile || cause == Cause::BadLength) << cut;
    }
}

TEST(ArchiveObjects, ClassesWithoutRunTimeClassOfTheirOwnAreNotRead) {
    // A TPoint3 must not come back as a TForgotten, which merely shares TPoint's record.
    TPoint3 q(1, 2, 3);
    std::string bytes = Stored([&](CArchive& ar) { ar << &q; });
    // TPoint3 derives from TPoint, whose run-time class TForgotten shares, yet the read is still
    // refused.
    EXPECT_EQ(RefusalOf(bytes, [](CArchive& ar) { platform::ReadObjectAs<TForgotten>(ar); }),
              Cause::BadClass);
}

TEST(ArchiveObjects, ObjectsOfClassesWithoutArchiveFormAreNotWritten) {
    TForgotten forgotten;
    TDynamic dynamic;
    for (const CObject* object :
         {static_cast<const CObject*>(&forgotten), static_cast<const CObject*>(&dynamic)}) {
        std::string bytes;
        CArchive ar(bytes, CArchive::store);
        try {
            // A TForgotten reports TPoint's run-time class, and TDynamic cannot be archived. Both
            // must be refused before anything is written.
            ar << object;
            ADD_FAILURE() << "written";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), Cause::BadClass);
        }
        EXPECT_EQ(bytes, "");
    }
}

TEST(ArchiveObjects, ObjectArraysAreACountAndObjects) {
    TPoint p1(1, 2);
    TPoint3 p2(3, 4, 5);
    std::vector<TPoint*> items{&p1, &p2};
    std::string bytes = Stored([&](CArchive& ar) { platform::WriteObjectArray(ar, items); });
    // A 16-bit count of 2 is followed by each element as a new object with its own class record.
    EXPECT_EQ(bytes, Hex("02 00") + ClassRecord(1, "TPoint") + Hex("01 00 00 00 02 00 00 00") +
                         ClassRecord(2, "TPoint3") + Hex("03 00 00 00 04 00 00 00 05 00 00 00"));
    {
        CArchive ar{std::string_view(bytes)};
        std::vector<std::unique_ptr<TPoint>> back = platform::ReadObjectArray<TPoint>(ar);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[0]->x, 1);
        EXPECT_EQ(back[1]->GetRuntimeClass(), RUNTIME_CLASS(TPoint3));
        // Owned elements are written the same way.
        EXPECT_EQ(Stored([&](CArchive& out) { platform::WriteObjectArray(out, back); }), bytes);
    }

    auto readArray = [](CArchive& ar) { platform::ReadObjectArray<TPoint>(ar); };
    TVersioned other;
    struct Case {
        const char* what;
        std::vector<CObject*> items;
        Cause cause;
    } cases[] = {
        {"null element", {&p1, nullptr}, Cause::BadReference},
        {"element twice", {&p1, &p1}, Cause::BadReference},
        {"element of another class", {&p1, &other}, Cause::BadClass},
    };
    for (const Case& c : cases) {
        std::string damaged =
            Stored([&](CArchive& ar) { platform::WriteObjectArray(ar, c.items); });
        EXPECT_EQ(RefusalOf(damaged, readArray), c.cause) << c.what;
    }
    // The count claims far more elements than the bytes behind it could hold.
    EXPECT_EQ(RefusalOf(Hex("FF FF 00 00 01 00") + bytes, readArray), Cause::BadLength);
    // Three elements claimed, five bytes of elements present: at least two bytes each.
    EXPECT_EQ(RefusalOf(Hex("03 00 01 80 00 00 00"), readArray), Cause::BadLength);
}
