/*
 * Implements the non-constexpr Mat3 operations: a rotation from single-precision sine and cosine,
 * a transpose, and an inverse as the adjugate over the determinant.
 */
#include "math/Mat3.h"

#include <cmath>

namespace tyx::math {

Mat3 Mat3::rotation(float radians) {
    const float c = std::cos(radians), s = std::sin(radians);
    return Mat3{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

Mat3 Mat3::inverse(float threshold) const {
    const float det = determinant();
    // The inverse is the zero matrix when |det| is under the threshold or det is not finite; a NaN
    // det fails the first test, so the isfinite check catches it.
    if (std::fabs(det) < threshold || !std::isfinite(det)) return zero();
    const float d = 1.0f / det;
    Mat3 r;
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * d;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * d;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * d;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * d;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * d;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * d;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * d;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * d;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * d;
    return r;
}

Mat3 Mat3::transposed() const {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[j][i];
    return r;
}

} // namespace tyx::math
