// The harbour basin as the content generator builds it, loaded into a game world on flat ground: its
// shape, its water volume, and what happens in it: a person walks up the ramp, off the quay into the
// water, swims to the far end and walks out and down again; off the quay's side a parachute opens in the
// fall; a car-sized body floats low.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "content/generator/content.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/scene_io.h"
#include "tests/characters/man_world.h"
#include "tests/support/temp_dir.h"
#include "vehicles/sc_water_physic.h"

namespace city {
namespace {

constexpr float kSurface = citygen::kHarbourSurface;
constexpr float kGravity = 9.81f;

class Harbour : public ::testing::Test {
  protected:
    void SetUp() override {
        {
            citygen::Content c(dir_.path());
            citygen::makeMeshesAndMaterials(c);
            citygen::makeSounds(c);
            c.addTemplate("harbour", citygen::buildHarbour(c));
            c.writeBuildList();
            ASSERT_FALSE(c.failed()) << c.error();
        }
        ASSERT_EQ(g.scenes->loadBuildList(dir_.file("buildlist.json")), std::nullopt);
        auto t = g.scenes->assets().get<pf::Template>("harbour");
        ASSERT_TRUE(t);
        root = pf::instantiate(g.world, *t);
        ASSERT_TRUE(root);
        pf::Transform* w = root->transform().find("Water");
        ASSERT_TRUE(w);
        water = &w->object();
        physic = water->getComponent<sc_water_physic>();
        ASSERT_TRUE(physic);
    }

    // The height of the solid ground under (x, z), triggers left out.
    float groundAt(float x, float z = 0) {
        auto h = pf::PhysicsWorld::of(g.world)->raycast({x, 30, z}, pf::Vec3::down(), 60,
                                                        pf::kDefaultQueryMask, pf::QueryTriggers::Ignore);
        return h ? h->point.y : -100;
    }

    pf::test::TempDir dir_{"citygame_harbour"};
    test::ManWorld g;  // flat ground at y = 0 stands for the city's terrain
    pf::Object* root = nullptr;
    pf::Object* water = nullptr;
    sc_water_physic* physic = nullptr;
};

TEST_F(Harbour, TheWaterVolumeHasItsOriginAtTheSurfaceAndLiftsAboveGravity) {
    EXPECT_FLOAT_EQ(water->transform().position().y, kSurface);
    EXPECT_EQ(water->layer(), 0) << "water is the one gameplay volume rays see";
    auto* volume = water->getComponent<pf::BoxCollider>();
    ASSERT_TRUE(volume);
    EXPECT_TRUE(volume->isTrigger);
    EXPECT_EQ(volume->materialName(), "Water (Instance)");
    const pf::Bounds b = volume->bounds();
    EXPECT_LT(b.min().y, 0.1f) << "from the floor";
    EXPECT_GT(b.max().y, kSurface) << "to above the surface";
    // Above gravity even in the band under the surface, so bodies come up; not far above, so they ride
    // the surface instead of jumping out of it.
    EXPECT_GT(physic->force - 0.5f, kGravity);
    EXPECT_LT(physic->force, 2 * kGravity);
    ASSERT_TRUE(physic->sound_hit);
    EXPECT_EQ(physic->sound_hit->name(), "splash");
}

TEST_F(Harbour, ARampLeadsUpToTheQuayAndASlopeOutOfTheBasinLeadsDownAgain) {
    const pf::Vec3 quay = root->transform().find("Quay")->position();
    const float quayTop = groundAt(quay.x);
    EXPECT_GT(quayTop, kSurface + 1) << "a drop to jump from";
    EXPECT_NEAR(groundAt(0.3f), 0, 0.2f) << "the ramp starts at the ground";
    // Rising all the way to the quay.
    float last = -1;
    for (float x = 1; x < quay.x - 3; x += 2) {
        const float y = groundAt(x);
        EXPECT_GT(y, last) << x;
        last = y;
    }
    const float nearEnd = quay.x + 5;
    EXPECT_NEAR(groundAt(nearEnd), 0.05f, 0.1f) << "the basin's floor below the quay";
    EXPECT_GT(groundAt(nearEnd + 15), 1) << "the slope out rises from the floor";
    const float rim = groundAt(root->transform().find("Rim")->position().x);
    EXPECT_GT(rim, kSurface) << "the rim stands out of the water";
    const pf::Vec3 down = root->transform().find("RampDown")->position();
    EXPECT_LT(groundAt(down.x + 5.5f), 0.5f) << "and the ramp outside comes back to the ground";
    EXPECT_LT(groundAt(0, 10), 0.01f) << "nothing beside the ramp";
}

TEST_F(Harbour, APersonWalksUpOffTheQuaySwimsAcrossAndWalksOut) {
    sc_man* m = g.person("walker", {.position = {-2, 0, 0}, .yaw = 90});
    bool swam = false, onQuay = false;
    float lowestFeet = 100;
    int frame = 0;
    for (; frame < 60 * 40; ++frame) {
        m->Run({0, 0, 1}, 90, false);
        g.frames(1);
        const pf::Vec3 p = m->transform().position();
        if (p.y > kSurface + 1.5f) onQuay = true;
        if (m->doing == doing_state::kSwim) {
            swam = true;
            lowestFeet = std::min(lowestFeet, p.y);
        }
        if (p.x > 60) break;
    }
    EXPECT_TRUE(onQuay);
    EXPECT_TRUE(swam);
    EXPECT_GT(lowestFeet, 0.3f) << "never standing on the floor of the basin";
    const pf::Vec3 p = m->transform().position();
    ASSERT_GT(p.x, 60) << "walked out and down after " << frame << " frames";
    EXPECT_NEAR(p.y, 0, 0.1f);
    EXPECT_NEAR(p.z, 0, 1) << "straight along the harbour";
    EXPECT_TRUE(m->grounded);
    EXPECT_EQ(m->doing, doing_state::kMove);
    EXPECT_FALSE(g.clipsOf(pf::AudioEvent::PointOneShot).empty()) << "splashes";
}

TEST_F(Harbour, OffTheQuaysSideAParachuteOpensInTheFallAndLandsOnTheGround) {
    const pf::Vec3 quay = root->transform().find("Quay")->position();
    sc_man* m = g.person("glider", {.position = {quay.x, groundAt(quay.x), 0}});
    pf::Object* chute = g.world.createObject("parachute", &m->transform());
    chute->setActive(false);
    m->parachute_ob = chute;
    m->GiveParachute();
    bool opened = false;
    for (int i = 0; i < 60 * 6; ++i) {
        if (!opened) m->Run({0, 0, 1}, 0, false);  // north, off the quay's side
        g.frames(1);
        if (!opened && m->doing == doing_state::kFall) {
            EXPECT_GT(m->transform().position().y, 1) << "still well above the ground";
            m->OpenParachute();
            opened = m->doing == doing_state::kParachute;
        }
    }
    EXPECT_TRUE(opened);
    EXPECT_NEAR(m->transform().position().y, 0, 0.1f) << "down beside the harbour";
    EXPECT_TRUE(m->grounded);
    EXPECT_FALSE(m->parachute);
    EXPECT_FALSE(chute->activeSelf());
}

TEST_F(Harbour, ACarSizedBodyFallingInSplashesLoudAndFloatsLow) {
    pf::Object* car = g.world.createObject("car");
    car->transform().setPosition(water->transform().position() + pf::Vec3{0, 3, 0});
    car->addComponent<pf::BoxCollider>()->size = {2, 1.5f, 4.5f};
    auto* rb = car->addComponent<pf::Rigidbody>();
    rb->mass = 1200;
    g.frames(60 * 10);
    const auto splashes = g.audio->records(pf::AudioEvent::PointOneShot);
    ASSERT_EQ(splashes.size(), 1u);
    EXPECT_EQ(splashes[0].clip, "splash");
    EXPECT_FLOAT_EQ(splashes[0].volume, 1) << "the loudest a one-shot plays";
    EXPECT_NEAR(rb->worldCenterOfMass().y, kSurface, 0.15f) << "half under";
    EXPECT_LT(rb->speed(), 0.5f);
}

}  // namespace
}  // namespace city
