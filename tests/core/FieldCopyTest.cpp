/*
 * Checks copyFields, which builds a new object from a type's fields() description. Plain values
 * and lists are assigned. owned() and object() members get fresh copies through clone() and
 * copyEnvelope(). Pointer members keep pointing at the same objects, and members left out of the
 * description keep their defaults. Record's fields() runs the same steps for both sides of the
 * copy, and the asymmetric switch makes the reading side ask for one more value, which copyFields
 * must refuse.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/FieldCopy.h"
#include "core/Object.h"

namespace tyx::core {
namespace {

// Stands for an owned object: copied deeply through clone().
struct Part : Object {
    int value = 0;
    Part* clone() const {
        auto* copy = new Part;
        copy->value = value;
        return copy;
    }
};

// Stands for an envelope: copied deeply through copyEnvelope().
struct Curve : Object {
    double level = 0;
    static Curve* copyEnvelope(const Curve& source) {
        auto* copy = new Curve;
        copy->level = source.level;
        return copy;
    }
};

struct Record : Object {
    float width = 1;
    std::string name;
    std::array<float, 3> spare{};
    std::vector<int> list;
    Ref<Part> part;
    Ref<Curve> curve;
    std::vector<Ref<Part>> parts;
    Ref<Part> shared;
    std::vector<Ref<Part>> sharedList;
    int runTime = 0; // not described: starts fresh in a copy
    // Shared by every Record; only the refusal test turns it on, and that test sets it back even
    // when its check fails.
    static inline bool asymmetric = false;

    // One template serves both sides: Self is the object being read or written, and Ar tells
    // through Ar::reading which side is running. Any step that fails ends the description with
    // false.
    template <class Self, class Ar> static bool fields(Self& self, Ar& ar) {
        io::ChunkHeader found;
        if (!ar.code(io::ChunkHeader("RCRD", 1, 1), found) || !ar(self.width, self.name, self.spare) ||
            !ar.list(self.list) || !ar.owned(self.part) || !ar.object(self.curve) || !ar.objects(self.parts) ||
            !ar.optionalPointer(self.shared) || !ar.pointers(self.sharedList))
            return false;
        // A layout whose sides differ cannot be copied this way.
        if (asymmetric && Ar::reading) return ar(self.width);
        return true;
    }
};

Ref<Record> filled() {
    Ref<Record> r(new Record);
    r->width = 2.5f;
    r->name = "name";
    r->spare = {1, 2, 3};
    r->list = {4, 5};
    r->part = Ref<Part>(new Part);
    r->part->value = 7;
    r->curve = Ref<Curve>(new Curve);
    r->curve->level = 0.5;
    r->parts = {Ref<Part>(new Part), Ref<Part>(new Part)};
    r->parts[1]->value = 9;
    r->shared = Ref<Part>(new Part);
    // The list holds the same object as shared, so the test can see that pointer lists keep
    // identities instead of making copies.
    r->sharedList = {r->shared};
    // Set away from zero so the test can show that a copy does not carry it over.
    r->runTime = 42;
    return r;
}

TEST(FieldCopy, ValuesAssignedOwnedObjectsDeepPointersShared) {
    const Ref<Record> source = filled();
    const Ref<Record> copy = copyFields(*source);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->width, 2.5f);
    EXPECT_EQ(copy->name, "name");
    EXPECT_EQ(copy->spare, source->spare);
    EXPECT_EQ(copy->list, source->list);
    ASSERT_TRUE(copy->part && copy->curve);
    EXPECT_NE(copy->part.get(), source->part.get());
    EXPECT_EQ(copy->part->value, 7);
    EXPECT_NE(copy->curve.get(), source->curve.get());
    EXPECT_EQ(copy->curve->level, 0.5);
    ASSERT_EQ(copy->parts.size(), 2u);
    EXPECT_NE(copy->parts[1].get(), source->parts[1].get());
    EXPECT_EQ(copy->parts[1]->value, 9);
    EXPECT_EQ(copy->shared.get(), source->shared.get());
    EXPECT_EQ(copy->sharedList, source->sharedList);
    EXPECT_EQ(copy->runTime, 0);
}

// A default Record has every reference empty, and the copy must keep them empty rather than making
// objects.
TEST(FieldCopy, EmptyOwnedObjectsStayEmpty) {
    Ref<Record> source(new Record);
    const Ref<Record> copy = copyFields(*source);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->part);
    EXPECT_FALSE(copy->curve);
    EXPECT_FALSE(copy->shared);
}

TEST(FieldCopy, DescriptionsWhoseSidesDifferAreRefused) {
    Record::asymmetric = true;
    EXPECT_FALSE(copyFields(*filled()));
    Record::asymmetric = false;
}

} // namespace
} // namespace tyx::core
