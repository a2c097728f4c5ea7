/*
 * Tests vectors and quaternions: lengths, angles, interpolation, projection, text output, Euler
 * conversion, look and from-to rotations. The axis convention shows throughout: forward is +z, up
 * is +y, right is +x, and a positive yaw turns forward towards right. Inputs are compared through
 * helpers that return an assertion result, so a failure prints the values; rotations are compared
 * by the angle between them because q and -q turn alike. Degenerate input such as zero vectors,
 * opposite directions and a pitch of 90 has its own cases, each with a defined result. Tests are
 * independent apart from the log-once record, which one test resets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "platform/base/log.h"
#include "platform/math/quat.h"
#include "platform/math/vector.h"

namespace pf {

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must sit in pf beside
// the types; in the unnamed namespace below they would not be found. Stream output also keeps more
// digits than toString's one decimal.
void PrintTo(Vec3 v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
void PrintTo(Vec2 v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ")";
}
// Components come in x, y, z, w order, the same as the constructor's.
void PrintTo(Quat q, std::ostream* os) {
    *os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

namespace {

constexpr float kTol = 1e-5f;

// The message gives the raw components as well as toString, because a mismatch of 1e-4 vanishes at
// one decimal. NaN fails the comparisons and is reported.
testing::AssertionResult near(Vec3 a, Vec3 b, float tol = kTol) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << toString(a) << " [" << a.x << ", " << a.y << ", " << a.z << "] vs ["
                                       << b.x << ", " << b.y << ", " << b.z << "]";
}

testing::AssertionResult near(Vec2 a, Vec2 b, float tol = kTol) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "[" << a.x << ", " << a.y << "] vs [" << b.x << ", " << b.y << "]";
}

// Same rotation (q and -q included), within maxDegrees.
testing::AssertionResult sameRotation(Quat a, Quat b, float maxDegrees = 1e-3f) {
    // angle ignores the sign of a quaternion, which is what lets q and -q pass as equal; comparing
    // components would reject them.
    float deg = angle(a, b);
    if (deg <= maxDegrees) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "rotations differ by " << deg << " degrees: " << toString(a) << " vs " << toString(b);
}

// Measures around the circle, so 359.999 and 0 are 0.001 apart and not nearly 360.
float angleGap(float a, float b) {
    return std::fabs(deltaAngle(a, b));
}

TEST(MathVector, NormalizedGivesZeroForTinyVectors) {
    EXPECT_EQ(Vec3::zero().normalized(), Vec3::zero());
    // A length of 1e-6 already counts as zero and gives the exact zero vector, while 1e-3 further
    // down still normalizes to full length. No input here may yield NaN.
    EXPECT_EQ(Vec3(1e-6f, 0, 0).normalized(), Vec3::zero());
    EXPECT_TRUE(near(Vec3(3, 4, 0).normalized(), {0.6f, 0.8f, 0}));
    EXPECT_TRUE(near(Vec3(1e-3f, 0, 0).normalized(), Vec3::right()));
    EXPECT_EQ(Vec2(0, 0).normalized(), Vec2(0, 0));
    EXPECT_TRUE(near(Vec2(0, -5).normalized(), {0, -1}));
}

TEST(MathVector, Distances) {
    EXPECT_FLOAT_EQ(distance(Vec3(1, 2, 3), Vec3(4, 6, 3)), 5);
    // The height difference of 100 is ignored; x and z alone form the 3-4-5 triangle.
    EXPECT_FLOAT_EQ(horizontalDistance(Vec3(0, 0, 0), Vec3(3, 100, 4)), 5);
    EXPECT_FLOAT_EQ(distance(Vec2(1, 1), Vec2(4, 5)), 5);
}

TEST(MathVector, AngleBetweenVectors) {
    struct Case {
        Vec3 a, b;
        float degrees;
    };
    // Length does not affect the angle, and a zero or nearly zero vector has no direction, so the
    // answer is 0.
    const Case cases[] = {
        {Vec3::forward(), Vec3::right(), 90},      {Vec3::forward(), Vec3::back(), 180},
        {Vec3::forward(), Vec3::forward() * 5, 0}, {Vec3(1, 1, 0), Vec3(0, 3, 0), 45},
        {Vec3::zero(), Vec3::right(), 0},          {Vec3::up(), Vec3::zero(), 0},
        {Vec3(1e-7f, 0, 0), Vec3::up(), 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(angle(c.a, c.b), c.degrees, 1e-4f) << toString(c.a) << toString(c.b);
    // Small angles keep their digits.
    EXPECT_NEAR(angle(Vec3(1, 0, 0), Vec3(1, 1e-4f, 0)), 5.729578e-3f, 1e-7f);
    // The cosine of such an angle differs from -1 by about 5e-9, which float cannot hold. A plain
    // arc cosine would therefore return 180 here and 0 in the check above.
    EXPECT_NEAR(angle(Vec3(1, 0, 0), Vec3(-1, 1e-4f, 0)), 180 - 5.729578e-3f, 1e-4f);
}

TEST(MathVector, SignedAngleFollowsYaw) {
    // The axis sets the sign: seen about up, forward to right is +90, and swapping the axis for
    // down flips it.
    EXPECT_NEAR(signedAngle(Vec3::forward(), Vec3::right(), Vec3::up()), 90, 1e-4f);
    EXPECT_NEAR(signedAngle(Vec3::forward(), Vec3::left(), Vec3::up()), -90, 1e-4f);
    EXPECT_NEAR(signedAngle(Vec3::forward(), Vec3::right(), Vec3::down()), -90, 1e-4f);
    // Agrees with the rotation: a positive yaw of 30 is a signed angle of +30.
    EXPECT_NEAR(signedAngle(Vec3::forward(), Quat::euler(0, 30, 0) * Vec3::forward(), Vec3::up()), 30, 1e-4f);
    EXPECT_EQ(signedAngle(Vec3::zero(), Vec3::right(), Vec3::up()), 0);
}

TEST(MathVector, TwoDimensionalHelpers) {
    EXPECT_NEAR(angle(Vec2(1, 0), Vec2(0, 1)), 90, 1e-4f);
    // The unsigned form gives 135, the shorter way round, with no sign for the side.
    EXPECT_NEAR(angle(Vec2(1, 0), Vec2(-1, -1)), 135, 1e-4f);
    EXPECT_EQ(angle(Vec2(0, 0), Vec2(0, 1)), 0);
    // In the plane the positive sense runs from +x to +y.
    EXPECT_NEAR(signedAngle(Vec2(1, 0), Vec2(0, 1)), 90, 1e-4f);
    EXPECT_NEAR(signedAngle(Vec2(1, 0), Vec2(0, -1)), -90, 1e-4f);
    EXPECT_EQ(lerp(Vec2(0, 0), Vec2(10, 20), 0.5f), Vec2(5, 10));
    EXPECT_EQ(lerp(Vec2(0, 0), Vec2(10, 20), 3.0f), Vec2(10, 20));
    // With a fraction of -1 the result lies as far before the start as the end lies after it.
    EXPECT_EQ(lerpUnclamped(Vec2(0, 0), Vec2(10, 20), -1.0f), Vec2(-10, -20));
    EXPECT_TRUE(near(moveTowards(Vec2(0, 0), Vec2(0, 10), 4), {0, 4}));
    // (3, 4) has length 5, so it is scaled by 1/5.
    EXPECT_TRUE(near(clampMagnitude(Vec2(3, 4), 1), {0.6f, 0.8f}));
}

TEST(MathVector, LerpClampsUnlessUnclamped) {
    Vec3 a{1, 2, 3}, b{3, 2, 1};
    EXPECT_EQ(lerp(a, b, 0.5f), Vec3(2, 2, 2));
    EXPECT_EQ(lerp(a, b, 2.0f), b);
    EXPECT_EQ(lerp(a, b, -2.0f), a);
    // a + 2 * (b - a) is (1 + 4, 2 + 0, 3 - 4) = (5, 2, -1).
    EXPECT_EQ(lerpUnclamped(a, b, 2.0f), Vec3(5, 2, -1));
}

TEST(MathVector, SlerpInterpolatesDirectionAndLength) {
    struct Case {
        const char* what;
        Vec3 a, b;
        float t;
        Vec3 expected;
    };
    // Sine and cosine of 45 degrees, the components of a unit vector halfway between forward and
    // right.
    const float h = std::sqrt(0.5f);
    // Direction turns at a steady rate while length changes linearly, so halfway from length 1 to
    // 3 is length 2. A zero end has no direction and falls back to a straight blend; opposite
    // vectors need a chosen axis, because no single plane contains the turn.
    const Case cases[] = {
        {"quarter turn, halfway", Vec3::forward(), Vec3::right(), 0.5f, {h, 0, h}},
        {"length 1 to 3 while turning", Vec3::forward(), Vec3::right() * 3, 0.5f, Vec3(h, 0, h) * 2},
        {"parallel: linear in length", {1, 0, 0}, {3, 0, 0}, 0.5f, {2, 0, 0}},
        // About perpendicular(forward) == up, as the yaw of 180 that fromToRotation gives: through right.
        {"anti-parallel: turns about a perpendicular", Vec3::forward(), Vec3::back() * 3, 0.5f, {2, 0, 0}},
        {"zero start: linear", Vec3::zero(), {0, 0, 4}, 0.25f, {0, 0, 1}},
        {"zero end: linear", {4, 0, 0}, Vec3::zero(), 0.75f, {1, 0, 0}},
        {"clamped above 1", Vec3::forward(), Vec3::right(), 2.0f, Vec3::right()},
        {"clamped below 0", Vec3::forward(), Vec3::right(), -1.0f, Vec3::forward()},
    };
    for (const Case& c : cases) EXPECT_TRUE(near(slerp(c.a, c.b, c.t), c.expected)) << c.what;

    // Unclamped keeps turning at the same rate.
    EXPECT_TRUE(near(slerpUnclamped(Vec3::forward(), Vec3::right(), 2.0f), Vec3::back()));
    // The ends are exact.
    EXPECT_EQ(slerp(Vec3(1, 2, 3), Vec3(-4, 5, 6), 1.0f), Vec3(-4, 5, 6));
    // Exact equality: at 0 and 1 no rounding from the trigonometry may leak into the result.
    EXPECT_EQ(slerp(Vec3(1, 2, 3), Vec3(-4, 5, 6), 0.0f), Vec3(1, 2, 3));
}

TEST(MathVector, ProjectionsAndReflection) {
    // The length of the second vector cancels out, so (0, 2, 0) acts like the unit y axis.
    // Projecting onto zero gives zero instead of dividing by it.
    EXPECT_TRUE(near(project({2, 3, 4}, {0, 2, 0}), {0, 3, 0}));
    EXPECT_TRUE(near(project({2, 3, 4}, Vec3::zero()), Vec3::zero()));
    EXPECT_TRUE(near(projectOnPlane({2, 3, 4}, Vec3::up()), {2, 0, 4}));
    EXPECT_TRUE(near(projectOnPlane({2, 3, 4}, {0, 5, 0}), {2, 0, 4}));
    EXPECT_TRUE(near(reflect({1, -1, 0}, Vec3::up()), {1, 1, 0}));
    // The sign of the normal makes no difference: v - 2 * dot(v, n) * n uses n twice, and (0, 0,
    // 5) comes back as (0, 0, -5) even with the normal along -z.
    EXPECT_TRUE(near(reflect({0, 0, 5}, Vec3::back()), {0, 0, -5}));
}

TEST(MathVector, ProjectOnLineGivesTheNearestPointOfTheLine) {
    struct Case {
        Vec3 point, linePoint, direction, expected;
    };
    // For the slanted line, dot((2, 0, 0), (1, 1, 0)) / 2 = 1, so the answer is one whole
    // direction from the line's point. The division by the squared length is why the direction
    // need not be a unit vector.
    const Case cases[] = {
        {{3, 4, 0}, {0, 0, 0}, {1, 0, 0}, {3, 0, 0}},
        {{3, 4, 0}, {0, 0, 0}, {-7, 0, 0}, {3, 0, 0}},   // neither length nor sense matters
        {{1, 5, 2}, {0, 1, 0}, {0, 0, 1}, {0, 1, 2}},    // a line off the origin
        {{2, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 0}},    // a slanted line
        {{-2, 3, 1}, {1, 1, 1}, {1, 0, 0}, {-2, 1, 1}},  // behind linePoint
        {{4, 4, 4}, {1, 2, 3}, {0, 0, 0}, {1, 2, 3}},    // no direction: the line's point
    };
    for (const Case& c : cases)
        EXPECT_TRUE(near(projectOnLine(c.point, c.linePoint, c.direction), c.expected))
            << toString(c.point) << " on " << toString(c.linePoint) << " + t" << toString(c.direction);
}

TEST(MathVector, ClampMagnitudeAndMoveTowards) {
    // Length 5 limited to 2.5 halves the vector.
    EXPECT_TRUE(near(clampMagnitude({3, 4, 0}, 2.5f), {1.5f, 2, 0}));
    EXPECT_EQ(clampMagnitude({3, 4, 0}, 10), Vec3(3, 4, 0));
    // A negative limit is treated as 0 and does not flip the vector.
    EXPECT_EQ(clampMagnitude({3, 4, 0}, -1), Vec3::zero());

    EXPECT_TRUE(near(moveTowards(Vec3::zero(), {10, 0, 0}, 3), {3, 0, 0}));
    // A step longer than the distance lands on the target exactly and does not overshoot.
    EXPECT_EQ(moveTowards(Vec3::zero(), {10, 0, 0}, 20), Vec3(10, 0, 0));
    // Start and target coincide, so there is no direction to normalize; the point must come back
    // unchanged.
    EXPECT_EQ(moveTowards({1, 1, 1}, {1, 1, 1}, 0), Vec3(1, 1, 1));
}

TEST(MathVector, ComponentMinMaxAndPerpendicular) {
    // Components are picked separately, so the result may be neither input: x comes from the first
    // vector and y from the second.
    EXPECT_EQ(componentMin(Vec3(1, 5, -2), Vec3(3, -1, 0)), Vec3(1, -1, -2));
    EXPECT_EQ(componentMax(Vec3(1, 5, -2), Vec3(3, -1, 0)), Vec3(3, 5, 0));
    EXPECT_EQ(componentMin(Vec2(1, 5), Vec2(3, -1)), Vec2(1, -1));
    EXPECT_EQ(componentMax(Vec2(1, 5), Vec2(3, -1)), Vec2(3, 5));

    EXPECT_TRUE(near(perpendicular(Vec3::forward()), Vec3::up()));
    // Which perpendicular is returned is left open here; unit length and a zero dot product are
    // what callers can count on.
    for (Vec3 v : {Vec3(1, 0.1f, 5), Vec3(-3, 2, 0.5f), Vec3(0, 0, -2), Vec3(1, 1, 1)}) {
        Vec3 p = perpendicular(v);
        EXPECT_NEAR(p.length(), 1, 1e-6f);
        EXPECT_NEAR(dot(p, v), 0, 1e-5f);
    }
    // Nothing can be perpendicular to no direction, so zero comes back and not a unit vector.
    EXPECT_EQ(perpendicular(Vec3::zero()), Vec3::zero());
}

TEST(MathVector, TextFormHasOneDecimal) {
    EXPECT_EQ(toString(Vec3(1, 2, 3)), "(1.0, 2.0, 3.0)");
    // -0.04 rounds to zero and must print without a minus sign, while -1.26 keeps its own.
    EXPECT_EQ(toString(Vec3(-0.04f, 12.36f, -1.26f)), "(0.0, 12.4, -1.3)");
    EXPECT_EQ(toString(Vec3(-0.0f, 1000.5f, 0.05f)), "(0.0, 1000.5, 0.1)");
    EXPECT_EQ(toString(Vec2(0.5f, -7)), "(0.5, -7.0)");
    EXPECT_EQ(toString(Quat::identity()), "(0.0, 0.0, 0.0, 1.0)");
}

TEST(MathQuat, EulerAxesAndSenses) {
    struct Case {
        const char* what;
        Vec3 euler;
        Vec3 in, out;
    };
    // The last three rows tell the order apart. With pitch 90 and yaw 90, up first pitches to
    // forward and then yaws to right; with yaw first it would end at forward.
    const Case cases[] = {
        {"yaw 90 turns forward to +x", {0, 90, 0}, Vec3::forward(), Vec3::right()},
        {"yaw -90 turns forward to -x", {0, -90, 0}, Vec3::forward(), Vec3::left()},
        {"yaw 180 turns forward back", {0, 180, 0}, Vec3::forward(), Vec3::back()},
        {"pitch 90 is nose down", {90, 0, 0}, Vec3::forward(), Vec3::down()},
        {"pitch -90 is nose up", {-90, 0, 0}, Vec3::forward(), Vec3::up()},
        {"roll 90 turns right to up", {0, 0, 90}, Vec3::right(), Vec3::up()},
        // Order checks: R = Ry * Rx * Rz.
        {"pitch before yaw", {90, 90, 0}, Vec3::up(), Vec3::right()},
        {"roll before yaw", {0, 90, 90}, Vec3::right(), Vec3::up()},
        {"roll before pitch", {90, 0, 90}, Vec3::right(), Vec3::forward()},
    };
    for (const Case& c : cases) EXPECT_TRUE(near(Quat::euler(c.euler) * c.in, c.out)) << c.what;

    // In a product the rightmost factor acts first: roll about forward, then pitch about right,
    // then yaw about up. euler takes them as pitch, yaw, roll.
    Quat composed = Quat::angleAxis(40, Vec3::up()) * Quat::angleAxis(30, Vec3::right()) *
                    Quat::angleAxis(50, Vec3::forward());
    EXPECT_TRUE(sameRotation(Quat::euler(30, 40, 50), composed));
}

TEST(MathQuat, EulerRoundTripsAwayFromThePole) {
    // Pitches stay at least 1 degree from 90 and 270, where yaw and roll can no longer be told
    // apart and would not read back as given.
    const float xs[] = {0, 15, 45, 80, 89, -30, -80, 275, 300};
    const float ys[] = {0, 45, 90, 135, 180, 270, 359, -45};
    const float zs[] = {0, 30, 90, 200, -45, 359.5f};
    for (float x : xs)
        for (float y : ys)
            for (float z : zs) {
                Vec3 e = Quat::euler(x, y, z).eulerAngles();
                // Inputs such as -45 read back as 315, so the comparison goes by the gap around
                // the circle.
                EXPECT_LT(angleGap(e.x, x), 2e-3f) << x << " " << y << " " << z << " -> " << toString(e);
                EXPECT_LT(angleGap(e.y, y), 2e-3f) << x << " " << y << " " << z << " -> " << toString(e);
                EXPECT_LT(angleGap(e.z, z), 2e-3f) << x << " " << y << " " << z << " -> " << toString(e);
                // Pitch reads back in two bands, 0 to 90 for nose down and 270 to 360 for nose up;
                // yaw and roll cover the full turn from 0 up to but not including 360.
                EXPECT_TRUE((e.x >= 0 && e.x <= 90) || (e.x >= 270 && e.x < 360)) << e.x;
                EXPECT_TRUE(e.y >= 0 && e.y < 360) << e.y;
                EXPECT_TRUE(e.z >= 0 && e.z < 360) << e.z;
            }
}

TEST(MathQuat, EulerReadBackRanges) {
    // Negative angles come back with 360 added: -30 as 330, -90 as 270, -10 as 350.
    EXPECT_TRUE(near(Quat::euler(-30, -90, -10).eulerAngles(), {330, 270, 350}, 1e-3f));
    EXPECT_TRUE(near(Quat::identity().eulerAngles(), {0, 0, 0}));
    // A pitch past 90 reads back as the equivalent pitch below 90 with yaw and roll turned half way round.
    EXPECT_TRUE(near(Quat::euler(120, 0, 0).eulerAngles(), {60, 180, 180}, 1e-3f));
}

TEST(MathQuat, EulerAtThePoleGivesRollToYaw) {
    struct Case {
        Vec3 in, out;
    };
    // At the pole yaw and roll turn about the same axis, so one number remains. Pitch 90 keeps the
    // difference, 30 - 20 = 10; pitch -90 keeps the sum, 30 + 20 = 50.
    const Case cases[] = {
        {{90, 30, 0}, {90, 30, 0}},   {{90, 30, 20}, {90, 10, 0}}, {{-90, 30, 20}, {270, 50, 0}},
        {{270, 0, 45}, {270, 45, 0}}, {{90, 0, 0}, {90, 0, 0}},
    };
    for (const Case& c : cases) {
        Vec3 e = Quat::euler(c.in).eulerAngles();
        EXPECT_LT(angleGap(e.x, c.out.x), 1e-3f) << toString(c.in) << " -> " << toString(e);
        EXPECT_LT(angleGap(e.y, c.out.y), 1e-2f) << toString(c.in) << " -> " << toString(e);
        // Exactly 0, not merely close: roll is set, not computed.
        EXPECT_EQ(e.z, 0) << toString(c.in);
        // The angles differ from the input, so the rebuilt rotation is what proves nothing was
        // lost.
        EXPECT_TRUE(sameRotation(Quat::euler(e), Quat::euler(c.in), 1e-2f)) << toString(c.in);
    }
}

TEST(MathQuat, AngleAxisInverseAndNormalized) {
    EXPECT_TRUE(near(Quat::angleAxis(90, Vec3::up()) * Vec3::forward(), Vec3::right()));
    // The axis is normalized first, so a length of 7 does not change the turn.
    EXPECT_TRUE(sameRotation(Quat::angleAxis(90, {0, 7, 0}), Quat::euler(0, 90, 0)));
    // Without an axis there is nothing to turn about, and identity is returned.
    EXPECT_EQ(Quat::angleAxis(90, Vec3::zero()), Quat::identity());

    Quat q = Quat::euler(10, 20, 30);
    EXPECT_TRUE(sameRotation(q * q.inverse(), Quat::identity()));
    // Scaled by 3, the squared length is 9. The conjugate alone would give a product with w = 9,
    // so inverse has to divide by the squared length.
    Quat big{q.x * 3, q.y * 3, q.z * 3, q.w * 3};
    Quat inv = big.inverse();
    Quat product = big * inv;
    EXPECT_NEAR(product.w, 1, 1e-6f);
    EXPECT_NEAR(product.x, 0, 1e-6f);
    EXPECT_NEAR(big.normalized().length(), 1, 1e-6f);
    // A zero quaternion cannot be scaled to unit length and becomes identity.
    EXPECT_EQ(Quat(0, 0, 0, 0).normalized(), Quat::identity());

    float deg = 0;
    Vec3 axis;
    // Minus 70 about an axis is the same turn as plus 70 about its opposite, and the positive form
    // is read back. (1, 2, 2) has length 3, hence the division below.
    Quat::angleAxis(-70, {1, 2, 2}).toAngleAxis(deg, axis);
    EXPECT_NEAR(deg, 70, 1e-3f);
    EXPECT_TRUE(near(axis, Vec3(-1, -2, -2) / 3));
    Quat::identity().toAngleAxis(deg, axis);
    // A zero turn has no particular axis, so the angle alone is checked.
    EXPECT_EQ(deg, 0);
}

TEST(MathQuat, AngleBetweenRotations) {
    EXPECT_NEAR(angle(Quat::identity(), Quat::euler(0, 90, 0)), 90, 1e-3f);
    // A yaw of 270 is 90 the other way, and the smaller angle is reported.
    EXPECT_NEAR(angle(Quat::identity(), Quat::euler(0, 270, 0)), 90, 1e-3f);
    EXPECT_NEAR(angle(Quat::euler(0, 10, 0), Quat::euler(0, 350, 0)), 20, 1e-3f);
    Quat q = Quat::euler(10, 20, 30);
    // Negating all four components leaves the rotation unchanged, so the angle must be 0 and not
    // 360.
    EXPECT_NEAR(angle(q, Quat(-q.x, -q.y, -q.z, -q.w)), 0, 1e-3f);
    EXPECT_NEAR(angle(Quat::identity(), Quat::euler(0, 0, 180)), 180, 1e-3f);
}

TEST(MathQuat, LookRotation) {
    struct Case {
        const char* what;
        Vec3 forward, up;
    };
    const Case cases[] = {
        {"forward", Vec3::forward(), Vec3::up()},
        {"right", Vec3::right(), Vec3::up()},
        {"tilted", {1, -1, 2}, Vec3::up()},
        {"rolled up vector", Vec3::forward(), Vec3::right()},
        {"up not perpendicular", {0, 0, 3}, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        Quat q = Quat::lookRotation(c.forward, c.up);
        EXPECT_NEAR(q.length(), 1, 1e-6f) << c.what;
        // Forward has priority and must match exactly in direction; up is then fitted as closely
        // as it can be.
        EXPECT_TRUE(near(q.forward(), c.forward.normalized())) << c.what;
        // Up stays in the plane of forward and the requested up, on its side.
        EXPECT_NEAR(dot(q.up(), cross(c.forward, c.up).normalized()), 0, 1e-5f) << c.what;
        // The plane check above would also accept an upside-down result, which the positive dot
        // product rules out.
        EXPECT_GT(dot(q.up(), c.up), 0) << c.what;
    }
    EXPECT_EQ(Quat::lookRotation(Vec3::forward()), Quat::identity());
    EXPECT_TRUE(near(Quat::lookRotation(Vec3::right()).eulerAngles(), {0, 90, 0}, 1e-3f));
    EXPECT_TRUE(near(Quat::lookRotation(Vec3::forward(), Vec3::right()).eulerAngles(), {0, 0, 270}, 1e-3f));
}

TEST(MathQuat, LookRotationParallelToUpStillTurns) {
    // Looking along the up vector makes the cross product of the two zero, leaving roll undecided.
    // A fallback has to fill it in, and keeping right at +x makes this a pure pitch.
    Quat up = Quat::lookRotation(Vec3::up());
    EXPECT_TRUE(near(up.forward(), Vec3::up()));
    EXPECT_TRUE(near(up.right(), Vec3::right()));
    Quat down = Quat::lookRotation({0, -5, 0});
    EXPECT_TRUE(near(down.forward(), Vec3::down()));
    // Straight down reads back as pitch 90 with no yaw or roll.
    EXPECT_TRUE(near(down.eulerAngles(), {90, 0, 0}, 1e-3f));
    // A zero up has no plane either.
    EXPECT_TRUE(near(Quat::lookRotation(Vec3::right(), Vec3::zero()).forward(), Vec3::right()));
}

TEST(MathQuat, LookRotationOfZeroIsIdentityLoggedOnce) {
    // Clears messages already spent elsewhere in the process, so that the count of 1 below is
    // reliable.
    resetLogOnce();
    LogCapture capture;
    EXPECT_EQ(Quat::lookRotation(Vec3::zero()), Quat::identity());
    // A length of 1e-7 counts as zero, and this second bad call returns identity without another
    // line.
    EXPECT_EQ(Quat::lookRotation({1e-7f, 0, 0}), Quat::identity());
    EXPECT_EQ(capture.count("zero vector"), 1);
    EXPECT_TRUE(capture.contains(LogLevel::Warning, "look rotation"));
}

TEST(MathQuat, FromToRotationMapsAToB) {
    struct Case {
        Vec3 a, b;
    };
    // Covers unequal lengths, exactly opposite and equal pairs, and two vectors that almost
    // coincide, where the rotation axis is barely defined.
    const Case cases[] = {
        {Vec3::forward(), Vec3::right()},  {Vec3::forward(), Vec3::back()},     {Vec3::up(), Vec3::down()},
        {Vec3::right() * 2, Vec3::left()}, {{1, 1, 1}, {-1, -1, -1}},           {{1, 2, 3}, {-2, 0.5f, 1}},
        {{1, 0.1f, 5}, {-1, -0.1f, -5}},   {{0.3f, -4, 2}, {0.3f, -4, 2.001f}}, {{5, 0, 0}, {5, 0, 0}},
    };
    for (const Case& c : cases) {
        Quat q = Quat::fromToRotation(c.a, c.b);
        EXPECT_NEAR(q.length(), 1, 1e-6f) << toString(c.a) << toString(c.b);
        // Both sides are normalized because a rotation cannot change length.
        EXPECT_TRUE(near(q * c.a.normalized(), c.b.normalized())) << toString(c.a) << " -> " << toString(c.b);
    }
    EXPECT_EQ(Quat::fromToRotation(Vec3::zero(), Vec3::up()), Quat::identity());
}

TEST(MathQuat, FromToOppositeTurnsAboutPerpendicularOfSmallestComponent) {
    struct Case {
        Vec3 a;
        Vec3 smallestAxis;
    };
    // A half turn could use any axis perpendicular to a, so the choice is fixed: perpendicular
    // also to the coordinate axis of a's smallest component. On a tie x wins, so forward pairs
    // with right and turns about up.
    const Case cases[] = {{Vec3::forward(), Vec3::right()},
                          {{1, 0.1f, 5}, Vec3::up()},
                          {{-3, 2, 0.5f}, Vec3::forward()},
                          {{0, 4, 0}, Vec3::right()}};
    for (const Case& c : cases) {
        Quat q = Quat::fromToRotation(c.a, -c.a);
        float deg = 0;
        Vec3 axis;
        q.toAngleAxis(deg, axis);
        EXPECT_NEAR(deg, 180, 1e-3f) << toString(c.a);
        EXPECT_NEAR(dot(axis, c.a), 0, 1e-5f) << toString(c.a);
        // Together with the check above, this fixes the axis except for its sign, which makes no
        // difference to a half turn.
        EXPECT_NEAR(dot(axis, c.smallestAxis), 0, 1e-5f) << toString(c.a);
    }
    // Forward to back is a half turn about up (a yaw of 180), not a flip over.
    EXPECT_TRUE(sameRotation(Quat::fromToRotation(Vec3::forward(), Vec3::back()), Quat::euler(0, 180, 0)));
}

TEST(MathQuat, SlerpAndLerp) {
    Quat a = Quat::identity(), b = Quat::euler(0, 90, 0);
    EXPECT_TRUE(sameRotation(slerp(a, b, 0.5f), Quat::euler(0, 45, 0)));
    EXPECT_TRUE(sameRotation(slerp(a, b, 0.25f), Quat::euler(0, 22.5f, 0)));
    EXPECT_TRUE(sameRotation(slerp(a, b, 2.0f), b));
    EXPECT_TRUE(sameRotation(slerp(a, b, -1.0f), a));
    // Twice the 90 degree turn, at the same rate.
    EXPECT_TRUE(sameRotation(slerpUnclamped(a, b, 2.0f), Quat::euler(0, 180, 0)));
    // The shorter way round, across 0.
    EXPECT_TRUE(sameRotation(slerp(Quat::euler(0, 10, 0), Quat::euler(0, 350, 0), 0.5f), Quat::identity()));
    // Equal ends have an angle of 0, whose sine cannot be used as a divisor; the input has to come
    // back as it was.
    EXPECT_TRUE(sameRotation(slerp(b, b, 0.3f), b));
    EXPECT_NEAR(slerp(Quat::euler(10, 20, 30), Quat::euler(-40, 100, 5), 0.37f).length(), 1, 1e-6f);

    // Blending components matches slerp at the midpoint by symmetry, so 45 degrees is expected
    // here.
    EXPECT_TRUE(sameRotation(lerp(a, b, 0.5f), Quat::euler(0, 45, 0)));
    EXPECT_TRUE(sameRotation(lerp(a, b, 5.0f), b));
    // 10 to 350 goes through 0 and not through 180, so lerp too must take the shorter way.
    EXPECT_TRUE(sameRotation(lerp(Quat::euler(0, 10, 0), Quat::euler(0, 350, 0), 0.5f), Quat::identity()));
}

TEST(MathQuat, RotateTowards) {
    Quat from = Quat::identity(), to = Quat::euler(0, 90, 0);
    // The step is in degrees: 30 of the 90 are covered.
    EXPECT_TRUE(sameRotation(rotateTowards(from, to, 30), Quat::euler(0, 30, 0)));
    // A step past the remaining angle returns the target itself, so repeated calls arrive and do
    // not oscillate.
    EXPECT_EQ(rotateTowards(from, to, 100), to);
    EXPECT_EQ(rotateTowards(to, to, 5), to);
}

TEST(MathQuat, ForwardRightUp) {
    Quat q = Quat::euler(0, 90, 0);
    EXPECT_TRUE(near(q.forward(), Vec3::right()));
    // The whole frame yaws together: as forward swings to right, right swings to back.
    EXPECT_TRUE(near(q.right(), Vec3::back()));
    EXPECT_TRUE(near(q.up(), Vec3::up()));
    Quat p = Quat::euler(30, 0, 0);
    // Pitch 30 lowers the nose by sin 30 = 0.5 and leaves cos 30 = sqrt(0.75) ahead, while up
    // leans forward by the same 0.5.
    EXPECT_TRUE(near(p.forward(), {0, -0.5f, std::sqrt(0.75f)}));
    EXPECT_TRUE(near(p.up(), {0, std::sqrt(0.75f), 0.5f}));
}

}  // namespace
}  // namespace pf
