/*
 * Exercises the 2D rectangle, colour, axis-aligned box and keyframe curve types, with a few
 * compile-time checks that reach into matrices, quaternions and scalars. The tests fix the
 * conventions a caller has to know: whether edges count as inside, whether a constructor takes a
 * full or a half size, and what a curve returns off its ends. Values are mostly small whole
 * numbers, so exact comparison works, and curve evaluation is mainly checked with a tolerance. The
 * curve tests go from no keys to editing keys, where the order by time must survive each change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/base/log.h"
#include "platform/math/bounds.h"
#include "platform/math/color.h"
#include "platform/math/curve.h"
#include "platform/math/mat4.h"
#include "platform/math/quat.h"
#include "platform/math/rect.h"

namespace pf {
namespace {

// The cheap helpers are usable in constant expressions (tables of constants in game code rely on it).
static_assert(Rect(0, 0, 2, 2).contains({1, 1}));
// The second argument is the full size, so this box reaches 1 from its centre and the point at x =
// 5 is pulled back to x = 1.
static_assert(Bounds({0, 0, 0}, {2, 2, 2}).closestPoint({5, 0, 0}) == Vec3(1, 0, 0));
// The factor 2 is clamped to 1, so the result is exactly white.
static_assert(lerp(Color::black(), Color::white(), 2.0f) == Color::white());
static_assert(Mat4::translation({1, 2, 3}).multiplyPoint3x4({1, 1, 1}) == Vec3(2, 3, 4));
static_assert((Quat::identity() * Vec3::forward()) == Vec3::forward());
static_assert(inverseLerp(2, 4, 3) == 0.5f && clamp(7, 0, 5) == 5);

TEST(MathRect, EdgesAndCenter) {
    // The arguments are x, y, width and height: the right edge is 10 + 30 = 40 and the centre x is
    // 10 + 15 = 25.
    Rect r{10, 20, 30, 40};
    EXPECT_EQ(r.xMin(), 10);
    EXPECT_EQ(r.yMin(), 20);
    EXPECT_EQ(r.xMax(), 40);
    EXPECT_EQ(r.yMax(), 60);
    EXPECT_EQ(r.center(), Vec2(25, 40));
    EXPECT_EQ(r.size(), Vec2(30, 40));
    // minMax takes two corners instead, so the same rectangle is written with 40 and 60.
    EXPECT_EQ(Rect::minMax(10, 20, 40, 60), r);
    EXPECT_EQ(Rect(Vec2(10, 20), Vec2(30, 40)), r);
}

TEST(MathRect, ContainsTakesMinEdgesOnly) {
    Rect r{10, 20, 30, 40};
    struct Case {
        Vec2 p;
        bool inside;
    };
    // Minimum edges are inside and maximum edges outside, so a point on the border between two
    // adjoining rectangles belongs to just one of them.
    const Case cases[] = {{{10, 20}, true},  {{25, 40}, true},    {{39.9f, 59.9f}, true}, {{40, 30}, false},
                          {{20, 60}, false}, {{9.9f, 30}, false}, {{20, 19.9f}, false}};
    for (const Case& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << c.p.x << ", " << c.p.y;
    // A negative width leaves no x that is at least 10 and below 5; the edges are not swapped to
    // make 8 count.
    EXPECT_FALSE(Rect(10, 10, -5, 5).contains({8, 12}));
}

TEST(MathRect, Overlaps) {
    Rect r{0, 0, 10, 10};
    EXPECT_TRUE(r.overlaps({5, 5, 10, 10}));
    // Full containment is an overlap from either side, even though no edges cross.
    EXPECT_TRUE(r.overlaps({2, 2, 1, 1}));
    EXPECT_TRUE(Rect(2, 2, 1, 1).overlaps(r));
    // This rectangle starts at x = 10, exactly where r ends. Sharing an edge is not overlapping.
    EXPECT_FALSE(r.overlaps({10, 0, 5, 5}));
    EXPECT_FALSE(r.overlaps({0, -5, 10, 5}));
    EXPECT_FALSE(r.overlaps({20, 20, 1, 1}));
}

TEST(MathColor, NamedColours) {
    struct Case {
        Color c, expected;
    };
    const Case cases[] = {
        {Color::white(), {1, 1, 1, 1}},
        {Color::black(), {0, 0, 0, 1}},
        {Color::grey(), {0.5f, 0.5f, 0.5f, 1}},
        {Color::gray(), Color::grey()},
        {Color::red(), {1, 0, 0, 1}},
        {Color::green(), {0, 1, 0, 1}},
        {Color::blue(), {0, 0, 1, 1}},
        {Color::cyan(), {0, 1, 1, 1}},
        {Color::magenta(), {1, 0, 1, 1}},
        {Color::clear(), {0, 0, 0, 0}},
        {Color(0.2f, 0.3f, 0.4f), {0.2f, 0.3f, 0.4f, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.c, c.expected);
    // Yellow is not plain (1, 1, 0): green is 235/255 and blue 4/255, so these channels are
    // compared with a tolerance.
    Color y = Color::yellow();
    EXPECT_EQ(y.r, 1);
    EXPECT_NEAR(y.g, 235.0f / 255, 1e-6f);
    EXPECT_NEAR(y.b, 4.0f / 255, 1e-6f);
    EXPECT_EQ(y.a, 1);
}

TEST(MathColor, LerpClamps) {
    EXPECT_EQ(lerp(Color::black(), Color::white(), 0.5f), Color(0.5f, 0.5f, 0.5f, 1));
    // Alpha is interpolated and clamped with the other channels, so clear ends as opaque red.
    EXPECT_EQ(lerp(Color::clear(), Color::red(), 2.0f), Color::red());
    EXPECT_EQ(lerp(Color::clear(), Color::red(), -1.0f), Color::clear());
    // The unclamped form extrapolates: 0 + 0.5 * 2 = 1, in red and alpha alike.
    EXPECT_EQ(lerpUnclamped(Color::clear(), Color(0.5f, 0, 0, 0.5f), 2.0f), Color(1, 0, 0, 1));
    EXPECT_EQ(Color::white() * Color(0.5f, 0.25f, 1, 1), Color(0.5f, 0.25f, 1, 1));
}

TEST(MathBounds, CornersAndSize) {
    Bounds b{{0, 0, 0}, {2, 4, 6}};
    // Extents are half the size given to the constructor, so min and max are the centre minus and
    // plus extents.
    EXPECT_EQ(b.extents, Vec3(1, 2, 3));
    EXPECT_EQ(b.size(), Vec3(2, 4, 6));
    EXPECT_EQ(b.min(), Vec3(-1, -2, -3));
    EXPECT_EQ(b.max(), Vec3(1, 2, 3));
    EXPECT_EQ(Bounds::fromMinMax({-1, -2, -3}, {1, 2, 3}), b);
    // expand adds its amount to the full size, which moves each face out by 1 and turns (2, 4, 6)
    // into (4, 6, 8).
    b.expand(2);
    EXPECT_EQ(b.size(), Vec3(4, 6, 8));
}

TEST(MathBounds, Encapsulate) {
    Bounds b{{0, 0, 0}, {2, 2, 2}};
    // Growing moves the centre as well: x now spans -1 to 5, so the centre x becomes 2 and the
    // opposite face stays at -1.
    b.encapsulate(Vec3{5, 0, 0});
    EXPECT_EQ(b.min(), Vec3(-1, -1, -1));
    EXPECT_EQ(b.max(), Vec3(5, 1, 1));
    EXPECT_EQ(b.center, Vec3(2, 0, 0));
    // This box spans y from 9 to 11, so only the upper y limit has to grow.
    b.encapsulate(Bounds{{0, 10, 0}, {2, 2, 2}});
    EXPECT_EQ(b.max(), Vec3(5, 11, 1));
    EXPECT_EQ(b.min(), Vec3(-1, -1, -1));
    // A point already inside changes nothing.
    Bounds before = b;
    b.encapsulate(Vec3{0, 0, 0});
    EXPECT_EQ(b, before);
}

TEST(MathBounds, ContainsClosestPointDistanceIntersects) {
    Bounds b{{0, 0, 0}, {2, 2, 2}};
    EXPECT_TRUE(b.contains({0, 0, 0}));
    // A corner counts as inside; boxes include their maximum faces, unlike Rect::contains.
    EXPECT_TRUE(b.contains({1, 1, 1}));
    EXPECT_FALSE(b.contains({1.01f, 0, 0}));

    EXPECT_EQ(b.closestPoint({10, 0, 0}), Vec3(1, 0, 0));
    EXPECT_EQ(b.closestPoint({0.5f, -0.5f, 0}), Vec3(0.5f, -0.5f, 0));
    EXPECT_EQ(b.closestPoint({-5, 5, 0.25f}), Vec3(-1, 1, 0.25f));
    // The point is 3 past the face in x and 4 in y, so 9 + 16 = 25. A point inside gives 0.
    EXPECT_EQ(b.sqrDistance({4, 5, 0}), 25);
    EXPECT_EQ(b.sqrDistance({0.5f, 0, 0}), 0);

    // This box spans x from 1 to 2 and touches the face at x = 1, which counts as intersecting;
    // Rect::overlaps treats touching the other way.
    EXPECT_TRUE(b.intersects({{1.5f, 0, 0}, {1, 1, 1}}));
    EXPECT_TRUE(b.intersects({{2, 0, 0}, {2, 2, 2}}));
    // The span 2 to 4 leaves a real gap after 1.
    EXPECT_FALSE(b.intersects({{3, 0, 0}, {2, 2, 2}}));
    EXPECT_FALSE(b.intersects({{0, 0, 5}, {2, 2, 2}}));
}

TEST(MathCurve, EmptyAndSingleKey) {
    EXPECT_EQ(Curve().evaluate(3), 0);
    // One key holds its value at each sampled time; its tangents of 1 do not extend a slope beyond
    // it.
    Curve one({{2, 7, 1, 1}});
    for (float t : {-10.0f, 2.0f, 50.0f}) EXPECT_EQ(one.evaluate(t), 7);
    Curve c = Curve::constant(4);
    for (float t : {-100.0f, 0.5f, 100.0f}) EXPECT_EQ(c.evaluate(t), 4);
}

TEST(MathCurve, LinearAtKeysBetweenAndOutside) {
    Curve c = Curve::linear(0, 0, 10, 20);
    struct Case {
        float t, v;
    };
    // Outside the keys the end values hold: -5 gives 0 and 15 gives 20, not the extrapolated 30.
    const Case cases[] = {{0, 0}, {10, 20}, {5, 10}, {2.5f, 5}, {-5, 0}, {15, 20}};
    for (const Case& k : cases) EXPECT_NEAR(c.evaluate(k.t), k.v, 1e-5f) << k.t;
    // Built backwards, still a straight line.
    EXPECT_NEAR(Curve::linear(10, 20, 0, 0).evaluate(2.5f), 5, 1e-5f);
    // Equal times: a step at that time.
    Curve step = Curve::linear(1, 3, 1, 8);
    EXPECT_EQ(step.evaluate(0.5f), 3);
    // At the shared time the later key has already taken over.
    EXPECT_EQ(step.evaluate(1), 8);
}

TEST(MathCurve, HermiteUsesTangents) {
    // Flat tangents: smoothstep between the keys.
    Curve ease = Curve::easeInOut(0, 0, 1, 1);
    EXPECT_NEAR(ease.evaluate(0.5f), 0.5f, 1e-6f);
    // Smoothstep at 0.25 is 3 * 0.0625 - 2 * 0.015625 = 0.15625; a straight line would give 0.25.
    EXPECT_NEAR(ease.evaluate(0.25f), 0.15625f, 1e-6f);
    // Out slope 2 and in slope -2 over a segment of length 2 give a bump of 1 in the middle.
    Curve bump({{0, 0, 0, 2}, {2, 0, -2, 0}});
    // A keyframe lists time, value, in slope, out slope. Slopes are scaled by the segment length,
    // so the middle is 0.125 * 2 * 2 + 0.125 * 2 * 2 = 1.
    EXPECT_NEAR(bump.evaluate(1), 1, 1e-6f);
    EXPECT_NEAR(bump.evaluate(0), 0, 1e-6f);
    // Three keys: each segment uses its own pair.
    Curve three({{0, 0, 0, 0}, {1, 10, 0, 0}, {3, 0, 0, 0}});
    EXPECT_NEAR(three.evaluate(1), 10, 1e-5f);
    // Time 2 is halfway through the segment from 1 to 3, between 10 and 0.
    EXPECT_NEAR(three.evaluate(2), 5, 1e-5f);
    EXPECT_NEAR(three.evaluate(0.5f), 5, 1e-5f);
}

TEST(MathCurve, InfiniteTangentHoldsAndNaNPropagates) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    // An infinite out slope marks a stepped segment. Putting it into the cubic would give no
    // finite value, so the left value holds until the next key's time.
    Curve held({{0, 1, 0, inf}, {1, 5, 0, 0}});
    EXPECT_EQ(held.evaluate(0.99f), 1);
    EXPECT_EQ(held.evaluate(1), 5);
    EXPECT_TRUE(std::isnan(Curve::linear(0, 0, 1, 1).evaluate(std::numeric_limits<float>::quiet_NaN())));
}

TEST(MathCurve, KeysStaySorted) {
    Curve c({{2, 20, 0, 0}, {0, 0, 0, 0}, {1, 10, 0, 0}});
    // ASSERT, because the lines below index three keys.
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c.keys()[0].time, 0);
    EXPECT_EQ(c.keys()[1].time, 1);
    EXPECT_EQ(c.keys()[2].time, 2);

    // addKey returns the index where the key landed: 1.5 goes between 1 and 2, at index 2.
    EXPECT_EQ(c.addKey(1.5f, 15), 2u);
    EXPECT_EQ(c.addKey(-1, -10), 0u);
    EXPECT_EQ(c.addKey(5, 50), 5u);
    // Moving re-sorts: the key at -1 leaves the front, and at time 3 it settles after 0, 1, 1.5
    // and 2, hence index 4.
    EXPECT_EQ(c.moveKey(0, {3, 30, 0, 0}), 4u);
    float last = -1e30f;
    for (const Keyframe& k : c.keys()) {
        EXPECT_GE(k.time, last);
        last = k.time;
    }
    c.removeKey(0);
    EXPECT_EQ(c.keys()[0].time, 1);

    LogCapture capture;
    c.removeKey(99);
    // The size, never a valid index, reports failure. Both bad calls log and change nothing that a
    // caller could index.
    EXPECT_EQ(c.moveKey(99, {}), c.size());
    EXPECT_EQ(capture.count("out of range"), 2);
}

}  // namespace
}  // namespace pf
