// 30 geared cars driving in the demo city under scripted inputs: the per-frame cost of their drive and
// vehicle components beside the physics step of the same cars. The generated City is loaded as the
// headless game loads it; before its first frame its parked car "car2_red_1" is copied 30 times onto three
// streets, then the parked cars and the people are switched off, so the physics holds the city's static
// colliders and the 30 cars only. A timed frame is one fixed step of 0.02 s as the world runs it, timed in
// three parts: the drives' fixed steps, the physics step (wheel colliders, Bullet, contact events), and the
// per-frame work of the drives and vehicles. Inputs: full gas for 5 s, then back (brake and reverse) for
// 3 s, in turn, with a slow weave of the steering, a different phase per car.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench/bench_city.h"
#include "characters/sc_man.h"
#include "platform/physics/physics_world.h"
#include "platform/scene/scene_io.h"
#include "vehicles/sc_car2.h"
#include "vehicles/sc_vehicle.h"

namespace {

constexpr float kStep = 0.02f;
constexpr int kCars = 30;
constexpr int kSettleFrames = 90;  // starts run, the starter clips end, the cars settle on their wheels

struct City : bench::BenchCity {
    std::vector<city::sc_vehicle*> cars;

    City() {
        if (!error.empty()) return;
        pf::World& w = *world;
        pf::Object* original = w.find("car2_red_1");
        if (!original) {
            error = "no car2_red_1 in the City";
            return;
        }
        // Streets along x at z = -75, 25 and 75 (the parked cars stand on the one at z = -25), 10 cars a
        // street, 20 m apart, heading east.
        for (int i = 0; i < kCars; ++i) {
            const float z = (i / 10 == 0 ? -75.f : i / 10 == 1 ? 25.f : 75.f) + 2.5f;
            pf::InstantiateArgs args;
            args.position = pf::Vec3{-100 + 20.f * static_cast<float>(i % 10), 0, z};
            args.rotation = pf::Quat::euler({0, 90, 0});
            pf::Object* copy = pf::instantiate(w, *original, args);
            auto* v = copy ? copy->getComponent<city::sc_vehicle>() : nullptr;
            if (!v) {
                error = "a copy failed";
                return;
            }
            cars.push_back(v);
        }
        for (pf::Object* o : w.rootObjects()) {
            const bool parked = o->getComponent<city::sc_vehicle>() &&
                                std::find_if(cars.begin(), cars.end(), [&](city::sc_vehicle* v) {
                                    return &v->object() == o;
                                }) == cars.end();
            if (parked || o->getComponent<city::sc_man>()) o->setActive(false);
        }
        for (int f = 0; f < kSettleFrames; ++f) w.frame(1.f / 60.f);
        for (city::sc_vehicle* v : cars) v->limit_speed = 120;
    }
    void script(double t) {
        for (size_t i = 0; i < cars.size(); ++i) {
            const double phase = t + 0.37 * static_cast<double>(i);
            cars[i]->throttle = std::fmod(phase, 8.0) < 5.0 ? 1.f : -1.f;
            cars[i]->steer = 0.3f * static_cast<float>(std::sin(0.5 * phase));
        }
    }
};

using Clock = std::chrono::steady_clock;

double since(Clock::time_point& t) {
    const Clock::time_point now = Clock::now();
    const double us = std::chrono::duration<double, std::micro>(now - t).count();
    t = now;
    return us;
}

void BM_GearedCarsInTheCity(benchmark::State& state) {
    City city;
    if (!city.error.empty()) {
        state.SkipWithError(city.error.c_str());
        return;
    }
    pf::World& w = *city.world;
    auto* physics = w.service<pf::PhysicsWorld>();
    if (!physics) {
        state.SkipWithError("no physics");
        return;
    }
    std::vector<city::sc_car2*> drives;
    for (city::sc_vehicle* v : city.cars) drives.push_back(v->getComponent<city::sc_car2>());
    double fixedUs = 0, physicsUs = 0, frameUs = 0, speedSum = 0;
    long frames = 0;
    for (auto _ : state) {
        pf::Time& time = w.time();
        time.time += kStep;
        time.fixedTime += kStep;
        time.deltaTime = kStep;
        city.script(time.time);
        Clock::time_point t = Clock::now();
        for (city::sc_car2* d : drives) d->fixedUpdate();
        fixedUs += since(t);
        physics->fixedStep(w, kStep);
        physicsUs += since(t);
        for (size_t i = 0; i < drives.size(); ++i) {
            drives[i]->update();
            city.cars[i]->update();
        }
        frameUs += since(t);
        for (city::sc_car2* d : drives) speedSum += d->speed;
        ++frames;
    }
    const double n = static_cast<double>(frames);
    state.counters["game_us"] = (fixedUs + frameUs) / n;
    state.counters["drive_fixed_us"] = fixedUs / n;
    state.counters["update_us"] = frameUs / n;
    state.counters["physics_us"] = physicsUs / n;
    state.counters["game_per_physics"] = (fixedUs + frameUs) / physicsUs;
    state.counters["mean_kmh"] = speedSum / (n * static_cast<double>(drives.size()));
}
BENCHMARK(BM_GearedCarsInTheCity)->Unit(benchmark::kMillisecond)->Iterations(1500);

}  // namespace
