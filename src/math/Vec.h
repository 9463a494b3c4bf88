#pragma once

#include <cmath>
#include <cstddef>

namespace tyx::math {

// Float vectors. Building from fewer values than components repeats the last
// value given: Vec4(a) is (a, a, a, a), Vec4(a, b) is (a, b, b, b).
// Colours are Vec4 (red, green, blue, alpha), each in [0, 1].
struct Vec2 {
    float x = 0, y = 0;
    // Bytes of its stream encoding (fields below): runs of them are read in one piece.
    static constexpr size_t encodedSize = 8;

    constexpr Vec2() = default;
    constexpr explicit Vec2(float a) : x(a), y(a) {}
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator-() const { return {-x, -y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vec2& operator+=(Vec2 o) { return *this = *this + o; }
    constexpr Vec2& operator-=(Vec2 o) { return *this = *this - o; }
    constexpr Vec2& operator*=(float s) { return *this = *this * s; }
    constexpr bool operator==(const Vec2&) const = default;

    float length() const { return std::sqrt(x * x + y * y); }
};

constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }
constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
// z of the 3-D cross product: positive when b turns counter-clockwise from a (y up).
constexpr float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

struct Vec3 {
    float x = 0, y = 0, z = 0;
    static constexpr size_t encodedSize = 12;

    constexpr Vec3() = default;
    constexpr explicit Vec3(float a) : x(a), y(a), z(a) {}
    constexpr Vec3(float x_, float y_) : x(x_), y(y_), z(y_) {}
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vec3&) const = default;
};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    static constexpr size_t encodedSize = 16;

    constexpr Vec4() = default;
    constexpr explicit Vec4(float a) : x(a), y(a), z(a), w(a) {}
    constexpr Vec4(float x_, float y_) : x(x_), y(y_), z(y_), w(y_) {}
    constexpr Vec4(float x_, float y_, float z_) : x(x_), y(y_), z(z_), w(z_) {}
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    constexpr Vec4 operator+(Vec4 o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
    constexpr Vec4 operator-(Vec4 o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr Vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    constexpr Vec4 operator*(Vec4 o) const { return {x * o.x, y * o.y, z * o.z, w * o.w}; }
    constexpr bool operator==(const Vec4&) const = default;
};

// Stream layout of the vectors: their components in order, as 32-bit floats.
template <class Ar, class V>
    requires std::is_same_v<std::remove_const_t<V>, Vec2>
bool fields(Ar& ar, V& v) {
    return ar(v.x, v.y);
}
template <class Ar, class V>
    requires std::is_same_v<std::remove_const_t<V>, Vec3>
bool fields(Ar& ar, V& v) {
    return ar(v.x, v.y, v.z);
}
template <class Ar, class V>
    requires std::is_same_v<std::remove_const_t<V>, Vec4>
bool fields(Ar& ar, V& v) {
    return ar(v.x, v.y, v.z, v.w);
}

} // namespace tyx::math
