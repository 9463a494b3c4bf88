#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <type_traits>

#include "math/Vec.h"

namespace tyx::math {

// Axis-aligned rectangle. The default box is empty: min at +FLT_MAX, max at
// -FLT_MAX, so that taking points or a union into it gives their box.
struct Box2 {
    static constexpr float largest = 3.4028235e38f;
    // Bytes of its stream encoding (fields below): runs of them are read in one piece.
    static constexpr size_t encodedSize = 16;

    Vec2 min{largest, largest};
    Vec2 max{-largest, -largest};

    constexpr Box2() = default;
    constexpr Box2(Vec2 lo, Vec2 hi) : min(lo), max(hi) {}

    static constexpr Box2 of(std::initializer_list<Vec2> points) {
        Box2 b;
        for (Vec2 p : points) b.add(p);
        return b;
    }

    constexpr void add(Vec2 p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y)};
    }
    constexpr void add(const Box2& o) {
        min = {std::min(min.x, o.min.x), std::min(min.y, o.min.y)};
        max = {std::max(max.x, o.max.x), std::max(max.y, o.max.y)};
    }
    constexpr Box2 united(const Box2& o) const {
        Box2 b = *this;
        b.add(o);
        return b;
    }
    constexpr Vec2 center() const { return min + (max - min) * 0.5f; }
    constexpr Vec2 size() const { return max - min; }
    constexpr bool hasArea() const { return max.x > min.x && max.y > min.y; }
    constexpr bool isEmpty() const { return min.x > max.x || min.y > max.y; }
    constexpr bool operator==(const Box2&) const = default;
};

template <class Ar, class B>
    requires std::is_same_v<std::remove_const_t<B>, Box2>
bool fields(Ar& ar, B& box) {
    return ar(box.min, box.max);
}

} // namespace tyx::math
