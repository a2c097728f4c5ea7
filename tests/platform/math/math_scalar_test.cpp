/*
 * Pins the edge behaviour of the scalar helpers: rounding and saturation when floats become ints,
 * clamping, interpolation, wrapping, angles, tolerant comparison and checked division. Most tests
 * run literal inputs through a helper and compare with worked results, many from small tables
 * whose failure text names the input. Exact comparison is used where the result must be a
 * particular value, a tolerance where rounding is expected. Integer division by zero is expected
 * to log and return a value, while float division keeps infinities and NaN.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

#include "platform/base/log.h"
#include "platform/math/scalar.h"

namespace pf {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Values beyond the int range
// saturate and NaN gives 0, because a plain cast of such floats is undefined in C++.
TEST(MathScalar, RoundToIntHalvesGoToEven) {
    struct Case {
        float in;
        int out;
    };
    const Case cases[] = {{0.5f, 0},  {1.5f, 2},        {2.5f, 2},         {3.5f, 4},
                          {-0.5f, 0}, {-1.5f, -2},      {-2.5f, -2},       {0.49f, 0},
                          {0.51f, 1}, {3.7f, 4},        {-3.7f, -4},       {0.0f, 0},
                          {-0.0f, 0}, {1e10f, kIntMax}, {-1e10f, kIntMin}, {kInfinity, kIntMax},
                          {kNaN, 0}};
    for (const Case& c : cases) EXPECT_EQ(roundToInt(c.in), c.out) << "input " << c.in;
    EXPECT_EQ(roundHalfEven(2.5f), 2.0f);
    EXPECT_EQ(roundHalfEven(-3.5f), -4.0f);
}

TEST(MathScalar, FloorCeilTruncToInt) {
    struct Case {
        float in;
        int floor, ceil, trunc;
    };
    // Negative fractions separate the three functions: -1.5 floors to -2 but ceils and truncates
    // to -1. 3e9 exceeds the int maximum, so all three saturate.
    const Case cases[] = {{1.5f, 1, 2, 1},
                          {-1.5f, -2, -1, -1},
                          {2.0f, 2, 2, 2},
                          {-0.2f, -1, 0, 0},
                          {0.2f, 0, 1, 0},
                          {-7.0f, -7, -7, -7},
                          {3e9f, kIntMax, kIntMax, kIntMax},
                          {kNaN, 0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(floorToInt(c.in), c.floor) << "input " << c.in;
        EXPECT_EQ(ceilToInt(c.in), c.ceil) << "input " << c.in;
        EXPECT_EQ(truncToInt(c.in), c.trunc) << "input " << c.in;
    }
}

TEST(MathScalar, SignIsOneForZero) {
    EXPECT_EQ(sign(0.0f), 1.0f);
    // Negative zero compares equal to zero and so counts as positive; reading the sign bit would
    // give -1 here.
    EXPECT_EQ(sign(-0.0f), 1.0f);
    EXPECT_EQ(sign(3.0f), 1.0f);
    // There is no dead zone around zero: the tiniest negative input still gives -1.
    EXPECT_EQ(sign(-1e-30f), -1.0f);
}

TEST(MathScalar, ClampLerpAndInverseLerp) {
    EXPECT_EQ(clamp(5.0f, 0.0f, 3.0f), 3.0f);
    EXPECT_EQ(clamp(-5, 0, 3), 0);
    // Mixed float and int arguments take the float form.
    EXPECT_EQ(clamp(0.25f, 0, 1), 0.25f);
    // Checked at compile time: all-int arguments must keep an int result and not slip into the
    // float form.
    static_assert(std::is_same_v<decltype(clamp(7, 0, 5)), int>);
    EXPECT_EQ(clamp01(1.5f), 1.0f);
    EXPECT_EQ(clamp01(-0.5f), 0.0f);

    // 10 + (20 - 10) * 0.25 = 12.5; fractions outside 0 to 1 stop at an end unless the unclamped
    // form is called.
    EXPECT_EQ(lerp(10.0f, 20.0f, 0.25f), 12.5f);
    EXPECT_EQ(lerp(10.0f, 20.0f, 2.0f), 20.0f);
    EXPECT_EQ(lerp(10.0f, 20.0f, -1.0f), 10.0f);
    EXPECT_EQ(lerpUnclamped(10.0f, 20.0f, 2.0f), 30.0f);
    EXPECT_EQ(lerpUnclamped(10.0f, 20.0f, -1.0f), 0.0f);
    // An infinite fraction clamps too (a divisor of zero upstream still lands on an end).
    EXPECT_EQ(lerp(0.0f, 1.0f, kInfinity), 1.0f);

    EXPECT_EQ(inverseLerp(10.0f, 20.0f, 15.0f), 0.5f);
    EXPECT_EQ(inverseLerp(10.0f, 20.0f, 30.0f), 1.0f);
    // A descending range works too: (12 - 20) / (10 - 20) = 0.8.
    EXPECT_EQ(inverseLerp(20.0f, 10.0f, 12.0f), 0.8f);
    // Equal ends leave no range to divide by, so the result is 0.
    EXPECT_EQ(inverseLerp(5.0f, 5.0f, 7.0f), 0.0f);
}

TEST(MathScalar, RepeatAndPingPong) {
    struct Case {
        float t, length, repeat, pingPong;
    };
    // At t equal to length, repeat is back at 0 while pingPong is at its peak. Negative t
    // continues the pattern: for -0.5 and length 3, repeat gives 2.5 and pingPong 0.5.
    const Case cases[] = {{0, 2, 0, 0},          {1, 2, 1, 1},          {2, 2, 0, 2},  {3, 2, 1, 1},
                          {4, 2, 0, 0},          {5, 2, 1, 1},          {-1, 2, 1, 1}, {-3, 2, 1, 1},
                          {7.5f, 3, 1.5f, 1.5f}, {-0.5f, 3, 2.5f, 0.5f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(repeat(c.t, c.length), c.repeat, 1e-6f) << "t " << c.t;
        EXPECT_NEAR(pingPong(c.t, c.length), c.pingPong, 1e-6f) << "t " << c.t;
    }
}

TEST(MathScalar, AnglesAcrossZeroAnd360) {
    struct Delta {
        float current, target, delta;
    };
    // The result lies above -180 and up to 180 inclusive. From 10 to 350 the raw 340 becomes -20,
    // and 90 to -90, a raw -180, comes out as +180.
    const Delta deltas[] = {{10, 350, -20}, {350, 10, 20}, {0, 180, 180}, {0, 540, 180},
                            {0, -190, 170}, {720, 0, 0},   {90, -90, 180}};
    for (const Delta& d : deltas) EXPECT_NEAR(deltaAngle(d.current, d.target), d.delta, 1e-4f) << d.current;

    // Shorter arc, result not wrapped.
    EXPECT_NEAR(lerpAngle(350, 10, 0.5f), 360, 1e-4f);
    EXPECT_NEAR(lerpAngle(10, 350, 0.5f), 0, 1e-4f);
    // The short way to 270 is -90, and half of that is -45, left as it is and not turned into 315.
    EXPECT_NEAR(lerpAngle(0, 270, 0.5f), -45, 1e-4f);
    // The fraction clamps to 1, giving 350 + 20 = 370.
    EXPECT_NEAR(lerpAngle(350, 10, 2.0f), 370, 1e-4f);

    EXPECT_NEAR(moveTowardsAngle(350, 10, 5), 355, 1e-4f);
    // A step of 30 covers the gap of 20, so the target comes back exactly as passed, 10 and not
    // 370.
    EXPECT_EQ(moveTowardsAngle(350, 10, 30), 10);
    EXPECT_NEAR(moveTowardsAngle(10, 350, 5), 5, 1e-4f);

    EXPECT_EQ(wrap360(-90), 270);
    EXPECT_EQ(wrap360(360), 0);
    EXPECT_NEAR(wrap360(720.5f), 0.5f, 1e-4f);
    // -1e-7 + 360 rounds to 360 in float, which lies outside the half-open range 0 to 360, so it
    // has to become 0.
    EXPECT_EQ(wrap360(-1e-7f), 0);
    // EXPECT_EQ treats -0 and 0 as equal, hence the sign bit test.
    EXPECT_FALSE(std::signbit(wrap360(-0.0f)));
}

TEST(MathScalar, MoveTowards) {
    EXPECT_EQ(moveTowards(0, 10, 3), 3);
    EXPECT_EQ(moveTowards(0, -10, 3), -3);
    EXPECT_EQ(moveTowards(9, 10, 3), 10);
    // A negative step moves away from the target.
    EXPECT_EQ(moveTowards(0, 10, -2), -2);
}

TEST(MathScalar, Approximately) {
    EXPECT_TRUE(approximately(1.0f, 1.0f + 1e-7f));
    // The tolerance grows with the operands: a gap of about 1e-4 passes at 1000 and fails at 1 on
    // the next line.
    EXPECT_TRUE(approximately(1000.0f, 1000.0001f));
    EXPECT_FALSE(approximately(1.0f, 1.0001f));
    EXPECT_TRUE(approximately(0.0f, -0.0f));
    // Near zero only denormal-sized gaps count: a real small value is not zero.
    EXPECT_FALSE(approximately(0.0f, 1e-7f));
    EXPECT_FALSE(approximately(kNaN, kNaN));
}

TEST(MathScalar, DegreeConstants) {
    EXPECT_NEAR(180.0f * kDegToRad, kPi, 1e-6f);
    EXPECT_NEAR(kPi * kRadToDeg, 180.0f, 1e-4f);
    EXPECT_NEAR(radians(90), kPi / 2, 1e-6f);
    EXPECT_NEAR(degrees(kPi / 4), 45, 1e-4f);
}

TEST(MathScalar, CheckedDivByZeroLogsAndGivesZero) {
    LogCapture capture;
    EXPECT_EQ(checkedDiv(7, 2), 3);
    EXPECT_EQ(checkedDiv(-7, 2), -3);
    EXPECT_TRUE(capture.lines().empty());

    EXPECT_EQ(checkedDiv(7, 0), 0);
    // ASSERT stops the test here, since the next line indexes the first captured entry.
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].level, LogLevel::Warning);
    EXPECT_TRUE(capture.contains("division by zero"));
    // The line names the calling file.
    EXPECT_TRUE(capture.contains("math_scalar_test.cpp"));

    // The true quotient is one more than an int can hold, so the result saturates and a second
    // line is logged.
    EXPECT_EQ(checkedDiv(kIntMin, -1), kIntMax);
    EXPECT_EQ(capture.lines().size(), 2u);
}

TEST(MathScalar, FloatDivisionKeepsIeeeResults) {
    // volatile keeps the compiler from folding the divisions, so they happen at run time.
    volatile float zero = 0.0f;
    EXPECT_EQ(1.0f / zero, kInfinity);
    EXPECT_EQ(-1.0f / zero, -kInfinity);
    float nan = zero / zero;
    EXPECT_TRUE(std::isnan(nan));
    EXPECT_FALSE(nan == nan);
    // A zero length has no period to wrap into, and NaN comes through instead of a made-up value.
    EXPECT_TRUE(std::isnan(repeat(1.0f, zero)));
}

}  // namespace
}  // namespace pf
