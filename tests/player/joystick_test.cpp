// The circle joystick (take, hold, release, fades and spring-back, force curves, zero sizes and
// durations) and the immediate-mode joystick's dead zone and capture radius.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/gui/screen_picture.h"
#include "player/InputManager.h"
#include "player/JoystickCircle.h"
#include "player/in_joystick.h"
#include "tests/player/hud_world.h"

namespace city {
namespace {

// Checks two on-screen sticks by placing fingers, stepping frames and reading the resulting
// direction, force and pictures. The circle joystick works in touch coordinates with y up: a
// finger inside its area takes it, the thumb follows up to the ring radius, and leaving or lifting
// releases it. Its direction reaches the input hub through a separate call. The immediate-mode
// joystick works in GUI coordinates with y down and draws itself. Fields that start reads must be
// set before the first frame.
constexpr float kR = 64;  // ring radius: 0.05 of 1280 px

// Builds a joystick with a ring and a thumb picture and keeps plain pointers to both. The world
// owns the objects, and the pointers are null until a test builds the pictures.
class JoystickCircleTest : public test::HudTest {
  protected:
    // The joystick does not start until the first frame, so a test can still change its fields
    // after this returns. The ring and thumb get different alphas, 0.8 and 1, so a mix-up of the
    // two would show. A ratio of 0 makes the radius come from the ring's scale.
    JoystickCircle* joystick(float radiusRatio = 0.05f) {
        pf::Object* o = world().createObject("joystick");
        ring = picture(o, "ring", 0.8f);
        thumb = picture(o, "thumb", 1.f);
        auto* j = o->addComponent<JoystickCircle>();
        j->radiusThumbAreaRatio = radiusRatio;
        return j;
    }
    pf::ScreenPicture* picture(pf::Object* parent, const char* name, float alpha) {
        pf::Object* o = world().createObject(name, &parent->transform());
        // A viewport point with y up: 0.2 * 1280 and 0.3 * 720 put the centre at (256, 216) px.
        o->transform().setLocalPosition({0.2f, 0.3f, 0});
        auto* p = o->addComponent<pf::ScreenPicture>();
        p->texture.ptr = std::make_shared<pf::Texture2D>(2, 2);
        p->color.a = alpha;
        return p;
    }
    static void expectNear(pf::Vec2 a, pf::Vec2 b, const char* what) {
        EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
        EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    }
    // The thumb's shift from the ring centre in pixels; (0, 0) means it is at rest.
    pf::Vec2 thumbOffset() const { return {thumb->pixelInset.x, thumb->pixelInset.y}; }

    pf::ScreenPicture* ring = nullptr;
    pf::ScreenPicture* thumb = nullptr;
};

TEST_F(JoystickCircleTest, StartFindsRingAndThumbAndHidesThem) {
    JoystickCircle* j = joystick();
    frames();
    EXPECT_EQ(j->guiThumbArea.get(), ring);
    EXPECT_EQ(j->guiThumbFinger.get(), thumb);
    EXPECT_EQ(j->transformThumbArea.get(), &ring->object());
    // Start has to save the alphas before it hides the pictures, since the fade-in later climbs
    // back to these values.
    EXPECT_FLOAT_EQ(j->alphaInitialThumbArea, 0.8f);
    EXPECT_FLOAT_EQ(j->alphaInitialThumbFinger, 1.f);
    EXPECT_FLOAT_EQ(ring->color.a, 0.f);
    EXPECT_FLOAT_EQ(thumb->color.a, 0.f);
    EXPECT_FLOAT_EQ(j->radiusThumbArea, kR);
    expectNear(j->positionInitialThumbArea, {256, 216}, "ring centre from its viewport point");
    // The left half of the screen; fingers with a larger x cannot take the joystick.
    EXPECT_EQ(j->areaAvailable, (pf::Rect{0, 0, 640, 720}));
}

TEST_F(JoystickCircleTest, RadiusFallsBackToTheRingScale) {
    pf::Object* o = world().createObject("joystick");
    ring = picture(o, "ring", 1);
    // No ratio is set in this test, so the radius is half the ring's width: 0.1 * 1280 = 128 px,
    // halved to 64.
    ring->transform().setLocalScale({0.1f, 0.1f, 1});
    thumb = picture(o, "thumb", 1);
    auto* j = o->addComponent<JoystickCircle>();
    j->isThumbAreaAlwaysVisible = true;
    frames();
    EXPECT_FLOAT_EQ(j->radiusThumbArea, 64.f);
    EXPECT_FLOAT_EQ(ring->color.a, 1.f) << "always visible: not hidden";
}

TEST_F(JoystickCircleTest, TakeHoldAndReleaseByOneFinger) {
    JoystickCircle* j = joystick();
    auto* other = world().createObject("other")->addComponent<JoystickCircle>();
    // The other joystick starts switched off, so the checks below can see it come on while this
    // one is held and go off on release.
    other->isActive = false;
    j->otherJoystickToControl = other;
    frames();

    const int f = down({300, 200});
    frames();
    EXPECT_EQ(j->lastFingerId, f);
    EXPECT_EQ(j->outputXY, (pf::Vec2{0, 0})) << "the frame a dynamic joystick is taken";
    EXPECT_EQ(j->positionInitialThumbArea, (pf::Vec2{300, 200}));
    expectNear(ring->viewportPosition(), {300.f / 1280, 200.f / 720}, "ring under the finger");
    expectNear(thumb->viewportPosition(), {300.f / 1280, 200.f / 720}, "thumb under the finger");

    frames();
    // At zero distance there is no direction to normalise, and up is the answer given. The force
    // of 0 is what tells a resting finger from a real push.
    EXPECT_EQ(j->outputXY, (pf::Vec2{0, 1})) << "a finger resting on the centre reads up";
    EXPECT_FLOAT_EQ(j->outputForce, 0);
    EXPECT_TRUE(other->isActive);

    // Half a radius to the right gives force 32 / 64 = 0.5. The angle is measured from up towards
    // the right, so right is a quarter turn.
    move(f, {300 + kR / 2, 200});
    frames();
    expectNear(j->outputXY, {1, 0}, "right");
    EXPECT_NEAR(j->outputAngleRad, 3.14159265f / 2, 1e-5f);
    EXPECT_NEAR(j->outputForce, 0.5f, 1e-6f);
    expectNear(thumbOffset(), {kR / 2, 0}, "thumb follows the finger");

    // 192 px below the centre is three radii, yet the point (300, 8) is still inside the area, so
    // the joystick stays held. Force stops at 1 and the thumb at 64 px.
    move(f, {300, 200 - 3 * kR});
    frames();
    expectNear(j->outputXY, {0, -1}, "down");
    EXPECT_FLOAT_EQ(j->outputForce, 1);
    expectNear(thumbOffset(), {0, -kR}, "thumb stops at the ring's edge");

    up(f);
    frames(2);
    EXPECT_EQ(j->lastFingerId, -1);
    EXPECT_EQ(j->outputXY, (pf::Vec2{0, 0}));
    EXPECT_FLOAT_EQ(j->outputForce, 0);
    EXPECT_FALSE(other->isActive);
}

TEST_F(JoystickCircleTest, FingersOutsideTheAreaOrAfterTheFirstAreIgnored) {
    JoystickCircle* j = joystick();
    frames();
    const int right = down({900, 300});
    frames(2);
    EXPECT_EQ(j->lastFingerId, -1) << "the right half cannot take it";
    const int first = down({200, 300});
    frames();
    const int second = down({400, 100});
    frames(2);
    EXPECT_EQ(j->lastFingerId, first);
    EXPECT_EQ(j->positionInitialThumbArea, (pf::Vec2{200, 300}))
        << "the second finger does not move the ring";

    // x = 700 is past the area's edge at 640. The second finger is already down at (400, 100), so
    // it takes over in the same frame and the ring moves under it, with the usual zero output of a
    // taking frame.
    move(first, {700, 300});
    frames();
    EXPECT_EQ(j->lastFingerId, second)
        << "the holder left the area; a later finger in the same walk takes it";
    EXPECT_EQ(j->positionInitialThumbArea, (pf::Vec2{400, 100}));
    EXPECT_EQ(j->outputXY, (pf::Vec2{0, 0}));

    // Now no finger is left inside the area: the others are at x = 900 and x = 700. The joystick
    // therefore resets instead of passing to another finger.
    move(second, {800, 100});
    frames();
    EXPECT_EQ(j->lastFingerId, -1) << "released in the frame the holder leaves";
    EXPECT_TRUE(j->isResetPreviously);
    // The finger never lifted. Sliding back into the area is enough to take a free joystick; no
    // new touch is needed.
    move(first, {100, 100});
    frames();
    EXPECT_EQ(j->lastFingerId, first) << "taken again later by a finger inside";
    up(right);
}

TEST_F(JoystickCircleTest, FadesInWhileHeldAndSpringsBackWhenReleased) {
    JoystickCircle* j = joystick();
    j->isDynamicLocation = false;  // the ring stays at (256, 216)
    frames();
    // 32 px right of the fixed centre, which is half the radius, hence the force of 0.5 below. A
    // dynamic joystick would move its ring here and read zero.
    const int f = down({256 + kR / 2, 216});
    frames();
    EXPECT_GT(ring->color.a, 0.f);
    EXPECT_LT(ring->color.a, 0.8f);
    EXPECT_NEAR(j->outputForce, 0.5f, 1e-6f) << "a fixed joystick reads the finger in the frame it is taken";
    // Long enough for both fades to finish; the alphas stop at the saved 0.8 and 1 and do not run
    // past them.
    frames(40);
    EXPECT_FLOAT_EQ(ring->color.a, 0.8f);
    EXPECT_FLOAT_EQ(thumb->color.a, 1.f);

    up(f);
    frames(2);
    EXPECT_GT(thumbOffset().x, 0.f) << "springs back over time";
    frames(30);
    EXPECT_EQ(thumbOffset(), (pf::Vec2{0, 0}));
    EXPECT_FLOAT_EQ(ring->color.a, 0.f);
    EXPECT_FLOAT_EQ(thumb->color.a, 0.f);
}

TEST_F(JoystickCircleTest, ZeroDurationsSetTheFinalValuesAtOnce) {
    JoystickCircle* j = joystick();
    j->isDynamicLocation = false;
    // A fade or return whose step divides by its duration would give infinity or NaN here. Zero
    // has to mean that the end value is set in a single step, both when taken and when released.
    j->timeFadeInThumbArea = j->timeFadeInThumbFinger = 0;
    j->timeFadeOutThumbArea = j->timeFadeOutThumbFinger = 0;
    j->timeReturnBackOrigin = 0;
    frames();
    const int f = down({256 + kR / 2, 216});
    frames();
    EXPECT_FLOAT_EQ(ring->color.a, 0.8f);
    EXPECT_FLOAT_EQ(thumb->color.a, 1.f);
    EXPECT_GT(thumbOffset().x, 0.f);
    up(f);
    frames(2);
    EXPECT_EQ(thumbOffset(), (pf::Vec2{0, 0}));
    EXPECT_FLOAT_EQ(ring->color.a, 0.f);
    EXPECT_FLOAT_EQ(thumb->color.a, 0.f);
    EXPECT_TRUE(std::isfinite(ring->color.a));
}

TEST_F(JoystickCircleTest, ForceCurves) {
    struct Case {
        OutputForceType type;
        float distance;  // in units of R
        float force;
    };
    // At half a radius, Linear gives 0.5, Cubic gives 0.25, which is the square of the distance,
    // and Exponential gives (e^0.5 - 1) / (e - 1) = 0.37754. Beyond the ring the distance counts
    // as 1, so the three types all end at 1.
    const Case cases[] = {
        {OutputForceType::Linear, 0.5f, 0.5f},     {OutputForceType::Cubic, 0.5f, 0.25f},
        {OutputForceType::Exponential, 1.f, 1.f},  {OutputForceType::Exponential, 0.5f, 0.37754f},
        {OutputForceType::Linear, 1.5f, 1.f},      {OutputForceType::Cubic, 1.5f, 1.f},
        {OutputForceType::Exponential, 1.5f, 1.f}, {OutputForceType::Linear, 0.f, 0.f},
    };
    JoystickCircle* j = joystick();
    frames();
    for (const Case& c : cases) {
        j->forceOutputType = c.type;
        // Called directly, without a finger or a frame, so the distance is exact. The point is
        // straight above the centre.
        j->showThumbFinger(j->positionInitialThumbArea + pf::Vec2{0, c.distance * kR});
        EXPECT_NEAR(j->outputForce, c.force, 1e-5f) << static_cast<int>(c.type) << " at " << c.distance;
        EXPECT_LE(thumbOffset().length(), kR + 1e-4f);
    }

    pf::LogCapture log;
    // A value that none of the three curves gives at half a radius, so finding it afterwards shows
    // that an unknown type leaves the force as it was and only logs.
    j->outputForce = 0.3f;
    j->forceOutputType = static_cast<OutputForceType>(7);
    j->showThumbFinger(j->positionInitialThumbArea + pf::Vec2{0, kR / 2});
    EXPECT_FLOAT_EQ(j->outputForce, 0.3f);
    EXPECT_TRUE(log.contains("Error - Unknown output force Type 7"));
}

TEST_F(JoystickCircleTest, ARingOfNoSizeIsNeverHeld) {
    JoystickCircle* j = joystick(0);  // ring scale 1 is not used: give it none
    // With the ratio also 0, both sources of the radius are zero. This has to happen before the
    // first frame, when the radius is worked out.
    ring->transform().setLocalScale({0, 0, 1});
    frames();
    down({300, 200});
    frames(3);
    EXPECT_EQ(j->lastFingerId, -1);
    EXPECT_EQ(j->outputXY, (pf::Vec2{0, 0}));
    // Even when called directly, a zero radius must give zero direction and force instead of a
    // division by zero.
    j->showThumbFinger({310, 200});
    EXPECT_EQ(j->outputXY, (pf::Vec2{0, 0}));
    EXPECT_FLOAT_EQ(j->outputForce, 0);
}

TEST_F(JoystickCircleTest, UpdateDirWritesTheHubsDirection) {
    auto* hub = world().createObject("MobileInput")->addComponent<InputManager>();
    JoystickCircle* j = joystick();
    j->manager = hub;
    frames();
    down({300, 200});
    frames(2);
    // Sent by name, so the method must stay registered under this name. No frame runs between this
    // and the check, so the hub has not yet snapped the value.
    j->object().sendMessage("UpdateDir");
    EXPECT_EQ(hub->dir, (pf::Vec2{0, 1}));
    j->manager = nullptr;
    // Differs from the (0, 1) already in the hub, so a write would be noticed.
    j->outputXY = {1, 0};
    j->UpdateDir();  // no hub: nothing to write, no error
    EXPECT_EQ(hub->dir, (pf::Vec2{0, 1}));
}

TEST_F(JoystickCircleTest, ClearingIsActiveResetsOnce) {
    JoystickCircle* j = joystick();
    frames();
    down({300, 200});
    frames(2);
    ASSERT_NE(j->lastFingerId, -1);
    // The finger stays down inside the area, so the reset comes from the flag alone, and an
    // inactive joystick does not take the finger again.
    j->isActive = false;
    frames();
    EXPECT_EQ(j->lastFingerId, -1);
    EXPECT_TRUE(j->isResetPreviously);
    EXPECT_EQ(j->outputXY, (pf::Vec2{0, 0}));
}

// ---- in_joystick ----

class InJoystickTest : public test::HudTest {};

TEST_F(InJoystickTest, DeadZoneThumbTravelAndCaptureRadius) {
    // Base at (640, 360) GUI, scale 0.5: size1 = 200 * 0.5 = 100 px, travel 100 px, capture 300 px.
    struct Case {
        const char* what;
        float scaleX;
        pf::Vec2 offset;  // GUI pixels from the base centre
        bool pressed;
        pf::Vec2 direction, thumb;
    };
    // Direction is the offset divided by the 100 px travel and capped at 1 per component, so 80 px
    // gives 0.8; at 50 px it still reads 0 although the thumb moves. The thumb is limited by
    // length instead: (-200, 200) shrinks to 100 px, about 70.7 each way, while the direction
    // becomes (-1, 1). That offset is about 283 px long, inside the 300 px capture radius; 310 is
    // not.
    const Case cases[] = {
        {"inside the dead zone", 0.5f, {50, 0}, true, {0, 0}, {50, 0}},
        {"past the dead zone, y down", 0.5f, {0, 80}, true, {0, 0.8f}, {0, 80}},
        {"beyond the travel", 0.5f, {250, 0}, true, {1, 0}, {100, 0}},
        {"diagonal, clamped per component", 0.5f, {-200, 200}, true, {-1, 1}, {-70.7107f, 70.7107f}},
        {"outside the capture radius", 0.5f, {310, 0}, false, {0, 0}, {0, 0}},
        {"a base of no size, touch on its centre", 0.f, {0, 0}, false, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        test::GameWorld fresh;
        pf::RenderSystem::install(fresh.world).nullBackend()->setScreenSize(kW, kH);
        pf::Object* o = fresh.world.createObject("stick");
        o->transform().setLocalPosition({0.5f, 0.5f, 0});
        o->transform().setLocalScale({c.scaleX, c.scaleX, 1});
        auto* j = o->addComponent<in_joystick>();
        // The y flip is written out because the fixture's GUI touch helper would put the finger in
        // the fixture's own world, not in this one.
        fresh.world.input().fingerDown({640 + c.offset.x, static_cast<float>(kH) - (360 + c.offset.y)});
        fresh.frames(2);
        EXPECT_EQ(j->pressed, c.pressed) << c.what;
        EXPECT_NEAR(j->GetDirection().x, c.direction.x, 1e-4f) << c.what;
        EXPECT_NEAR(j->GetDirection().y, c.direction.y, 1e-4f) << c.what;
        EXPECT_NEAR(j->joystick_position.x, c.thumb.x, 1e-3f) << c.what;
        EXPECT_NEAR(j->joystick_position.y, c.thumb.y, 1e-3f) << c.what;
        // position1 is the base and position2 the thumb, kept apart by exactly the thumb's offset.
        EXPECT_EQ(j->position2, j->position1 + j->joystick_position) << c.what;
        // A scale of 0 makes the travel zero as well, and the direction must still come out
        // finite.
        EXPECT_TRUE(std::isfinite(j->direction.x) && std::isfinite(j->direction.y)) << c.what;
    }
}

TEST_F(InJoystickTest, DrawsBaseAndThumbWithThePressedTint) {
    pf::Object* o = world().createObject("stick");
    o->transform().setLocalPosition({0.5f, 0.5f, 0});
    o->transform().setLocalScale({0.5f, 0.5f, 1});
    auto* j = o->addComponent<in_joystick>();
    j->tex_joystick_back.ptr = std::make_shared<pf::Texture2D>(2, 2);
    j->tex_joystick.ptr = std::make_shared<pf::Texture2D>(2, 2);
    // The thumb is drawn at half the base size, 50 px against 100. Centred on (640, 360), that
    // gives corners at (615, 335) and (590, 310).
    j->size_diff = 0.5f;
    downGui({640, 360});
    frames(2);
    const auto& d = gui().drawList();
    // Stops the test before the indexing below if an entry is missing. The base comes first, so
    // the thumb is drawn over it, and only the thumb is darkened while pressed.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].rect, (pf::Rect{590, 310, 100, 100}));
    EXPECT_FLOAT_EQ(d[0].color.r, 1.f);
    EXPECT_EQ(d[1].rect, (pf::Rect{615, 335, 50, 50}));
    EXPECT_FLOAT_EQ(d[1].color.r, 0.5f);
}

}  // namespace
}  // namespace city
