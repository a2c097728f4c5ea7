// A firefight's projectiles beside raw Bullet rays: a fixture city (ground, 100 box buildings, 50 capsule
// people, 20 cars of three boxes each) with 200 projectiles in flight at 500 m/s, each casting one ray per
// frame as long as its step. The same rays, from the same points, are then cast with Bullet's own
// btCollisionWorld::rayTest and ClosestRayResultCallback on the same Bullet world.
//
// Sections: timing; the fixture; flight alone (the goal figure); the whole frame with hits.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "app/registration/game_types.h"
#include "bench/bench_timing.h"
#include "core/sc_game.h"
#include "platform/audio/audio_system.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/scene_manager.h"
#include "weapons/sc_bullet.h"

namespace {

using bench::timed;

// ---- the fixture ----

constexpr float kDt = 1.f / 60.f;
constexpr int kProjectiles = 200;
constexpr float kSpeed = 500;     // m/s: 8.3 m a frame
constexpr float kHalfCity = 200;  // metres: the fight is inside x, z in -200..200
constexpr float kFlight = 150;    // metres a projectile flies before it is fired again
constexpr int kFrames = 600;      // per iteration

struct Firefight {
    pf::World w{1};
    pf::PhysicsWorld* pw = nullptr;
    city::sc_game* hub = nullptr;
    std::vector<pf::Ref<city::sc_bullet>> shots;
    std::vector<pf::Vec3> fired;  // where each shot was last fired from
    std::mt19937 rng{7};

    // `type` of the projectiles: 0 bullets (a hit plays its effect and removes the projectile), 3 a kind
    // whose hits cause nothing, so every projectile stays in flight and casts its ray every frame.
    explicit Firefight(int type) {
        static const bool registered = [] {
            city::registerGameTypes();
            return true;
        }();
        (void)registered;
        pf::SceneManager::install(w);
        pf::AudioSystem::install(w, "null");
        pw = &pf::PhysicsWorld::install(w);
        hub = w.createObject("Game")->addComponent<city::sc_game>();
        pf::Object* ground = w.createObject("ground");
        ground->transform().setPosition({0, -1, 0});
        ground->addComponent<pf::BoxCollider>()->size = {1000, 2, 1000};
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j) {
                pf::Object* b = w.createObject("building");
                const float x = -180 + 40.f * static_cast<float>(i), z = -180 + 40.f * static_cast<float>(j);
                b->transform().setPosition({x, 10, z});
                b->addComponent<pf::BoxCollider>()->size = {16, 20, 16};
            }
        std::uniform_real_distribution<float> u(-kHalfCity, kHalfCity);
        for (int i = 0; i < 50; ++i) {
            pf::Object* p = w.createObject("man");
            p->setTag("man");
            p->transform().setPosition({u(rng), 0, u(rng)});
            auto* rb = p->addComponent<pf::Rigidbody>();
            rb->mass = 70;
            rb->constraints = pf::kFreezeRotation;
            auto* c = p->addComponent<pf::CapsuleCollider>();
            c->center = {0, 1, 0};
            c->radius = 0.3f;
            c->height = 1.8f;
        }
        for (int i = 0; i < 20; ++i) {
            pf::Object* car = w.createObject("vehicle");
            car->transform().setPosition({u(rng), 0.6f, u(rng)});
            car->addComponent<pf::Rigidbody>()->mass = 1200;
            for (const pf::Vec3 at : {pf::Vec3{0, 0, 0}, pf::Vec3{0, 0.7f, -0.3f}, pf::Vec3{0, 0, 1.8f}}) {
                pf::Object* part = w.createObject("part", &car->transform());
                part->transform().setLocalPosition(at);
                part->addComponent<pf::BoxCollider>()->size = {1.8f, 0.7f, 2};
            }
        }
        for (int i = 0; i < kProjectiles; ++i) {
            pf::Object* o = w.createObject("projectile");
            auto* b = o->addComponent<city::sc_bullet>();
            b->game_sc = pf::Ref<city::sc_game>(hub);
            b->type = type;
            b->_speed = kSpeed;
            shots.emplace_back(b);
            fired.emplace_back();
            fire(static_cast<size_t>(i));
        }
        for (int i = 0; i < 60; ++i) w.frame(kDt);  // settled, started
    }

    // From 1.5 m up anywhere in the city, nearly level.
    void fire(size_t i) {
        city::sc_bullet* b = shots[i].get();
        if (!b) return;
        std::uniform_real_distribution<float> u(-kHalfCity, kHalfCity), yaw(0, 360), pitch(-3, 3);
        const pf::Vec3 from{u(rng), 1.5f, u(rng)};
        b->transform().setPosition(from);
        b->transform().setEulerAngles({pitch(rng), yaw(rng), 0});
        fired[i] = from;
    }

    // Fires again what has flown far enough; the writes reach the physics before the timed part.
    void reload() {
        for (size_t i = 0; i < shots.size(); ++i)
            if (city::sc_bullet* b = shots[i].get())
                if (pf::distance(b->transform().position(), fired[i]) > kFlight) fire(i);
        pw->sync();
    }
};

struct Ray {
    btVector3 from, to;
};

// ---- flight alone ----

// The projectiles' per-frame step (the ray and the move, hits causing nothing) against raw Bullet rays of
// the same lengths from the same points: x_raw is the goal figure (projectiles / raw rays).
void BM_ProjectileFlight(benchmark::State& s) {
    Firefight f(3);
    btDiscreteDynamicsWorld& dyn = f.pw->impl().dyn;
    std::vector<Ray> rays(kProjectiles);
    double projectiles = 0, raw = 0;
    long long hitsRaw = 0, casts = 0;
    for (auto _ : s) {
        const double before = projectiles;
        for (int frame = 0; frame < kFrames; ++frame) {
            f.reload();
            for (size_t i = 0; i < f.shots.size(); ++i) {
                const pf::Transform& t = f.shots[i]->transform();
                const pf::Vec3 from = t.position(), to = from + t.forward() * (kSpeed * kDt);
                rays[i] = {btVector3(from.x, from.y, from.z), btVector3(to.x, to.y, to.z)};
            }
            raw += timed([&] {
                for (const Ray& r : rays) {
                    btCollisionWorld::ClosestRayResultCallback cb(r.from, r.to);
                    dyn.rayTest(r.from, r.to, cb);
                    hitsRaw += cb.hasHit();
                }
            });
            projectiles += timed([&] {
                for (auto& b : f.shots) b->update();
            });
            casts += kProjectiles;
        }
        s.SetIterationTime(projectiles - before);
    }
    const double frames = static_cast<double>(s.iterations()) * kFrames;
    s.counters["projectiles_us_per_frame"] = projectiles * 1e6 / frames;
    s.counters["raw_rays_us_per_frame"] = raw * 1e6 / frames;
    s.counters["x_raw"] = projectiles / raw;
    s.counters["raw_hit_fraction"] = static_cast<double>(hitsRaw) / static_cast<double>(casts);
}
BENCHMARK(BM_ProjectileFlight)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- the whole frame with hits ----

// Whole frames of the firefight with bullets that hit (effects, damage rules, removal), a removed
// bullet fired anew outside the timing, beside frames of the same world without projectiles.
void BM_FirefightFrame(benchmark::State& s) {
    const bool withShots = s.range(0) != 0;
    Firefight f(0);
    if (!withShots)
        for (auto& b : f.shots)
            if (b) f.w.destroy(&b->object());
    f.w.frame(kDt);
    std::uniform_real_distribution<float> u(-kHalfCity, kHalfCity);
    double total = 0;
    long long refired = 0;
    for (auto _ : s) {
        const double before = total;
        for (int frame = 0; frame < kFrames; ++frame) {
            if (withShots) {
                for (size_t i = 0; i < f.shots.size(); ++i)
                    if (!f.shots[i]) {
                        pf::Object* o = f.w.createObject("projectile");
                        auto* b = o->addComponent<city::sc_bullet>();
                        b->game_sc = pf::Ref<city::sc_game>(f.hub);
                        b->type = 0;
                        b->_speed = kSpeed;
                        f.shots[i] = pf::Ref<city::sc_bullet>(b);
                        f.fire(i);
                        ++refired;
                    }
                f.reload();
            }
            total += timed([&] { f.w.frame(kDt); });
        }
        s.SetIterationTime(total - before);
    }
    const double frames = static_cast<double>(s.iterations()) * kFrames;
    s.counters["frame_us"] = total * 1e6 / frames;
    s.counters["refired_per_frame"] = static_cast<double>(refired) / frames;
}
BENCHMARK(BM_FirefightFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
