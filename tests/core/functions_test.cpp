/*
 * Checks the angle folding, the rectangle tests and the direction helper of Functions, which are
 * called directly without a world. Most checks run a table of inputs and expected results, with a
 * trace naming the failing row. Vectors are compared through expectNear from the hub scene header,
 * which allows a small rounding error per component.
 */
#include "core/Functions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/scalar.h"
#include "tests/core/hub_scene.h"

namespace city {
namespace {

TEST(Functions, AngleSingle180FoldsOnceAndKeepsTheBounds) {
    struct Case {
        float in, folded, absolute;
    };
    // A single turn of 360 is taken off above 180 or added below -180: 181 becomes -179, while 720
    // stops at 360 and 600 at 240. Exactly 180 and -180 stay as they are.
    const Case cases[] = {
        {181, -179, 179}, {-181, 179, 179}, {180, 180, 180}, {-180, -180, 180}, {360, 0, 0},
        {540, 180, 180},  {720, 360, 360},  {600, 240, 240}, {-600, -240, 240}, {350, -10, 10},
        {-350, 10, 10},   {0, 0, 0},        {90, 90, 90},    {270, -90, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_FLOAT_EQ(Functions::AngleSingle180(c.in), c.folded);
        EXPECT_FLOAT_EQ(Functions::AngleSingle180Abs(c.in), c.absolute);
    }
}

TEST(Functions, VectorFormsFoldEachComponentApart) {
    test::expectNear(Functions::Angle180({181, 350, -181}), {-179, -10, 179});
    test::expectNear(Functions::Angle180Abs({181, 350, -181}), {179, 10, 179});
    test::expectNear(Functions::Angle180({0, 180, 720}), {0, 180, 360});
}

TEST(Functions, HitAreaIsStrictlyInsideAndHitAreaOutStrictlyOutside) {
    const pf::Vec3 centre{10, 0, -5};
    // The two functions are not opposites: at x = 12 the point is neither below nor above the
    // edge, so both return false.
    struct Case {
        const char* label;
        pf::Vec3 pos;
        bool inside, outside;
    };
    // Half-widths 2 along x and 3 along z: x in (8, 12), z in (-8, -2).
    const Case cases[] = {
        {"centre", {10, 0, -5}, true, false},
        {"inside near a corner", {11.9f, 0, -7.9f}, true, false},
        {"on the left edge", {8, 0, -5}, false, false},
        {"on the right edge", {12, 0, -5}, false, false},
        {"on the near edge", {10, 0, -8}, false, false},
        {"on the far edge", {10, 0, -2}, false, false},
        {"on a corner", {12, 0, -2}, false, false},
        {"left of it", {7.9f, 0, -5}, false, true},
        {"right of it", {12.1f, 0, -5}, false, true},
        {"before it", {10, 0, -8.1f}, false, true},
        {"behind it", {10, 0, -1.9f}, false, true},
        {"outside in x on the z edge", {13, 0, -2}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Point and centre get opposite heights, up to 2000 apart, to show that y plays no part.
        for (float y : {0.f, -50.f, 1000.f}) {
            pf::Vec3 p{c.pos.x, y, c.pos.z};
            pf::Vec3 q{centre.x, -y, centre.z};
            EXPECT_EQ(Functions::HitArea(p, q, 2, 3), c.inside);
            EXPECT_EQ(Functions::HitAreaOut(p, q, 2, 3), c.outside);
        }
    }
}

TEST(Functions, DirectionIsForwardTurnedByTheInverseRotation) {
    test::expectNear(Functions::Direction({0, 0, 0}), {0, 0, 1});
    test::expectNear(Functions::Direction({0, 90, 0}), {-1, 0, 0});
    const float s = std::sin(pf::radians(30)), c = std::cos(pf::radians(30));
    // A yaw of 30 gives x = -0.5, where the rotation itself would give +0.5.
    test::expectNear(Functions::Direction({0, 30, 0}), {-s, 0, c});
    test::expectNear(Functions::Direction({90, 0, 0}), {0, 1, 0});
    // A roll leaves the forward axis alone.
    test::expectNear(Functions::Direction({0, 0, 45}), {0, 0, 1});
}

}  // namespace
}  // namespace city
