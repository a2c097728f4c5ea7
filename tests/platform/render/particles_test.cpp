// Particles: emit and the particle cap, steady counts from rate and lifetime, stop, pause, the end of a
// system that does not loop, play on activation, time scale 0, seeded determinism, and drawing.
#include <gtest/gtest.h>

#include "platform/render/particle_system.h"
#include "tests/platform/render/render_test_util.h"

namespace pf {
namespace {

class ParticlesTest : public rendertest::RenderTest {
  protected:
    static constexpr float kStep = 0.125f;  // exact in binary: lifetimes end on whole steps
    ParticleSystem* makeSystem(bool playOnAwake = true) {
        Object* o = world.createObject("fx");
        o->transform().setPosition({0, 0, 10});
        o->setActive(false);
        auto* p = o->addComponent<ParticleSystem>();
        p->playOnAwake = playOnAwake;
        p->rateOverTime = 8;
        p->startLifetime = 1;
        p->startSpeed = 2;
        o->setActive(true);
        return p;
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) world.frame(kStep);
    }
};

TEST_F(ParticlesTest, EmitAddsParticlesUpToTheCap) {
    ParticleSystem* p = makeSystem(false);
    EXPECT_FALSE(p->isPlaying());
    p->emit(5);
    EXPECT_EQ(p->particleCount(), 5);
    p->maxParticles = 7;
    p->emit(5);
    EXPECT_EQ(p->particleCount(), 7);
    p->emit(-3);
    EXPECT_EQ(p->particleCount(), 7);
    for (const Particle& q : p->particles()) {
        EXPECT_NEAR(q.velocity.length(), 2, 1e-5f);
        EXPECT_GT(q.velocity.z, 2 * std::cos(radians(25.0f)) - 1e-4f);  // inside the cone about forward
        EXPECT_EQ(q.remainingLifetime, 1);
    }
    // Emitted particles live out their lifetime without the system playing.
    step(7);
    EXPECT_EQ(p->particleCount(), 7);
    step(1);
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_FALSE(p->isPlaying());
}

TEST_F(ParticlesTest, RateAndLifetimeGiveASteadyCountAndStopLetsThemDie) {
    ParticleSystem* p = makeSystem();
    EXPECT_TRUE(p->isPlaying());
    const int expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8};
    for (int n : expected) {
        step();
        EXPECT_EQ(p->particleCount(), n);
    }
    EXPECT_TRUE(p->isEmitting());
    p->stop();
    EXPECT_FALSE(p->isPlaying());
    EXPECT_TRUE(p->isAlive());
    step();
    EXPECT_EQ(p->particleCount(), 7);
    step(7);
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_FALSE(p->isAlive());

    // Emission off: playing, but nothing new.
    p->emissionEnabled = false;
    p->play();
    step(4);
    EXPECT_TRUE(p->isPlaying());
    EXPECT_EQ(p->particleCount(), 0);
}

TEST_F(ParticlesTest, PauseFreezesAndPlayResumes) {
    ParticleSystem* p = makeSystem();
    step(3);
    const Vec3 where = p->particles()[0].position;
    p->pause();
    EXPECT_TRUE(p->isPaused());
    EXPECT_FALSE(p->isPlaying());
    step(20);
    EXPECT_EQ(p->particleCount(), 3);
    EXPECT_EQ(p->particles()[0].position, where);
    p->play();
    step();
    EXPECT_EQ(p->particleCount(), 4);
    EXPECT_NE(p->particles()[0].position, where);
}

TEST_F(ParticlesTest, ANonLoopingSystemStopsWhenItsDurationPassedAndItsParticlesDied) {
    ParticleSystem* p = makeSystem();
    p->loop = false;
    p->duration = 0.5f;
    step(4);  // 0.5 s: four particles emitted
    EXPECT_EQ(p->particleCount(), 4);
    EXPECT_FALSE(p->isEmitting());
    EXPECT_TRUE(p->isPlaying());
    step(4);  // 1.0 s: no new ones, all four still alive
    EXPECT_EQ(p->particleCount(), 4);
    EXPECT_TRUE(p->isPlaying());
    step(1);  // the first one's second of life is over
    EXPECT_EQ(p->particleCount(), 3);
    EXPECT_TRUE(p->isPlaying());
    step(3);  // 1.5 s: the last one died
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->time(), 0.5f);
    // Playing again starts a new run.
    p->play();
    step();
    EXPECT_EQ(p->particleCount(), 1);
}

TEST_F(ParticlesTest, PlaysOnActivationAndNotAtTimeScaleZero) {
    ParticleSystem* p = makeSystem();
    p->stop();
    p->object().setActive(false);
    p->object().setActive(true);
    EXPECT_TRUE(p->isPlaying());

    world.time().timeScale = 0;
    step(10);
    EXPECT_EQ(p->particleCount(), 0);
    world.time().timeScale = 1;
    step(2);
    EXPECT_EQ(p->particleCount(), 2);

    // An inactive object's system does not advance.
    p->object().setActive(false);
    step(10);
    EXPECT_EQ(p->particleCount(), 2);
}

TEST_F(ParticlesTest, SameSeedSameParticles) {
    auto run = [](uint64_t seed) {
        World w(seed);
        Object* o = w.createObject("fx");
        auto* p = o->addComponent<ParticleSystem>();
        p->simulationSpace = ParticleSimulationSpace::World;
        p->gravityModifier = 1;
        for (int i = 0; i < 20; ++i) w.frame(1.0f / 30.0f);
        std::vector<Vec3> out;
        for (const Particle& q : p->particles()) out.push_back(q.position);
        return out;
    };
    const auto a = run(11), b = run(11), c = run(12);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(ParticlesTest, ParticlesDrawAsCameraFacingQuadsAndDecideVisibility) {
    registerComponent<rendertest::VisibilityProbe>();
    makeCamera("cam");
    ParticleSystem* p = makeSystem();
    p->startSpeed = 0;
    p->startSize = 0.5f;
    p->startColor = Color(1, 0.5f, 0, 1);
    auto* probe = p->object().addComponent<rendertest::VisibilityProbe>();
    step(2);
    ASSERT_EQ(backend().draws().size(), 1u);
    const auto& d = backend().draws()[0];
    EXPECT_EQ(d.kind, DrawKind::Particles);
    EXPECT_EQ(d.material->shaderName(), "Particles/Default");
    EXPECT_EQ(d.mesh->vertexCount(), 8);
    EXPECT_EQ(d.mesh->colors()[0], Color(1, 0.5f, 0, 1));
    rendertest::expectNear(d.mesh->bounds().size(), {0.5f, 0.5f, 0}, 1e-5f);
    rendertest::expectNear(d.mesh->bounds().center, {0, 0, 10}, 1e-5f);
    EXPECT_EQ(probe->visible, 1);

    // With its particles gone the system draws nothing and is no longer visible.
    p->stop();
    step(8);
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_TRUE(backend().draws().empty());
    EXPECT_EQ(probe->invisible, 1);
}

}  // namespace
}  // namespace pf
