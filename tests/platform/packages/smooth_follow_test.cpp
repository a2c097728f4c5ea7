// The smooth-follow camera: it settles behind and above a target that moves and turns, eases toward it at
// its damping rates, and does nothing while disabled or without a target. Frames of 1/60 s.
#include "platform/packages/smooth_follow.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/scalar.h"
#include "platform/packages/registration.h"
#include "platform/runtime/world.h"

namespace pf {
namespace {

constexpr float kDt = 1.f / 60;

struct Rig {
    World w;
    Object* target;
    Object* cam;
    SmoothFollow* follow;
    Rig() {
        registerPackageComponents();
        target = w.createObject("target");
        cam = w.createObject("camera");
        cam->transform().setPosition({0, 1, -3});
        follow = cam->addComponent<SmoothFollow>();
        follow->target = Ref<Transform>(&target->transform());
    }
    Vec3 camPos() const { return cam->transform().position(); }
};

testing::AssertionResult near(Vec3 a, Vec3 b, float tol) {
    if (distance(a, b) <= tol) return testing::AssertionSuccess();
    return testing::AssertionFailure() << toString(a) << " vs " << toString(b);
}

TEST(SmoothFollow, SettlesBehindAndAboveAMovingTurningTarget) {
    struct Case {
        const char* name;
        float yaw;  // the target's, degrees
        Vec3 velocity;
    };
    const Case cases[] = {
        {"still", 0, {}},
        {"driving ahead", 0, {0, 0, 5}},
        {"turned right, driving right", 90, {5, 0, 0}},
        {"turned around, climbing", 180, {0, 1, -3}},
    };
    for (const Case& c : cases) {
        Rig r;
        r.target->transform().setRotation(Quat::euler(0, c.yaw, 0));
        for (int i = 0; i < 600; ++i) {
            r.target->transform().setPosition(r.target->transform().position() + c.velocity * kDt);
            r.w.frame(kDt);
            Vec3 t = r.target->transform().position();
            // Always exactly `distance` behind on the ground plane, and looking at the target.
            ASSERT_NEAR(horizontalDistance(r.camPos(), t), 10, 1e-3f) << c.name << " frame " << i;
            ASSERT_TRUE(near(r.cam->transform().forward(), (t - r.camPos()).normalized(), 1e-4f)) << c.name;
        }
        Vec3 t = r.target->transform().position();
        Vec3 behind = t - Quat::euler(0, c.yaw, 0) * Vec3::forward() * 10;
        // A climbing target is trailed in height by its climb rate over the height damping.
        float lag = c.velocity.y / r.follow->heightDamping;
        EXPECT_TRUE(near(r.camPos(), {behind.x, t.y + 5 - lag, behind.z}, 0.05f)) << c.name;
    }
}

TEST(SmoothFollow, EasesYawAndHeightAtTheDampingRates) {
    Rig r;
    r.follow->rotationDamping = 3;
    r.follow->heightDamping = 2;
    r.target->transform().setRotation(Quat::euler(0, 90, 0));
    r.w.frame(kDt);
    // From yaw 0 and height 1 toward yaw 90 and height 5: 3 / 60 and 2 / 60 of each gap.
    EXPECT_NEAR(r.cam->transform().eulerAngles().y, 90 * 3 * kDt, 1e-2f);
    EXPECT_NEAR(r.camPos().y, 1 + 4 * 2 * kDt, 1e-4f);
}

TEST(SmoothFollow, DoesNothingWhileDisabledOrWithoutATarget) {
    struct Case {
        const char* name;
        bool disable, dropTarget, destroyTarget;
    };
    const Case cases[] = {
        {"disabled", true, false, false},
        {"no target", false, true, false},
        {"target destroyed", false, false, true},
    };
    for (const Case& c : cases) {
        Rig r;
        for (int i = 0; i < 30; ++i) r.w.frame(kDt);
        Vec3 at = r.camPos();
        Quat facing = r.cam->transform().rotation();
        if (c.disable) r.follow->setEnabled(false);
        if (c.dropTarget) r.follow->target = nullptr;
        if (c.destroyTarget) r.w.destroy(r.target);
        for (int i = 0; i < 30; ++i) {
            if (!c.destroyTarget) r.target->transform().translate({0.2f, 0.1f, 0.3f});
            r.w.frame(kDt);
        }
        EXPECT_EQ(r.camPos(), at) << c.name;
        EXPECT_EQ(r.cam->transform().rotation(), facing) << c.name;
    }
}

}  // namespace
}  // namespace pf
