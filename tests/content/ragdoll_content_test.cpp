// The ragdoll switch on the generated people: it gathers the rig's limb bodies and colliders, a fall hands
// the limbs to physics, and the get-up gives the body back to the capsule and the animator.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "characters/sc_RagDoll1.h"
#include "characters/sc_man.h"
#include "platform/anim/animator.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "tests/support/game_world.h"

namespace city {
namespace {

const std::string kBuildList = std::string(CITY_CONTENT_DIR) + "/buildlist.json";

TEST(RagdollContent, AGeneratedPersonFallsLimpAndGetsUpAgain) {
    test::GameWorld g;
    ASSERT_EQ(g.scenes->loadBuildList(kBuildList), std::nullopt);
    ASSERT_EQ(g.scenes->loadNow("City"), std::nullopt);
    pf::Object* o = g.world.find("man_civilian_a");
    ASSERT_NE(o, nullptr);
    auto* man = o->getComponent<sc_man>();
    auto* rag = o->getComponent<sc_RagDoll1>();
    ASSERT_TRUE(man && rag);
    g.frames(10);

    // The person's own body and its 11 limbs; the body capsule and the limbs' shapes.
    EXPECT_EQ(rag->rbs.size(), 12u);
    EXPECT_EQ(rag->ragDollBoxCollider.size() + rag->ragDollSphereCollider.size() +
                  rag->ragDollCapsuleCollider.size(),
              12u);
    EXPECT_EQ(rag->CapsulBodyCollider.get(), o->getComponent<pf::CapsuleCollider>());
    auto limbsDynamic = [&] {
        int n = 0;
        for (const auto& rb : rag->rbs)
            if (&rb->object() != o && !rb->isKinematic) ++n;
        return n;
    };
    pf::Transform* calf = o->transform().find("Root_int/Body_int/Thigh_L/Calf_L");
    ASSERT_NE(calf, nullptr);
    const pf::Vec3 calfRest = calf->localPosition();
    EXPECT_EQ(limbsDynamic(), 0);

    const float yaw0 = o->transform().eulerAngles().y;
    man->RagDoll();
    g.frames(1);
    EXPECT_EQ(limbsDynamic(), 11);
    EXPECT_FALSE(rag->CapsulBodyCollider->enabled());
    EXPECT_TRUE(o->getComponent<pf::Rigidbody>()->isKinematic);
    EXPECT_FALSE(o->getComponent<pf::Animator>()->enabled());

    g.frames(3 * 60);
    EXPECT_EQ(man->doing, doing_state::kStandUp);
    EXPECT_EQ(limbsDynamic(), 0);
    EXPECT_TRUE(rag->CapsulBodyCollider->enabled());
    EXPECT_FALSE(o->getComponent<pf::Rigidbody>()->isKinematic);
    EXPECT_TRUE(o->getComponent<pf::Animator>()->enabled());
    EXPECT_LT(pf::distance(calf->localPosition(), calfRest), 1e-3f) << "the limbs are back in their sockets";

    // The get-up clip plays to its end, then the person is free again.
    g.frames(3 * 60);
    EXPECT_NE(man->doing, doing_state::kStandUp);
    EXPECT_LE(man->can_doing, 1);
    // The get-up takes the root bone's heading plus a quarter turn; the body, put 0.3 m below the ground
    // found under the root bone, is back on the ground.
    EXPECT_NEAR(o->transform().eulerAngles().y, std::fmod(yaw0 + 90, 360.f), 0.5f);
    EXPECT_NEAR(o->transform().position().y, 0, 0.05f);
}

}  // namespace
}  // namespace city
