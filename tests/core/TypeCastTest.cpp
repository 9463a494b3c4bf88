#include <gtest/gtest.h>

#include <vector>

#include "core/Object.h"
#include "core/TypeCast.h"

namespace tyx::core {
namespace {

// A small hierarchy with the shapes the object classes have: single
// inheritance chains and a second, non-object base beside them.
struct Shape : Object {};
struct Round : Shape {};
struct Circle : Round {};
struct Holder {
    virtual ~Holder() = default;
    int held = 0;
};
struct Tagged : Shape, Holder {};
struct Other : Object {};

// The kept answers against dynamic_cast, asked twice for every pair so that
// the second answer comes from the table.
TEST(FastCast, AnswersAsDynamicCast) {
    Shape shape;
    Round round;
    Circle circle;
    Tagged tagged;
    Other other;
    const std::vector<Object*> objects = {&shape, &round, &circle, &tagged, &other, nullptr};
    for (int pass = 0; pass < 2; ++pass) {
        for (Object* object : objects) {
            EXPECT_EQ(fastCast<Shape>(object), dynamic_cast<Shape*>(object));
            EXPECT_EQ(fastCast<Round>(object), dynamic_cast<Round*>(object));
            EXPECT_EQ(fastCast<Circle>(object), dynamic_cast<Circle*>(object));
            EXPECT_EQ(fastCast<Holder>(object), dynamic_cast<Holder*>(object));
            EXPECT_EQ(fastCast<const Tagged>(static_cast<const Object*>(object)),
                      dynamic_cast<const Tagged*>(static_cast<const Object*>(object)));
        }
    }
}

// The offset kept for a class holds for every object of it.
TEST(FastCast, OffsetHoldsForEveryObjectOfAClass) {
    std::vector<Tagged> many(5);
    for (Tagged& t : many) {
        Object* object = &t;
        Holder* holder = fastCast<Holder>(object);
        ASSERT_EQ(holder, static_cast<Holder*>(&t));
        EXPECT_EQ(fastCast<Tagged>(holder), &t);
    }
}

} // namespace
} // namespace tyx::core
