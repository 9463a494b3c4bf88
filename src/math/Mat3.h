#pragma once

#include <cstddef>
#include <type_traits>

#include "math/Vec.h"

namespace tyx::math {

// Row-major 3x3 matrix applied to column vectors: x' = m00 x + m01 y + m02.
// A 2-D affine transform has the third row (0, 0, 1) and its translation in
// the third column. A x B applies B first; the scene composes
// world = parent world x local. Default: identity.
struct Mat3 {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Bytes of its stream encoding (fields below): runs of them are read in one piece.
    static constexpr size_t encodedSize = 36;

    static constexpr Mat3 identity() { return Mat3{}; }
    static constexpr Mat3 zero() { return Mat3{{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}; }
    static constexpr Mat3 translation(float x, float y) { return Mat3{{{1, 0, x}, {0, 1, y}, {0, 0, 1}}}; }
    static constexpr Mat3 scaling(float x, float y) { return Mat3{{{x, 0, 0}, {0, y, 0}, {0, 0, 1}}}; }
    // Counter-clockwise in a y-up frame (clockwise on the y-down surface);
    // sine and cosine in single precision.
    static Mat3 rotation(float radians);

    constexpr Mat3 operator*(const Mat3& b) const {
        Mat3 r = zero();
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j];
        return r;
    }
    // Applies the matrix to the point (x, y, 1), without the projective divide.
    constexpr Vec2 transformPoint(Vec2 p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2], m[1][0] * p.x + m[1][1] * p.y + m[1][2]};
    }
    // Applies the 2x2 part only.
    constexpr Vec2 transformVector(Vec2 v) const { return {m[0][0] * v.x + m[0][1] * v.y, m[1][0] * v.x + m[1][1] * v.y}; }

    constexpr float determinant() const {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    }
    // The adjugate over the determinant; the zero matrix when |determinant| < threshold.
    Mat3 inverse(float threshold) const;
    Mat3 transposed() const;

    constexpr bool operator==(const Mat3&) const = default;
};

// Stream layout: the nine elements row by row, as 32-bit floats.
template <class Ar, class M>
    requires std::is_same_v<std::remove_const_t<M>, Mat3>
bool fields(Ar& ar, M& mat) {
    return ar(mat.m[0][0], mat.m[0][1], mat.m[0][2], mat.m[1][0], mat.m[1][1], mat.m[1][2], mat.m[2][0], mat.m[2][1],
              mat.m[2][2]);
}

} // namespace tyx::math
