/*
 * Builds rotation, TRS and projection matrices and inverts general ones. TRS starts from rotation
 * and edits its columns in place, while determinant and inverse share one path: adjugate fills a
 * table of cofactors in double, determinantOf reads four of them, and only the final result is
 * rounded to float.
 */
#include "platform/math/mat4.h"

#include "platform/base/log.h"

namespace pf {
namespace {

// Cofactors of the 4x4 in double: the inverse of a TRS with small scales keeps its digits.
void adjugate(const float* a, double* inv) {
    // The result is already transposed and in the same column-major order as the input, so
    // dividing it by the determinant gives the inverse directly. For a diagonal of 2, 3, 4, 1,
    // inv[0] is 3 * 4 * 1 = 12 and the determinant 24, giving 12 / 24 = 1/2.
    double m[16];
    for (int i = 0; i < 16; ++i) m[i] = a[i];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
}

// Expands along the first column of a, so inv must already hold the output of adjugate for the
// same matrix.
double determinantOf(const float* a, const double* inv) {
    return a[0] * inv[0] + static_cast<double>(a[1]) * inv[4] + static_cast<double>(a[2]) * inv[8] +
           static_cast<double>(a[3]) * inv[12];
}

}  // namespace

Mat4 Mat4::rotation(Quat q) {
    // The formulas below hold only for a unit quaternion; a zero one becomes the identity here. A
    // quarter turn about z has zz = wz = 0.5, so r(0, 0) = 0 and r(1, 0) = 1: x is carried onto y.
    q = q.normalized();
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Mat4 r;
    r(0, 0) = 1 - 2 * (yy + zz);
    r(0, 1) = 2 * (xy - wz);
    r(0, 2) = 2 * (xz + wy);
    r(1, 0) = 2 * (xy + wz);
    r(1, 1) = 1 - 2 * (xx + zz);
    r(1, 2) = 2 * (yz - wx);
    r(2, 0) = 2 * (xz - wy);
    r(2, 1) = 2 * (yz + wx);
    r(2, 2) = 1 - 2 * (xx + yy);
    return r;
}

Mat4 Mat4::TRS(Vec3 position, Quat rotation, Vec3 scale) {
    Mat4 r = Mat4::rotation(rotation);
    // Scaling the columns of R equals R * S without a full matrix product. Scaling rows instead
    // would give S * R, which skews rotated objects under uneven scale.
    for (int i = 0; i < 3; ++i) {
        r.m[i] *= scale.x;
        r.m[4 + i] *= scale.y;
        r.m[8 + i] *= scale.z;
    }
    r.m[12] = position.x;
    r.m[13] = position.y;
    r.m[14] = position.z;
    return r;
}

Mat4 Mat4::perspective(float fovYDeg, float aspect, float nearDist, float farDist) {
    // Written as negated comparisons so that a NaN aspect or angle also takes this branch, which a
    // plain <= test would let through.
    if (!(aspect > 0.0f) || !(fovYDeg > 0.0f && fovYDeg < 180.0f) || nearDist == farDist) {
        logOnce(LogLevel::Warning, "pf.math.perspective",
                "perspective: fovY must lie in (0, 180), aspect be positive and near differ from far; using "
                "identity");
        return identity();
    }
    // Cotangent of half the field of view: 90 degrees gives 1, and a narrower view gives more,
    // enlarging the picture.
    double f = 1.0 / std::tan(fovYDeg * 0.5 * (3.14159265358979323846 / 180.0));
    double n = nearDist, fa = farDist;
    Mat4 r = zero();
    r(0, 0) = static_cast<float>(f / aspect);
    r(1, 1) = static_cast<float>(f);
    // With near 1 and far 3 these two entries are -2 and -3. A point at z = -1 gets depth 2 - 3 =
    // -1 over w = 1, and one at z = -3 gets 6 - 3 = 3 over w = 3, which is +1.
    r(2, 2) = static_cast<float>((fa + n) / (n - fa));
    r(2, 3) = static_cast<float>(2.0 * fa * n / (n - fa));
    // Makes w equal to -z, the distance in front of the viewer, so the divide by w shrinks far
    // things.
    r(3, 2) = -1.0f;
    return r;
}

float Mat4::determinant() const {
    double inv[16];
    adjugate(m, inv);
    // A tiny determinant can round to 0 here although inverse still succeeds, since that tests the
    // double: a uniform scale of 1e-16 gives about 1e-48, below the range of float.
    return static_cast<float>(determinantOf(m, inv));
}

Mat4 Mat4::inverse() const {
    double inv[16];
    adjugate(m, inv);
    double det = determinantOf(m, inv);
    // Only an exact zero counts as singular; a nearly singular matrix is still divided and yields
    // very large entries.
    if (det == 0.0) return zero();
    Mat4 r;
    for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(inv[i] / det);
    return r;
}

}  // namespace pf
