#include <gtest/gtest.h>

#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/scene_manager.h"

namespace pf {
namespace {

// The physics components load from a scene file like any other and simulate from their file values.
TEST(PhysicsScene, ASceneFileDropsItsCrateOntoItsTerrain) {
    registerPhysicsComponents();
    World w(3);
    auto& scenes = SceneManager::install(w);
    auto err = scenes.loadNow(std::string(CITY_FIXTURES) + "/physics_drop.scene.json");
    ASSERT_FALSE(err) << *err;
    for (int i = 0; i < 240; ++i) w.frame(1.f / 60);
    Object* crate = w.find("crate");
    ASSERT_TRUE(crate);
    EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.05f);
    EXPECT_NEAR(crate->getComponent<Rigidbody>()->mass, 50.f, 0.f);
    auto* p = PhysicsWorld::of(w);
    ASSERT_TRUE(p);
    // The trigger sits on "Ignore Raycast": the default mask does not see it, so the ray finds the crate.
    auto hit = p->raycast({0, 10, 0}, Vec3::down());
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->transform->object(), crate);
    auto wall = p->raycast({0, 2, 0}, Vec3::right(), 100.f, 1u << 11);
    ASSERT_TRUE(wall);
    EXPECT_NEAR(wall->distance, 4.5f, 1e-3f);
}

}  // namespace
}  // namespace pf
