/*
 * Checks the 4x4 matrix type against hand-computed points, against quaternion rotation and against
 * its own inverse. Storage order is pinned first, then rotation, position-rotation-scale
 * transforms and their composition, and last the general inverse, transpose and perspective
 * projection. Results that pass through trigonometry or division are compared with the two near
 * overloads, mostly exact ones with EXPECT_EQ. Each test builds its own matrices; the state they
 * share is the log-once record, which the last test resets before counting messages.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/log.h"
#include "platform/math/mat4.h"

namespace pf {
namespace {

// Each component is compared on its own and a gap equal to tol still passes. A NaN component makes
// its comparison false, so the result is a failure.
testing::AssertionResult near(Vec3 a, Vec3 b, float tol = 1e-4f) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "[" << a.x << ", " << a.y << ", " << a.z << "] vs [" << b.x << ", "
                                       << b.y << ", " << b.z << "]";
}

// Stops at the first element out of tolerance and names its row and column, which tells a wrong
// translation column from a wrong rotation block.
testing::AssertionResult near(const Mat4& a, const Mat4& b, float tol = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a(r, c) - b(r, c)) > tol)
                return testing::AssertionFailure()
                       << "element (" << r << ", " << c << "): " << a(r, c) << " vs " << b(r, c);
    return testing::AssertionSuccess();
}

// Element (row, column) lives at data()[column * 4 + row], so the translation, column 3, fills
// indices 12 to 14.
TEST(MathMat4, LayoutIsColumnMajorForColumnVectors) {
    Mat4 t = Mat4::translation({1, 2, 3});
    EXPECT_EQ(t.data()[12], 1);
    EXPECT_EQ(t.data()[13], 2);
    EXPECT_EQ(t.data()[14], 3);
    EXPECT_EQ(t(0, 3), 1);
    EXPECT_EQ(t.column(3), Vec4(1, 2, 3, 1));
    EXPECT_EQ(t.row(0), Vec4(1, 0, 0, 1));
    // With w = 1 the translation column is added in full, so the origin lands on (1, 2, 3).
    EXPECT_EQ(t * Vec4(0, 0, 0, 1), Vec4(1, 2, 3, 1));
    EXPECT_EQ(Mat4(), Mat4::identity());

    // A * B applies B first: scale, then translate.
    Mat4 ts = Mat4::translation({10, 0, 0}) * Mat4::scaling({2, 2, 2});
    // (1, 1, 1) doubles to (2, 2, 2), then moves to (12, 2, 2). The opposite order would give (22,
    // 2, 2).
    EXPECT_EQ(ts.multiplyPoint3x4({1, 1, 1}), Vec3(12, 2, 2));
}

TEST(MathMat4, RotationMatchesQuaternion) {
    // The angles include a yaw past 180 and a pitch of exactly 90, where Euler angles degenerate
    // but the matrix must still agree with the quaternion.
    for (Vec3 e : {Vec3(0, 90, 0), Vec3(30, 45, 60), Vec3(-80, 200, 10), Vec3(90, 0, 0)}) {
        Quat q = Quat::euler(e);
        Mat4 r = Mat4::rotation(q);
        for (Vec3 v : {Vec3::forward(), Vec3::up(), Vec3(1, -2, 3)})
            EXPECT_TRUE(near(r.multiplyVector(v), q * v)) << e.x << " " << e.y << " " << e.z;
        // A determinant of 1 rules out hidden scale and mirroring.
        EXPECT_NEAR(r.determinant(), 1, 1e-5f);
    }
}

TEST(MathMat4, LocalToWorldAndBackWithScale) {
    // Points take position, rotation and scale; vectors rotation and scale; directions rotation only.
    Vec3 position{10, 0, 5};
    Quat rotation = Quat::euler(0, 90, 0);
    Vec3 scaleV{2, 2, 2};
    Mat4 localToWorld = Mat4::TRS(position, rotation, scaleV);
    Mat4 worldToLocal = localToWorld.inverse();

    // Scale takes (1, 0, 0) to (2, 0, 0), yaw 90 turns that to (0, 0, -2), and the position (10,
    // 0, 5) gives (10, 0, 3).
    EXPECT_TRUE(near(localToWorld.multiplyPoint3x4({1, 0, 0}), {10, 0, 3}));
    // The full multiply agrees with the 3x4 one because an affine matrix leaves w at 1.
    EXPECT_TRUE(near(localToWorld.multiplyPoint({1, 0, 0}), {10, 0, 3}));
    EXPECT_TRUE(near(localToWorld.multiplyVector({1, 0, 0}), {0, 0, -2}));
    EXPECT_TRUE(near(rotation * Vec3(1, 0, 0), {0, 0, -1}));
    EXPECT_TRUE(near(worldToLocal.multiplyPoint3x4({10, 0, 3}), {1, 0, 0}));
    EXPECT_TRUE(near(worldToLocal.multiplyVector({0, 0, -2}), {1, 0, 0}));

    // Non-uniform scale under a general rotation, round trip of several points.
    Mat4 m = Mat4::TRS({-3, 7, 1.5f}, Quat::euler(30, 45, 60), {1, 2, 3});
    Mat4 inv = m.inverse();
    // Both orders are checked, so the inverse has to work from the left and from the right.
    EXPECT_TRUE(near(m * inv, Mat4::identity()));
    EXPECT_TRUE(near(inv * m, Mat4::identity()));
    for (Vec3 p : {Vec3(0, 0, 0), Vec3(1, 2, 3), Vec3(-50, 0.25f, 8)}) {
        EXPECT_TRUE(near(inv.multiplyPoint3x4(m.multiplyPoint3x4(p)), p));
        EXPECT_TRUE(near(m.multiplyPoint(p), m.multiplyPoint3x4(p)));
    }
    // The local z axis keeps its length 3 through the scale.
    EXPECT_NEAR(m.multiplyVector(Vec3::forward()).length(), 3, 1e-5f);
}

TEST(MathMat4, ParentChildComposition) {
    // The parent carries uniform scale, rotation and an offset, so a product taken in the wrong
    // order gives a different point than the stepwise path.
    Mat4 parent = Mat4::TRS({0, 10, 0}, Quat::euler(0, 90, 0), {2, 2, 2});
    Mat4 child = Mat4::TRS({1, 0, 0}, Quat::euler(0, 0, 90), {1, 1, 1});
    Vec3 local{0, 1, 0};
    Vec3 stepwise = parent.multiplyPoint3x4(child.multiplyPoint3x4(local));
    EXPECT_TRUE(near((parent * child).multiplyPoint3x4(local), stepwise));
    // Child local (0, 1, 0): roll 90 -> (-1, 0, 0), +1 in x -> origin of the parent, which sits at y = 10.
    EXPECT_TRUE(near(stepwise, {0, 10, 0}));
    EXPECT_TRUE(near((parent * child).inverse().multiplyPoint3x4(stepwise), local));
}

TEST(MathMat4, GeneralInverseAndSingular) {
    // A projection has a bottom row other than (0, 0, 0, 1), so an inverse written for affine
    // matrices alone would fail here.
    Mat4 p = Mat4::perspective(60, 1.5f, 0.3f, 1000);
    Mat4 inv = p.inverse();
    EXPECT_TRUE(near(p * inv, Mat4::identity(), 1e-4f));
    // Zero scale on y flattens space and makes the determinant 0. The expected answer is the zero
    // matrix, with no infinities from dividing by it.
    Mat4 zeroScale = Mat4::TRS({1, 2, 3}, Quat::euler(10, 20, 30), {1, 0, 1});
    EXPECT_EQ(zeroScale.inverse(), Mat4::zero());
    EXPECT_EQ(zeroScale.determinant(), 0);
    EXPECT_NEAR(Mat4::scaling({2, 3, 4}).determinant(), 24, 1e-5f);
}

TEST(MathMat4, Transpose) {
    Mat4 m;
    // Sixteen distinct values make any misplaced element visible: m.m[1] is m(1, 0) and has to
    // turn up at t(0, 1).
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i);
    Mat4 t = m.transpose();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(t(r, c), m(c, r));
    EXPECT_EQ(t.transpose(), m);
}

TEST(MathMat4, PerspectiveMapsNearAndFar) {
    // Near is 1 and far is 11, with the view down -z; after the divide by w these planes land at
    // depth -1 and 1.
    Mat4 p = Mat4::perspective(90, 2, 1, 11);
    EXPECT_TRUE(near(p.multiplyPoint({0, 0, -1}), {0, 0, -1}, 1e-5f));
    EXPECT_TRUE(near(p.multiplyPoint({0, 0, -11}), {0, 0, 1}, 1e-5f));
    // fovY 90 puts the top edge at y == -z; aspect 2 halves x.
    EXPECT_TRUE(near(p.multiplyPoint({1, 1, -1}), {0.5f, 1, -1}, 1e-5f));
    // Here w is 2: x is 4 / 2 / 2 = 1, y is 2 / 2 = 1, and depth is (2.4 - 2.2) / 2 = 0.1.
    EXPECT_TRUE(near(p.multiplyPoint({4, 2, -2}), {1, 1, 0.1f}, 1e-5f));
}

TEST(MathMat4, PerspectiveRejectsDegenerateInputsOnce) {
    // Without the reset, a message already spent by an earlier test in the same process would
    // leave the count at 0.
    resetLogOnce();
    LogCapture capture;
    // Zero aspect, a field of view of 180 and equal near and far planes each fall back to
    // identity, while the three calls together log one line.
    EXPECT_EQ(Mat4::perspective(60, 0, 0.3f, 100), Mat4::identity());
    EXPECT_EQ(Mat4::perspective(180, 1, 0.3f, 100), Mat4::identity());
    EXPECT_EQ(Mat4::perspective(60, 1, 5, 5), Mat4::identity());
    EXPECT_EQ(capture.count("perspective"), 1);
}

}  // namespace
}  // namespace pf
