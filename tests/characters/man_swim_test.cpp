// Swimming as the character runs it: the command, the stroke and the brake, the splashes of a moving
// swimmer, bare hands in the water and walking out once there is ground underfoot.
#include <gtest/gtest.h>

#include "platform/physics/rigidbody.h"
#include "tests/characters/man_world.h"

namespace city {
namespace {

using test::ManWorld;

constexpr float kStep = 0.02f;  // seconds: one fixed step a frame, so each frame's forces meet one step

pf::Rigidbody* bodyOf(sc_man* m) {
    return m->getComponent<pf::Rigidbody>();
}

// The body's own centre of mass, as set (the simulation takes it up at the next step).
float localCentreHeight(sc_man* m) {
    return bodyOf(m)->centerOfMass.y;
}

// A person held in the air (no gravity), so only the swim block moves it.
sc_man* swimmer(ManWorld& g, float yaw = 0) {
    sc_man* m = g.person("swimmer", {.position = {0, 20, 0}, .yaw = yaw});
    bodyOf(m)->useGravity = false;
    m->Swim();
    return m;
}

TEST(ManSwim, OnTheGroundNothingHappensInTheAirTheBodySwims) {
    ManWorld g;
    sc_man* standing = g.person("standing");
    const float before = localCentreHeight(standing);
    standing->Swim();
    EXPECT_EQ(standing->doing, doing_state::kIdle);
    EXPECT_NEAR(localCentreHeight(standing), before, 1e-4);

    sc_man* m = g.person("floating", {.position = {5, 20, 0}});
    m->swim_centr = 1.25f;
    m->Swim();
    EXPECT_EQ(m->doing, doing_state::kSwim);
    EXPECT_EQ(m->can_doing, 3);
    EXPECT_EQ(m->animator->getInt("doing"), 8);
    EXPECT_NEAR(localCentreHeight(m), 1.25f, 1e-4);
    EXPECT_FALSE(bodyOf(m)->automaticCenterOfMass);
    EXPECT_NEAR(bodyOf(m)->centerOfMass.x, 0, 1e-4);
    EXPECT_NEAR(bodyOf(m)->centerOfMass.z, 0, 1e-4);
}

TEST(ManSwim, WithoutInputTheSwimmerIsBrakedAndHearsNoSplash) {
    ManWorld g;
    sc_man* m = swimmer(g);
    bodyOf(m)->setVelocity({2, -1, 3});
    g.frames(1, kStep);
    // The brake of this frame waits for the next step.
    const pf::Vec3 v = bodyOf(m)->velocity;
    const pf::Vec3 f = bodyOf(m)->pending.force;
    EXPECT_NEAR(f.x, -v.x * 100, 1e-2);
    EXPECT_EQ(f.y, 0);
    EXPECT_NEAR(f.z, -v.z * 100, 1e-2);
    g.frames(180, kStep);
    EXPECT_LT(pf::Vec3(bodyOf(m)->velocity.x, 0, bodyOf(m)->velocity.z).length(), 0.1f);
    EXPECT_TRUE(g.clipsOf(pf::AudioEvent::PointOneShot).empty());
    EXPECT_FALSE(m->swim_particle);
}

TEST(ManSwim, AStrokeAlongTheCommandedDirectionAndASplashEveryFifthOfASecond) {
    ManWorld g;
    sc_man* m = swimmer(g, 90);
    float t = 0;
    std::vector<float> splashAt;
    size_t heard = 0;
    for (int i = 0; i < 90; ++i) {
        m->Run({0, 0, 1}, 90, false);
        g.frames(1, kStep);
        t += kStep;
        const auto clips = g.clipsOf(pf::AudioEvent::PointOneShot);
        for (; heard < clips.size(); ++heard) {
            EXPECT_TRUE(test::startsWith(clips[heard], "step_water_")) << clips[heard];
            splashAt.push_back(t);
        }
    }
    EXPECT_EQ(m->doing, doing_state::kSwim) << "Run does not end swimming";
    EXPECT_EQ(m->can_doing, 3);
    // The stroke: 5000 N along the blended direction, here the person's forward, world +x.
    const pf::Vec3 f = bodyOf(m)->pending.force;
    EXPECT_GT(f.x, 1000);
    EXPECT_NEAR(f.x, m->direction.z * 5000, 1);
    EXPECT_NEAR(f.z, 0, 1);
    EXPECT_GT(bodyOf(m)->velocity.x, 1);
    ASSERT_GE(splashAt.size(), 6u);
    // 0.2 s, and the frame or two until the delayed call fires and the next stroke schedules the next.
    for (size_t i = 1; i < splashAt.size(); ++i) {
        EXPECT_GE(splashAt[i] - splashAt[i - 1], 0.2f - 1e-4f) << i;
        EXPECT_LE(splashAt[i] - splashAt[i - 1], 0.2f + 2 * kStep + 1e-4f) << i;
    }
    EXPECT_EQ(m->direction_temp, pf::Vec3::zero());
    EXPECT_EQ(m->animator->getFloat("direction_z"), sc_man::RoundToHalf(m->direction.z));
}

TEST(ManSwim, ASwimmerPutsTheWeaponAway) {
    ManWorld g;
    sc_man* m = g.person("armed", {.position = {0, 20, 0}});
    auto* w = m->getComponent<sc_weapon>();
    ClassWeapon pistol;
    pistol.index = 1;
    pistol.type = 1;
    w->weapon = {ClassWeapon{}, pistol};
    w->weapon_index = 1;
    bodyOf(m)->useGravity = false;
    m->Swim();
    g.frames(1);
    EXPECT_EQ(w->weapon_index, 0);
}

TEST(ManSwim, GroundUnderfootEndsSwimmingAndTheCentreStays) {
    ManWorld g;
    sc_man* m = g.person("wader", {.position = {0, 5, 0}});
    m->Swim();
    ASSERT_EQ(m->doing, doing_state::kSwim);
    for (int i = 0; i < 120 && m->doing == doing_state::kSwim; ++i) g.frames(1);
    EXPECT_TRUE(m->grounded);
    EXPECT_NE(m->doing, doing_state::kSwim);
    EXPECT_LE(m->can_doing, 1);
    EXPECT_NEAR(localCentreHeight(m), m->swim_centr, 1e-4);
}

}  // namespace
}  // namespace city
