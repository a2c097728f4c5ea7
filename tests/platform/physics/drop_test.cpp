/*
 * Drops a box and an upright capsule onto a static slab, runs 300 frames of 1/60 s, then checks
 * their resting heights and that a ray cast down from above finds the box.
 */
#include <gtest/gtest.h>

#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace pf {
namespace {

struct DropWorld {
    World w{7};
    DropWorld() {
        registerPhysicsComponents();
        Object* ground = w.createObject("ground");
        ground->addComponent<BoxCollider>()->size = {20, 1, 20};
        // The collider is 1 thick, so a centre at -0.5 puts its top face at y = 0.
        ground->transform().setPosition({0, -0.5f, 0});
    }
};

TEST(PhysicsDrop, BoxAndCapsuleComeToRestOnTheGround) {
    DropWorld d;
    Object* box = d.w.createObject("box");
    box->transform().setPosition({0, 3, 0});
    box->addComponent<BoxCollider>();
    auto* rb = box->addComponent<Rigidbody>();
    Object* cap = d.w.createObject("capsule");
    cap->transform().setPosition({3, 4, 0});
    cap->addComponent<CapsuleCollider>();  // radius 0.5, height 2
    auto* rb2 = cap->addComponent<Rigidbody>();
    // Without this the capsule could tip over and rest with its centre at 0.5, not 1.
    rb2->constraints = kFreezeRotation;
    for (int i = 0; i < 300; ++i) d.w.frame(1.f / 60);
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.05f);
    EXPECT_NEAR(cap->transform().position().y, 1.0f, 0.05f);
    EXPECT_LT(rb->velocity.length(), 0.05f);
    auto hit = PhysicsWorld::of(d.w)->raycast({0, 10, 0}, Vec3::down());
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 1.0f, 0.05f);
    EXPECT_EQ(hit->transform.get(), &box->transform());
}

}  // namespace
}  // namespace pf
