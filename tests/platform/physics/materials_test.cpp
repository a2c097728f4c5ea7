// Physic materials in contacts: the two sides' bounce combined by the stronger combine mode, kept per world.
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace pf {
namespace {

// Drops a ball onto a box and reads the restitution back from how high the ball climbs again.
// BounceWorld builds the pair from two Side values, and its reboundHeight steps the world and
// returns the peak. One test runs a table of mode pairs through it; the other steps two worlds in
// turn by hand, to show that each keeps its own combine rule and that Bullet's process-wide
// callbacks stay in place.
struct Side {
    float bounce;
    FrictionCombine mode;
};

// A ball dropped from 2 m onto a box: the highest point it climbs back to after its first bounce.
struct BounceWorld {
    World w{3};
    Object* ball = nullptr;
    BounceWorld(Side ballSide, Side groundSide) {
        registerPhysicsComponents();
        auto mat = [](Side s) {
            auto m = PhysicMaterial::make("m", 0.6f, s.bounce);
            m->bounceCombine = s.mode;
            return m;
        };
        Object* ground = w.createObject("ground");
        // The box is 1 m thick around y -0.5, so its top is at y 0 and heights can be read
        // straight from the ball's position.
        ground->transform().setPosition({0, -0.5f, 0});
        auto* box = ground->addComponent<BoxCollider>();
        box->size = {20, 1, 20};
        box->material.ptr = mat(groundSide);
        ball = w.createObject("ball");
        ball->transform().setPosition({0, 2.5f, 0});
        auto* sphere = ball->addComponent<SphereCollider>();
        sphere->material.ptr = mat(ballSide);
        ball->addComponent<Rigidbody>()->angularDrag = 0;
    }
    // Runs 150 frames of 0.02 s, 3 s in all. Heights count only once the speed has turned upward,
    // or the 2 m start would be the maximum; a ball that never rises gives 0.
    float reboundHeight() {
        float top = 0;
        bool falling = true;
        for (int i = 0; i < 150; ++i) {
            w.frame(0.02f);
            float v = ball->getComponent<Rigidbody>()->velocity.y;
            if (falling && v > 0) falling = false;
            if (!falling) top = std::max(top, ball->transform().position().y - 0.5f);
        }
        return top;
    }
};

TEST(PhysicsMaterials, BounceCombinesByTheStrongerModeOfTheTwoSides) {
    struct Case {
        const char* name;
        Side ball, ground;
        float combined;  // the restitution the modes give
    };
    // The pairs are chosen so that the weaker mode would give another number: 0.8 and 0.2 average
    // to 0.5 but their minimum is 0.2, and 0.8 times 0.5 is 0.4 where the minimum would be 0.5.
    const Case cases[] = {
        {"neither bounces", {0, FrictionCombine::Average}, {0, FrictionCombine::Average}, 0},
        {"average", {0.8f, FrictionCombine::Average}, {0, FrictionCombine::Average}, 0.4f},
        {"minimum", {0.8f, FrictionCombine::Minimum}, {0.2f, FrictionCombine::Average}, 0.2f},
        {"multiply", {0.8f, FrictionCombine::Multiply}, {0.5f, FrictionCombine::Minimum}, 0.4f},
        {"maximum on either side", {0, FrictionCombine::Average}, {0.8f, FrictionCombine::Maximum}, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BounceWorld w(c.ball, c.ground);
        // A rebound climbs the drop height times the restitution squared (2 m fall).
        float expected = 2.f * c.combined * c.combined;
        // For 0.8 the expected climb is 1.28 m, give or take 0.25; for 0 only the fixed 0.06 is
        // left.
        EXPECT_NEAR(w.reboundHeight(), expected, 0.06f + expected * 0.15f);
    }
}

TEST(PhysicsMaterials, EachWorldCombinesOnItsOwnAndBulletsProcessHooksStayAsTheyWere) {
    // Taken before either world exists, so that a callback replaced while building them would
    // show.
    auto friction = gCalculateCombinedFrictionCallback;
    auto restitution = gCalculateCombinedRestitutionCallback;
    auto bouncy = std::make_unique<BounceWorld>(Side{0, FrictionCombine::Average},
                                                Side{0.8f, FrictionCombine::Maximum});
    auto dull = std::make_unique<BounceWorld>(Side{0.8f, FrictionCombine::Minimum},
                                              Side{0, FrictionCombine::Average});
    EXPECT_EQ(gCalculateCombinedFrictionCallback, friction);
    EXPECT_EQ(gCalculateCombinedRestitutionCallback, restitution);
    // Stepped in turn, each keeps its own rule.
    float topBouncy = 0, topDull = 0;
    for (int i = 0; i < 150; ++i) {
        bouncy->w.frame(0.02f);
        dull->w.frame(0.02f);
        // The first 41 frames (0.82 s) are left out because the ball is still on its first fall
        // there, and that height would pass for a rebound.
        if (i > 40) {
            topBouncy = std::max(topBouncy, bouncy->ball->transform().position().y - 0.5f);
            topDull = std::max(topDull, dull->ball->transform().position().y - 0.5f);
        }
    }
    EXPECT_GT(topBouncy, 0.8f);
    EXPECT_LT(topDull, 0.05f);
}

}  // namespace
}  // namespace pf
