/*
 * Covers the components that remove short-lived objects, either after a set time or once a
 * particle effect is over or out of view. Each test holds a pf::Ref, which turns false when its
 * object is destroyed, and steps the world to just before and just after the expected moment. The
 * particle tests add a camera, because visibility decides one of the outcomes.
 */
#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "platform/render/particle_system.h"
#include "platform/render/render_system.h"
#include "tests/support/game_world.h"
#include "weapons/DestroyAfterSeconds.h"
#include "weapons/DestroyFinishedParticles.h"
#include "weapons/MGE_destroyThisTimed.h"

namespace city {
namespace {

TEST(Cleanup, TimedComponentsDestroyTheirObjectAfterTheirTime) {
    struct Case {
        const char* name;
        float seconds;
        bool mge;  // MGE_destroyThisTimed, else DestroyAfterSeconds
    };
    for (const Case& c :
         {Case{"DestroyAfterSeconds 1.5 s", 1.5f, false}, Case{"MGE_destroyThisTimed 1 s", 1, true},
          Case{"MGE_destroyThisTimed default", -1, true}}) {
        SCOPED_TRACE(c.name);
        test::GameWorld g;
        pf::Object* o = g.world.createObject("effect");
        float life = c.seconds;
        if (c.mge) {
            auto* d = o->addComponent<MGE_destroyThisTimed>();
            // A negative time means the component keeps its default, which is then read back as
            // the expected life.
            if (c.seconds >= 0)
                d->destroyTime = c.seconds;
            else
                life = d->destroyTime;
        } else {
            o->addComponent<DestroyAfterSeconds>()->lifetime = c.seconds;
        }
        pf::Ref<pf::Object> ref = o;
        const int frames = static_cast<int>(life * 50);  // 0.02 s frames
        // Two frames of slack on either side absorb rounding: for 1.5 s, 75 frames are due, so the
        // object must live after 73 and be gone after 77.
        for (int i = 0; i < frames - 2; ++i) g.world.frame(0.02f);
        EXPECT_TRUE(ref);
        for (int i = 0; i < 4; ++i) g.world.frame(0.02f);
        EXPECT_FALSE(ref);
    }
}

struct ParticleWorld : test::GameWorld {
    pf::Camera* camera = nullptr;

    ParticleWorld() {
        pf::RenderSystem::install(world);
        pf::Object* cam = world.createObject("Main Camera");
        camera = cam->addComponent<pf::Camera>();
    }

    // A one-off burst 10 m in front of the camera (or behind it).
    pf::Object* burst(float z, float lifetime) {
        // Emits for 0.1 s at 100 a second, about ten particles, so the last one dies near 0.1 s
        // plus the lifetime. Looping is off because a looping system would not finish.
        pf::Object* o = world.createObject("burst");
        o->transform().setPosition({0, 0, z});
        auto* ps = o->addComponent<pf::ParticleSystem>();
        ps->loop = false;
        ps->duration = 0.1f;
        ps->rateOverTime = 100;
        ps->startLifetime = lifetime;
        ps->startSpeed = 0.5f;
        ps->startSize = 0.2f;
        o->addComponent<DestroyFinishedParticles>();
        return o;
    }
};

TEST(Cleanup, FinishedParticlesDestroyTheirObjectOnceTheSystemStops) {
    ParticleWorld w;
    pf::Ref<pf::Object> o = w.burst(10, 0.5f);
    w.frames(12);  // 0.2 s: the last particles still fly
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->getComponent<pf::ParticleSystem>()->isPlaying());
    // burst() does not set this field; the component finds the system on its own object.
    EXPECT_EQ(o->getComponent<DestroyFinishedParticles>()->thisParticleSystem.get(),
              o->getComponent<pf::ParticleSystem>());
    // 52 frames in all, about 0.87 s, against an expected end near 0.6 s.
    w.frames(40);  // past 0.6 s
    EXPECT_FALSE(o);
}

TEST(Cleanup, FinishedParticlesGoAsSoonAsNoCameraSeesThem) {
    ParticleWorld w;
    pf::Ref<pf::Object> seen = w.burst(10, 5);
    pf::Ref<pf::Object> behind = w.burst(-10, 5);  // never seen, so it waits for its particles
    // The first burst has to be seen before it can go out of view. With a lifetime of 5 s, neither
    // system can finish within this test.
    w.frames(5);
    ASSERT_TRUE(seen);
    ASSERT_TRUE(behind);
    // The camera turns away.
    w.camera->transform().setEulerAngles({0, 180, 0});
    // The half turn swaps the two bursts: the one at z = 10 leaves the view, while the one at z =
    // -10 enters it and stays.
    w.frames(2);
    EXPECT_FALSE(seen);
    EXPECT_TRUE(behind);
}

// With no particle system to watch, the component must neither fail nor treat the missing system
// as finished.
TEST(Cleanup, FinishedParticlesWithoutASystemKeepTheirObject) {
    test::GameWorld g;
    pf::Object* o = g.world.createObject("empty");
    o->addComponent<DestroyFinishedParticles>();
    pf::Ref<pf::Object> ref = o;
    g.frames(10);
    EXPECT_TRUE(ref);
}

}  // namespace
}  // namespace city
