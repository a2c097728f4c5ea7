/*
 * Hangs a board in the air, lets the element turn it into a jointed rigid body, then pushes it and
 * looks whether it stays up or comes down. Each test builds its own world and runs at least one
 * frame before reading the body or the joint, because the element creates them only once it
 * starts. Where height is checked, about 3 m means the joint held and under 1 m means it gave way.
 */
#include "weapons/sc_destroy_element.h"

#include <gtest/gtest.h>

#include "platform/physics/colliders.h"
#include "platform/physics/joints.h"
#include "platform/physics/rigidbody.h"
#include "tests/support/game_world.h"

namespace city {
namespace {

// A board of 1 x 0.2 x 0.1 m hanging 3 m above the ground, made breakable.
struct BoardWorld : test::GameWorld {
    pf::Object* board = nullptr;
    sc_destroy_element* element = nullptr;

    explicit BoardWorld(bool freeze = false) {
        pf::Object* ground = world.createObject("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->addComponent<pf::BoxCollider>()->size = {50, 1, 50};
        board = world.createObject("Board");
        board->transform().setPosition({0, 3, 0});
        board->addComponent<pf::BoxCollider>()->size = {1, 0.2f, 0.1f};
        element = board->addComponent<sc_destroy_element>();
        // Set before the first frame: the element does its work and is gone within that frame, so
        // a later change would have no effect.
        element->freeze_rot = freeze;
    }
    float height() const { return board->transform().position().y; }
    pf::Rigidbody* body() const { return board->getComponent<pf::Rigidbody>(); }
    // A push held for `steps` fixed steps of 0.02 s, at the board's end (so it also twists it).
    void push(pf::Vec3 force, int steps) {
        for (int i = 0; i < steps; ++i) {
            body()->addForceAtPosition(force, board->transform().position() + pf::Vec3{0.5f, 0, 0});
            world.frame(0.02f);
        }
    }
};

TEST(BreakablePiece, BecomesAJointedBodyAndRemovesItself) {
    BoardWorld w;
    // A Ref reads as false once its component is destroyed, while the raw pointer in `w.element`
    // would dangle.
    pf::Ref<sc_destroy_element> ref = w.element;
    w.frames(1);
    EXPECT_FALSE(ref);
    ASSERT_NE(w.body(), nullptr);
    EXPECT_FLOAT_EQ(w.body()->mass, 30);
    EXPECT_EQ(w.body()->constraints, pf::kFreezeNone);
    auto* joint = w.board->getComponent<pf::FixedJoint>();
    ASSERT_NE(joint, nullptr);
    EXPECT_FLOAT_EQ(joint->breakForce, 2000);
    EXPECT_FLOAT_EQ(joint->breakTorque, 2000);
    // With no connected body the joint holds the board to the world itself.
    EXPECT_FALSE(joint->connectedBody);
    w.frames(60);
    EXPECT_NEAR(w.height(), 3, 0.01f);
}

TEST(BreakablePiece, FrozenRotationIsKept) {
    BoardWorld w(true);
    w.frames(1);
    ASSERT_NE(w.body(), nullptr);
    EXPECT_EQ(w.body()->constraints & pf::kFreezeRotation, pf::kFreezeRotation);
}

TEST(BreakablePiece, StaysUnderSmallBumpsAndFallsAboveTheBreakForce) {
    struct Case {
        const char* name;
        pf::Vec3 force;  // N, held for 5 steps
        bool falls;
    };
    const Case cases[] = {
        {"a light push", {0, 0, 300}, false},
        {"a firm push", {0, 0, 1200}, false},
        {"a blow far above the limit", {0, 0, 20000}, true},
        {"a blow from above", {0, -20000, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardWorld w;
        w.frames(2);
        ASSERT_NE(w.board->getComponent<pf::FixedJoint>(), nullptr);
        // The push acts 0.5 m from the centre. 1200 N gives a torque of 600 N m, so both values
        // stay under 2000; 20000 N gives 10000 N m and passes both limits.
        w.push(c.force, 5);
        // 90 frames are 1.5 s, and a free fall from 3 m takes about 0.8 s.
        w.frames(90);
        EXPECT_EQ(w.board->getComponent<pf::FixedJoint>() == nullptr, c.falls);
        if (c.falls)
            EXPECT_LT(w.height(), 1);
        else
            EXPECT_NEAR(w.height(), 3, 0.05f);
    }
}

}  // namespace
}  // namespace city
