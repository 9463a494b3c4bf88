/*
 * Tests the intrusive reference counting of Object and Ref. A Ref adds to the count of the object
 * it holds, and the object is destroyed when the last Ref lets go. Object::liveCount counts
 * existing objects, not references. Probe reports its destruction through an optional counter, so
 * tests can see exactly when the last drop happens.
 */
#include <gtest/gtest.h>

#include "core/Creator.h"
#include "core/Object.h"
#include "core/Ref.h"

namespace tyx::core {
namespace {

struct Probe : Object {
    explicit Probe(int* destroyed = nullptr) : destroyed_(destroyed) {}
    ~Probe() override {
        if (destroyed_) ++*destroyed_;
    }
    int* destroyed_;
};
struct OtherProbe : Object {};
struct DerivedProbe : Probe {};

TEST(Object, LiveCountBalancesWhenObjectsAreMadeAndDropped) {
    const uint64_t before = Object::liveCount();
    {
        Ref<Probe> a(new Probe);
        Ref<Probe> b = a;
        Ref<OtherProbe> c(new OtherProbe);
        // Two Refs to one Probe and one Ref to an OtherProbe make two live objects.
        EXPECT_EQ(Object::liveCount(), before + 2);
    }
    EXPECT_EQ(Object::liveCount(), before);
}

TEST(Object, LastDropDestroysAndSecondRefKeepsAlive) {
    int destroyed = 0;
    auto* probe = new Probe(&destroyed);
    // A newly made object starts with a count of zero; only a Ref raises it.
    EXPECT_EQ(probe->refCount(), 0u);
    Ref<Probe> first(probe);
    {
        Ref<Probe> second(first);
        EXPECT_EQ(probe->refCount(), 2u);
        first.reset();
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(Object, SelfAssignmentKeepsTheObject) {
    int destroyed = 0;
    Ref<Probe> ref(new Probe(&destroyed));
    Probe* raw = ref.get();
    ref = raw; // takes the new reference before dropping the old one
    auto& alias = ref;
    ref = alias;
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(ref->refCount(), 1u);
}

TEST(Object, MoveTransfersWithoutCounting) {
    Ref<Probe> a(new Probe);
    Ref<Probe> b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b->refCount(), 1u);
}

TEST(Object, CheckedDowncast) {
    Ref<Object> base(new DerivedProbe);
    EXPECT_TRUE(base.cast<Probe>());
    EXPECT_TRUE(refCast<DerivedProbe>(base));
    EXPECT_FALSE(base.cast<OtherProbe>()); // failed downcast gives an empty Ref
    // The successful casts above made temporary Refs that are gone again, so the count is back at
    // one.
    EXPECT_EQ(base->refCount(), 1u);
    Ref<Object> empty;
    EXPECT_FALSE(empty.cast<Probe>());
}

TEST(Object, ObjectFromCreatorStaysLiveUntilOwned) {
    struct ProbeCreator : Creator {
        Object* create() const override { return new Probe; }
    } creator;
    const uint64_t before = Object::liveCount();
    Object* made = creator.create();
    // An object from create() is counted as live before any Ref owns it. It is destroyed only once
    // a Ref takes it and lets go.
    EXPECT_EQ(made->refCount(), 0u);
    EXPECT_TRUE(made->isStreamable());
    EXPECT_EQ(Object::liveCount(), before + 1);
    Ref<Object> owner(made);
    owner.reset();
    EXPECT_EQ(Object::liveCount(), before);
}

} // namespace
} // namespace tyx::core
