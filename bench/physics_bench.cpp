// Our physics layer on the raw-Bullet floor's own world (../shared/bench/anchor-bullet): a ground, 400 static
// box buildings, N cars and N capsule people, stepped at 0.02 s, then closest-hit rays while the bodies move.
// The floor is a separate program, run in the same minute (bench/README.md); this binary reports the
// layer's figures, and beside them Bullet's own ray test on the layer's Bullet world.
//
// Sections: timing; the floor's world through the layer; steps; rays; loading many bodies.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/bench_timing.h"
#include "platform/physics/colliders.h"
#include "platform/physics/joints.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"

namespace pf {
namespace {

using bench::timed;

// ---- the floor's world ----

constexpr float kStep = 0.02f;
constexpr int kSteps = 600;
constexpr float kWalk = 1.5f;  // m/s along x, as the floor's people

// The floor's numbers: a 1000 x 2 x 1000 m ground whose top is at 0; buildings 16 x 30 x 16 m every 40 m;
// cars of 1500 kg with a 1.8 x 1 x 4.4 m chassis and four wheels (radius 0.35 m, 0.3 m of travel) at
// (+-0.8, 0, +-1.4), driven by 2000 N at the front pair and steered by the rear pair; people are upright
// capsules of 0.3 m radius and 1.8 m height, 70 kg. Our cars roll on wheel colliders (a spring-damper and
// friction curves, forces applied to the body) where the floor's are Bullet's ray-cast vehicles.
struct FloorCity {
    World w{1};
    PhysicsWorld* pw;
    std::vector<Rigidbody*> people;
    std::vector<WheelCollider*> steered, driven;
    std::vector<Transform*> limbs;
    int steps = 0;

    // `rigs`: each person also carries the switched-off rig of the city's people, ten limbs under the
    // capsule, each a kinematic body with a disabled box and (but the first) a character joint to its parent.
    FloorCity(int cars, int persons, bool rigs = false) {
        registerPhysicsComponents();
        pw = &PhysicsWorld::install(w);
        w.time().fixedDeltaTime = kStep;
        Object* ground = w.createObject("ground");
        ground->transform().setPosition({0, -1, 0});
        ground->addComponent<BoxCollider>()->size = {1000, 2, 1000};
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j) {
                Object* b = w.createObject("building");
                b->transform().setPosition({-380.f + i * 40, 15, -380.f + j * 40});
                b->addComponent<BoxCollider>()->size = {16, 30, 16};
            }
        for (int c = 0; c < cars; ++c) {
            Object* car = w.createObject("car");
            car->transform().setPosition({-400.f + (c % 20) * 40, 1.2f, -390.f + (c / 20) * 8.f});
            car->addComponent<BoxCollider>()->size = {1.8f, 1, 4.4f};
            car->addComponent<Rigidbody>()->mass = 1500;
            for (int k = 0; k < 4; ++k) {
                Object* o = w.createObject("wheel", &car->transform());
                o->transform().setLocalPosition({(k & 1) ? 0.8f : -0.8f, 0, (k & 2) ? 1.4f : -1.4f});
                auto* wc = o->addComponent<WheelCollider>();
                wc->radius = 0.35f;
                wc->suspensionDistance = 0.3f;
                (k >= 2 ? driven : steered).push_back(wc);
            }
        }
        for (int p = 0; p < persons; ++p) {
            Object* o = w.createObject("person");
            o->transform().setPosition({-398.f + (p % 50) * 2, 1, -398.f + (p / 50) * 2.f});
            auto* cap = o->addComponent<CapsuleCollider>();
            cap->radius = 0.3f;
            cap->height = 1.8f;
            auto* rb = o->addComponent<Rigidbody>();
            rb->mass = 70;
            rb->constraints = kFreezeRotation;
            people.push_back(rb);
            if (!rigs) continue;
            Rigidbody* parents[10] = {};
            for (int k = 0; k < 10; ++k) {
                // hips, spine, head, two arms of two, two legs of one
                static const int parent[10] = {-1, 0, 1, 1, 3, 1, 5, 0, 0, -1};
                int up = k == 9 ? 0 : parent[k];
                Object* limb = w.createObject("limb", up < 0 ? &o->transform() : &parents[up]->transform());
                limb->transform().setLocalPosition({0, up < 0 ? 0.f : 0.2f, 0});
                auto* box = limb->addComponent<BoxCollider>();
                box->size = {0.2f, 0.3f, 0.2f};
                box->setEnabled(false);
                auto* lb = limb->addComponent<Rigidbody>();
                lb->isKinematic = true;
                parents[k] = lb;
                limbs.push_back(&limb->transform());
                if (up >= 0)
                    limb->addComponent<CharacterJoint>()->connectedBody = Ref<Rigidbody>(parents[up]);
            }
        }
        pw->sync();  // the first build is not part of the steps
    }

    // One fixed step through the frame, with the floor's inputs.
    void step() {
        float steer = 0.1f * std::sin(static_cast<float>(steps) * 0.01f) / kDegToRad;
        for (WheelCollider* wc : driven) wc->motorTorque = 2000 * 0.35f;  // 2000 N at the tyre
        for (WheelCollider* wc : steered) wc->steerAngle = steer;
        for (Rigidbody* rb : people) rb->velocity = {kWalk, rb->velocity.y, 0};
        // The animator poses every limb each frame.
        Quat sway = Quat::euler(10 * std::sin(static_cast<float>(steps) * 0.2f), 0, 0);
        for (Transform* t : limbs) t->setLocalRotation(sway);
        w.frame(kStep);
        ++steps;
    }
};

// ---- steps ----

// 600 steps of N cars and N people (N from the argument); building is not timed.
void BM_FloorSteps(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    double total = 0;
    for (auto _ : s) {
        FloorCity city(n, n);
        double t = timed([&] {
            for (int i = 0; i < kSteps; ++i) city.step();
        });
        total += t;
        s.SetIterationTime(t);
    }
    s.counters["step_ms"] = total * 1e3 / kSteps / static_cast<double>(s.iterations());
}

// As above, each person carrying a switched-off rig whose limbs are posed every frame, as the animator does
// (the floor has none: the ratio to it is what the rigs cost on top).
void BM_FloorStepsWithRigs(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    double total = 0;
    for (auto _ : s) {
        FloorCity city(n, n, true);
        double t = timed([&] {
            for (int i = 0; i < kSteps; ++i) city.step();
        });
        total += t;
        s.SetIterationTime(t);
    }
    s.counters["step_ms"] = total * 1e3 / kSteps / static_cast<double>(s.iterations());
}

// ---- rays ----

struct Ray {
    btVector3 from, to;
};

// The floor's batch: from 1.5 m up anywhere in the city, 100 m long, nearly level.
std::vector<Ray> floorRays(int count) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(-400, 400), d(-1, 1);
    std::vector<Ray> out;
    for (int r = 0; r < count; ++r) {
        btVector3 from(u(rng), 1.5f, u(rng));
        btVector3 dir(d(rng), d(rng) * 0.2f, d(rng));
        out.push_back({from, from + dir.normalized() * 100});
    }
    return out;
}

constexpr int kRays = 100000;
constexpr int kRaysPerStep = 1000;  // the world steps (every body moves) between groups of rays

// Closest-hit rays in the city of 100 cars and 100 people while it runs: a step after every 1,000 rays,
// outside the timing, so the first ray after each step finds moved bodies. `layer` is
// PhysicsWorld::raycast; `bullet` is btCollisionWorld::rayTest with ClosestRayResultCallback on the same
// Bullet world, at the same points of the run (the floor's own call).
void BM_FloorRaysMoving(benchmark::State& s) {
    static FloorCity city(100, 100);
    static const std::vector<Ray> rays = floorRays(kRays);
    for (int i = 0; i < 100; ++i) city.step();  // settled
    double layer = 0, bullet = 0;
    int hitsLayer = 0, hitsBullet = 0;
    btDiscreteDynamicsWorld& dyn = city.pw->impl().dyn;
    for (auto _ : s) {
        hitsLayer = hitsBullet = 0;
        for (int g = 0; g < kRays; g += kRaysPerStep) {
            city.step();
            layer += timed([&] {
                for (int r = g; r < g + kRaysPerStep; ++r) {
                    Vec3 from = fromBt(rays[r].from), to = fromBt(rays[r].to);
                    auto hit = city.pw->raycast(from, to - from, 100);
                    hitsLayer += hit.has_value();
                }
            });
            city.step();
            bullet += timed([&] {
                for (int r = g; r < g + kRaysPerStep; ++r) {
                    btCollisionWorld::ClosestRayResultCallback cb(rays[r].from, rays[r].to);
                    dyn.rayTest(rays[r].from, rays[r].to, cb);
                    hitsBullet += cb.hasHit();
                }
            });
        }
    }
    double n = static_cast<double>(s.iterations());
    s.SetIterationTime(layer / n);
    s.counters["layer_rays_per_s"] = kRays * n / layer;
    s.counters["bullet_rays_per_s"] = kRays * n / bullet;
    s.counters["x_bullet"] = layer / bullet;
    s.counters["hit_fraction"] = static_cast<double>(hitsLayer) / kRays;
    s.counters["bullet_hit_fraction"] = static_cast<double>(hitsBullet) / kRays;
}

// As above, with one person's pose written before every ray, as scripts do between their casts: each ray
// then brings one moved body into the simulation first.
void BM_FloorRaysEachAfterAWrite(benchmark::State& s) {
    static FloorCity city(100, 100);
    static const std::vector<Ray> rays = floorRays(kRays);
    double layer = 0;
    int hits = 0;
    for (auto _ : s) {
        hits = 0;
        for (int g = 0; g < kRays; g += kRaysPerStep) {
            city.step();
            layer += timed([&] {
                for (int r = g; r < g + kRaysPerStep; ++r) {
                    Transform& t = city.people[static_cast<size_t>(r) % city.people.size()]->transform();
                    t.setPosition(t.position() + Vec3{0, 0, 1e-3f});
                    Vec3 from = fromBt(rays[r].from), to = fromBt(rays[r].to);
                    hits += city.pw->raycast(from, to - from, 100).has_value();
                }
            });
        }
    }
    double n = static_cast<double>(s.iterations());
    s.SetIterationTime(layer / n);
    s.counters["layer_rays_per_s"] = kRays * n / layer;
    s.counters["hit_fraction"] = static_cast<double>(hits) / kRays;
}

// ---- loading many bodies ----

// One object holding N limbs under its root, each a body with a box and a character joint to the one
// before, as the people's switched-off rigs are (kinematic, collider disabled) for odd limbs and live
// dynamic ones for even limbs: creating them and the first frame, which brings them all into the
// simulation. The time per body stays flat when loading is linear.
void BM_LoadManyBodies(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    double total = 0;
    for (auto _ : s) {
        World w{1};
        registerPhysicsComponents();
        registerPhysicsJointComponents();
        PhysicsWorld::install(w);
        total += timed([&] {
            Object* root = w.createObject("rig");
            Rigidbody* prev = nullptr;
            for (int i = 0; i < n; ++i) {
                Object* o = w.createObject("limb", &root->transform());
                o->transform().setLocalPosition(
                    {static_cast<float>(i % 100) * 2.f, 1.f + static_cast<float>(i / 100) * 2.f, 0});
                auto* box = o->addComponent<BoxCollider>();
                auto* rb = o->addComponent<Rigidbody>();
                rb->useGravity = false;
                if (i % 2) {
                    rb->isKinematic = true;
                    box->setEnabled(false);
                }
                if (prev) o->addComponent<CharacterJoint>()->connectedBody = Ref<Rigidbody>(prev);
                prev = rb;
            }
            w.frame(kStep);
        });
    }
    s.SetIterationTime(total / static_cast<double>(s.iterations()));
    s.counters["us_per_body"] = total * 1e6 / n / static_cast<double>(s.iterations());
}

// One body made of N boxes on child objects, created and brought into the simulation by the first frame.
void BM_LoadOneBodyOfManyColliders(benchmark::State& s) {
    const int n = static_cast<int>(s.range(0));
    double total = 0;
    for (auto _ : s) {
        World w{1};
        registerPhysicsComponents();
        PhysicsWorld::install(w);
        total += timed([&] {
            Object* root = w.createObject("wall");
            root->addComponent<Rigidbody>()->useGravity = false;
            for (int i = 0; i < n; ++i) {
                Object* o = w.createObject("brick", &root->transform());
                o->transform().setLocalPosition(
                    {static_cast<float>(i % 100) * 0.5f, static_cast<float>(i / 100) * 0.3f, 0});
                o->addComponent<BoxCollider>()->size = {0.5f, 0.3f, 0.3f};
            }
            w.frame(kStep);
        });
    }
    s.SetIterationTime(total / static_cast<double>(s.iterations()));
    s.counters["us_per_collider"] = total * 1e6 / n / static_cast<double>(s.iterations());
}

BENCHMARK(BM_FloorSteps)
    ->Arg(0)
    ->Arg(50)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_FloorStepsWithRigs)
    ->Arg(0)
    ->Arg(50)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_FloorRaysMoving)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FloorRaysEachAfterAWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadManyBodies)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_LoadOneBodyOfManyColliders)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace pf
