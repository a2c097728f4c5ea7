// 4x4 matrices for column vectors: p' = M * p, so A * B applies B first, and TRS = T * R * S scales, then
// rotates, then translates. Storage is column-major (element (row, col) at m[col * 4 + row]), the layout a
// GL uniform upload takes without transposing.
#pragma once

#include "platform/math/quat.h"
#include "platform/math/vector.h"

namespace pf {

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    // The identity.
    constexpr Mat4() = default;

    static constexpr Mat4 identity() { return {}; }
    static constexpr Mat4 zero() {
        Mat4 r;
        for (float& v : r.m) v = 0;
        return r;
    }
    static constexpr Mat4 fromColumns(Vec4 c0, Vec4 c1, Vec4 c2, Vec4 c3) {
        Mat4 r;
        r.setColumn(0, c0);
        r.setColumn(1, c1);
        r.setColumn(2, c2);
        r.setColumn(3, c3);
        return r;
    }
    static constexpr Mat4 translation(Vec3 t) {
        Mat4 r;
        r.m[12] = t.x;
        r.m[13] = t.y;
        r.m[14] = t.z;
        return r;
    }
    static Mat4 rotation(Quat q);
    static constexpr Mat4 scaling(Vec3 s) {
        Mat4 r;
        r.m[0] = s.x;
        r.m[5] = s.y;
        r.m[10] = s.z;
        return r;
    }
    // Local-to-parent transform of an object at position with rotation and scale.
    static Mat4 TRS(Vec3 position, Quat rotation, Vec3 scale);
    // GL-style projection: the view looks down -z, depth maps near -> -1 and far -> +1 in clip space.
    // fovY is the full vertical field of view in degrees. An aspect <= 0, a fovY outside (0, 180) or
    // near == far logs once and gives the identity.
    static Mat4 perspective(float fovYDeg, float aspect, float nearDist, float farDist);

    constexpr float& operator()(int row, int col) { return m[col * 4 + row]; }
    constexpr float operator()(int row, int col) const { return m[col * 4 + row]; }
    constexpr Vec4 column(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }
    constexpr Vec4 row(int r) const { return {m[r], m[4 + r], m[8 + r], m[12 + r]}; }
    constexpr void setColumn(int c, Vec4 v) {
        m[c * 4] = v.x;
        m[c * 4 + 1] = v.y;
        m[c * 4 + 2] = v.z;
        m[c * 4 + 3] = v.w;
    }
    constexpr void setRow(int r, Vec4 v) {
        m[r] = v.x;
        m[4 + r] = v.y;
        m[8 + r] = v.z;
        m[12 + r] = v.w;
    }
    constexpr const float* data() const { return m; }

    constexpr Mat4 operator*(const Mat4& b) const {
        Mat4 r = zero();
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                for (int i = 0; i < 4; ++i) r.m[c * 4 + i] += m[k * 4 + i] * b.m[c * 4 + k];
        return r;
    }
    constexpr Vec4 operator*(Vec4 v) const {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w,
                m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
                m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w,
                m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
    }
    constexpr bool operator==(const Mat4& o) const {
        for (int i = 0; i < 16; ++i)
            if (m[i] != o.m[i]) return false;
        return true;
    }

    // Full projective transform of a point (divides by w; IEEE inf/NaN when w is 0).
    constexpr Vec3 multiplyPoint(Vec3 p) const {
        Vec4 r = *this * Vec4(p, 1.0f);
        return {r.x / r.w, r.y / r.w, r.z / r.w};
    }
    // Affine transform of a point (the bottom row is taken as 0 0 0 1): the fast path for TRS matrices.
    constexpr Vec3 multiplyPoint3x4(Vec3 p) const {
        return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    }
    // Direction or offset: the upper 3x3 only, no translation.
    constexpr Vec3 multiplyVector(Vec3 v) const {
        return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                m[2] * v.x + m[6] * v.y + m[10] * v.z};
    }

    constexpr Mat4 transpose() const {
        Mat4 r;
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 4; ++i) r.m[i * 4 + c] = m[c * 4 + i];
        return r;
    }
    float determinant() const;
    // General inverse; the zero matrix when this one is singular (a zero scale, say), without a log line,
    // because scenes may hold such objects every frame.
    Mat4 inverse() const;
};

}  // namespace pf
