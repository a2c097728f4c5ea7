// What our physics layer costs over Bullet alone, on two game-like loads: ray casts in a city block, and
// 600 fixed steps of traffic (cars on wheel colliders, walking people). Each load runs through Bullet
// directly and through the layer; `x_raw` is the layer's time over Bullet's.
//
// Sections: timing; the city and its rays; the traffic and its steps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/physics/colliders.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"

namespace pf {
namespace {

using Clock = std::chrono::steady_clock;

// Seconds `f` takes.
template <class F>
double timed(F&& f) {
    auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Every variant of a load runs once per iteration, in turn, so a busy machine slows them alike; the
// reported time is the layer's, the counters give each variant in milliseconds and the layer's ratios.
struct Variants {
    std::vector<std::pair<std::string, double>> totals;  // seconds over all iterations
    void add(const std::string& name, double s) {
        for (auto& [n, t] : totals)
            if (n == name) {
                t += s;
                return;
            }
        totals.emplace_back(name, s);
    }
    double total(const std::string& name) const {
        for (auto& [n, t] : totals)
            if (n == name) return t;
        return 0;
    }
    void report(benchmark::State& st) const {
        double n = static_cast<double>(st.iterations());
        for (auto& [name, t] : totals) st.counters[name + "_ms"] = t * 1e3 / n;
    }
};

// ---- the city ----

constexpr int kRays = 10000;

struct Ray {
    Vec3 origin, direction;
    float length;
};

// A ground box, a 20 x 20 grid of buildings, and 100 dynamic crates and balls in the streets, settled.
struct City {
    World w{3};
    PhysicsWorld* pw;
    std::vector<Ray> rays;

    City() {
        registerPhysicsComponents();
        pw = &PhysicsWorld::install(w);
        w.time().fixedDeltaTime = 0.02f;
        Random& r = w.random();
        Object* ground = w.createObject("ground");
        ground->addComponent<BoxCollider>()->size = {900, 1, 900};
        ground->transform().setPosition({0, -0.5f, 0});
        constexpr float kBlock = 40;  // metres between street centres
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j) {
                Object* b = w.createObject("building");
                Vec3 size{r.range(12.f, 28.f), r.range(6.f, 60.f), r.range(12.f, 28.f)};
                b->transform().setPosition({(i - 9.5f) * kBlock, size.y * 0.5f, (j - 9.5f) * kBlock});
                b->transform().setRotation(Quat::euler(0, r.range(-10.f, 10.f), 0));
                b->addComponent<BoxCollider>()->size = size;
            }
        for (int k = 0; k < 100; ++k) {
            // Streets run along x at z = (j - 9.5) * 40 + 20 and along z likewise.
            Object* o = w.createObject("prop");
            float street = (r.range(0, 19) - 9.f) * kBlock;
            float along = r.range(-380.f, 380.f);
            bool alongX = k % 2 == 0;
            o->transform().setPosition({alongX ? along : street, 1.5f, alongX ? street : along});
            if (k % 3 == 0)
                o->addComponent<SphereCollider>()->radius = 0.6f;
            else
                o->addComponent<BoxCollider>()->size = {r.range(0.8f, 2.5f), r.range(0.8f, 2.f), 1.5f};
            o->addComponent<Rigidbody>()->mass = 50;
        }
        for (int i = 0; i < 100; ++i) w.frame(0.02f);

        // Four in ten from above onto roofs and streets, the rest level through the streets, as sight and
        // aim tests do.
        for (int i = 0; i < kRays; ++i) {
            if (i % 5 < 2) {
                rays.push_back({{r.range(-420.f, 420.f), 120, r.range(-420.f, 420.f)}, Vec3::down(), 200});
            } else {
                float a = r.range(0.f, 6.2831853f);
                Vec3 origin{(r.range(0, 19) - 9.f) * kBlock, r.range(0.5f, 3.f), r.range(-400.f, 400.f)};
                if (i % 2) std::swap(origin.x, origin.z);
                rays.push_back({origin, {std::cos(a), r.range(-0.05f, 0.05f), std::sin(a)}, 150});
            }
        }
    }

    btDiscreteDynamicsWorld& bullet() { return pw->impl().dyn; }
};

City& city() {
    static City c;
    return c;
}

struct RawRay {
    btVector3 from, to;
};

RawRay toRaw(const Ray& r) {
    Vec3 to = r.origin + r.direction.normalized() * r.length;
    return {toBt(r.origin), toBt(to)};
}

// Bullet run with the flags the layer sets for the shapes it leaves to Bullet: the GJK cast (the default one
// stops millimetres short) and front faces only. The layer tests boxes itself (an exact slab test).
constexpr unsigned kLayerRayFlags =
    btTriangleRaycastCallback::kF_FilterBackfaces | btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;

int rawRays(City& c, unsigned flags) {
    int hits = 0;
    for (const Ray& r : c.rays) {
        RawRay rr = toRaw(r);
        btCollisionWorld::ClosestRayResultCallback cb(rr.from, rr.to);
        cb.m_flags = flags;
        c.bullet().rayTest(rr.from, rr.to, cb);
        if (cb.hasHit()) {
            ++hits;
            benchmark::DoNotOptimize(cb.m_hitPointWorld);
        }
    }
    return hits;
}

int layerRays(City& c) {
    int hits = 0;
    for (const Ray& r : c.rays) {
        auto hit = c.pw->raycast(r.origin, r.direction, r.length);
        if (hit) {
            ++hits;
            benchmark::DoNotOptimize(hit->point);
        }
    }
    return hits;
}

// The Bullet object behind a collider: its own, or its body's.
const btCollisionObject* bulletObject(PhysicsWorld& pw, const Collider& c) {
    auto it = pw.impl().colliders.find(c.order());
    if (it == pw.impl().colliders.end()) return nullptr;
    const ColRec& r = *it->second;
    if (r.object) return r.object.get();
    return r.body ? r.body->body.get() : nullptr;
}

// Rays whose nearest hits are on different objects, or that only one side hits. Expected: a ray starting
// inside a body (the layer skips that body, Bullet does not), and grazing hits on the long ground box or
// near building faces that Bullet's convex cast misses and the layer's slab test finds.
int disagreements(City& c) {
    int n = 0;
    for (const Ray& r : c.rays) {
        RawRay rr = toRaw(r);
        btCollisionWorld::ClosestRayResultCallback cb(rr.from, rr.to);
        cb.m_flags = kLayerRayFlags;
        c.bullet().rayTest(rr.from, rr.to, cb);
        auto hit = c.pw->raycast(r.origin, r.direction, r.length);
        if (cb.hasHit() != hit.has_value() ||
            (hit && bulletObject(*c.pw, *hit->collider) != cb.m_collisionObject))
            ++n;
    }
    return n;
}

// 10,000 closest-hit rays: Bullet with the layer's cast, Bullet's default cast (for scale), the layer.
void BM_RaycastCity(benchmark::State& s) {
    City& c = city();
    Variants p;
    int hits = 0;
    for (auto _ : s) {
        p.add("bullet", timed([&] { rawRays(c, kLayerRayFlags); }));
        p.add("bullet_default_cast", timed([&] { rawRays(c, 0); }));
        double t = timed([&] { hits = layerRays(c); });
        p.add("layer", t);
        s.SetIterationTime(t);
    }
    p.report(s);
    s.counters["x_raw"] = p.total("layer") / p.total("bullet");
    s.counters["x_raw_default_cast"] = p.total("layer") / p.total("bullet_default_cast");
    s.counters["hits"] = hits;
    s.counters["disagree"] = disagreements(c);
}

// ---- the traffic ----

constexpr int kCars = 100;
constexpr int kPeople = 100;
constexpr int kSteps = 600;
constexpr float kStep = 0.02f;

// Car: a 1.8 x 0.8 x 4.2 m body of 1200 kg; wheels of radius 0.35 m at the corners, 0.3 m of travel,
// rear-wheel drive. People: capsules of 0.3 x 1.8 m, 70 kg, upright, walking at 1.4 m/s.
constexpr float kCarMass = 1200;
const Vec3 kCarSize{1.8f, 0.8f, 4.2f};
constexpr float kWheelRadius = 0.35f;
constexpr float kTravel = 0.3f;
constexpr float kMotorTorque = 150;  // N*m per rear wheel
const Vec3 kWheelAt[4] = {
    {-0.85f, -0.45f, 1.35f}, {0.85f, -0.45f, 1.35f}, {-0.85f, -0.45f, -1.35f}, {0.85f, -0.45f, -1.35f}};
constexpr float kPersonRadius = 0.3f, kPersonHeight = 1.8f, kPersonMass = 70, kWalk = 1.4f;

// Where everything starts: cars in ten lanes along z, people on the pavements between the lanes.
struct TrafficLayout {
    std::vector<Vec3> cars, people;
    TrafficLayout() {
        Random r(9);
        for (int i = 0; i < kCars; ++i) cars.push_back({(i % 10 - 4.5f) * 12, 1.0f, (i / 10 - 4.5f) * 16});
        for (int i = 0; i < kPeople; ++i)
            people.push_back({(i % 10 - 4.5f) * 12 + 6 + r.range(-1.f, 1.f), kPersonHeight * 0.5f + 0.05f,
                              r.range(-80.f, 80.f)});
    }
};

const TrafficLayout& layout() {
    static TrafficLayout l;
    return l;
}

struct LayerTraffic {
    World w{5};
    PhysicsWorld* pw;
    std::vector<Rigidbody*> cars, people;

    LayerTraffic() {
        registerPhysicsComponents();
        pw = &PhysicsWorld::install(w);
        w.time().fixedDeltaTime = kStep;
        Object* ground = w.createObject("ground");
        ground->addComponent<BoxCollider>()->size = {600, 1, 600};
        ground->transform().setPosition({0, -0.5f, 0});
        for (Vec3 p : layout().cars) {
            Object* car = w.createObject("car");
            car->transform().setPosition(p);
            car->addComponent<BoxCollider>()->size = kCarSize;
            cars.push_back(car->addComponent<Rigidbody>());
            cars.back()->mass = kCarMass;
            for (int k = 0; k < 4; ++k) {
                Object* o = w.createObject("wheel", &car->transform());
                o->transform().setLocalPosition(kWheelAt[k]);
                auto* wc = o->addComponent<WheelCollider>();
                wc->radius = kWheelRadius;
                wc->suspensionDistance = kTravel;
                wc->motorTorque = k >= 2 ? kMotorTorque : 0;
            }
        }
        for (Vec3 p : layout().people) {
            Object* o = w.createObject("person");
            o->transform().setPosition(p);
            auto* c = o->addComponent<CapsuleCollider>();
            c->radius = kPersonRadius;
            c->height = kPersonHeight;
            auto* rb = o->addComponent<Rigidbody>();
            rb->mass = kPersonMass;
            rb->constraints = kFreezeRotation;
            people.push_back(rb);
        }
        pw->sync();  // the first build is not part of the steps
    }

    void step() {
        for (Rigidbody* rb : people) rb->velocity = {0, rb->velocity.y, kWalk};
        w.frame(kStep);
    }
    float carSpeed() const {
        float sum = 0;
        for (Rigidbody* rb : cars) sum += rb->velocity.z;
        return sum / static_cast<float>(cars.size());
    }
};

// The same bodies in a Bullet world of our own: a compound with a box per car, a capsule per person, and
// per car and step four rays with a spring, a damper and the drive force standing in for the wheels.
struct RawTraffic {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};
    btBoxShape groundShape{btVector3(300, 0.5f, 300)};
    btBoxShape carBox{toBt(kCarSize * 0.5f)};
    btCapsuleShape personShape{kPersonRadius, kPersonHeight - 2 * kPersonRadius};
    std::vector<std::unique_ptr<btCompoundShape>> compounds;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::unique_ptr<btCollisionObject> ground;
    std::vector<btRigidBody*> cars, people;

    RawTraffic() {
        dyn.setGravity({0, -9.81f, 0});
        ground = std::make_unique<btCollisionObject>();
        ground->setCollisionShape(&groundShape);
        ground->setWorldTransform(btTransform(btQuaternion::getIdentity(), {0, -0.5f, 0}));
        ground->setFriction(0.6f);
        dyn.addCollisionObject(ground.get());
        for (Vec3 p : layout().cars) {
            auto cs = std::make_unique<btCompoundShape>();
            cs->addChildShape(btTransform::getIdentity(), &carBox);
            cars.push_back(addBody(cs.get(), kCarMass, p));
            compounds.push_back(std::move(cs));
        }
        for (Vec3 p : layout().people) {
            btRigidBody* b = addBody(&personShape, kPersonMass, p);
            b->setAngularFactor(0);
            people.push_back(b);
        }
    }
    ~RawTraffic() {
        for (auto& b : bodies) dyn.removeRigidBody(b.get());
        dyn.removeCollisionObject(ground.get());
    }

    btRigidBody* addBody(btCollisionShape* shape, float mass, Vec3 p) {
        btVector3 inertia;
        shape->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), toBt(p));
        auto b = std::make_unique<btRigidBody>(info);
        b->setActivationState(DISABLE_DEACTIVATION);  // as the layer keeps its bodies
        b->setFriction(0.6f);                         // the layer's default material
        dyn.addRigidBody(b.get());
        bodies.push_back(std::move(b));
        return bodies.back().get();
    }

    struct NotSelf : btCollisionWorld::ClosestRayResultCallback {
        const btCollisionObject* self;
        NotSelf(const btVector3& a, const btVector3& b, const btCollisionObject* s)
            : ClosestRayResultCallback(a, b), self(s) {}
        bool needsCollision(btBroadphaseProxy* p) const override {
            return p->m_clientObject != self && ClosestRayResultCallback::needsCollision(p);
        }
    };

    void wheels() {
        const SuspensionSpring spring;
        for (btRigidBody* car : cars) {
            const btTransform& t = car->getWorldTransform();
            btVector3 down = -t.getBasis().getColumn(1);
            for (int k = 0; k < 4; ++k) {
                btVector3 top = t * toBt(kWheelAt[k]);
                float reach = kTravel + kWheelRadius;
                btVector3 end = top + down * reach;
                NotSelf cb(top, end, car);
                cb.m_flags = kLayerRayFlags;  // the cast the layer's rays use
                dyn.rayTest(top, end, cb);
                if (!cb.hasHit()) continue;
                float compression = std::min(kTravel, reach - cb.m_closestHitFraction * reach);
                btVector3 rel = cb.m_hitPointWorld - car->getCenterOfMassPosition();
                float closing = -car->getVelocityInLocalPoint(rel).dot(-down);
                float f = std::max(0.f, spring.spring * compression + spring.damper * closing);
                btVector3 push = -down * f;
                if (k >= 2) push += t.getBasis().getColumn(2) * (kMotorTorque / kWheelRadius);
                car->applyForce(push, rel);
            }
        }
    }

    void step() {
        for (btRigidBody* p : people) p->setLinearVelocity({0, p->getLinearVelocity().y(), kWalk});
        wheels();
        dyn.stepSimulation(kStep, 0, kStep);
    }
    float carSpeed() const {
        float sum = 0;
        for (btRigidBody* b : cars) sum += b->getLinearVelocity().z();
        return sum / static_cast<float>(cars.size());
    }
};

struct Run {
    double seconds;
    float carSpeed;  // m/s along z at the end, mean over the cars
};

template <class Traffic>
Run run600() {
    Traffic t;  // built outside the timing
    double sec = timed([&] {
        for (int i = 0; i < kSteps; ++i) t.step();
    });
    return {sec, t.carSpeed()};
}

// 600 fixed steps of the traffic, raw and through the layer (world.frame with one step per frame). The car
// speeds show both worlds drive (the raw variant's ray wheels have no tyre model, so they need not match).
void BM_Traffic600Steps(benchmark::State& s) {
    Variants p;
    Run raw{}, layer{};
    for (auto _ : s) {
        raw = run600<RawTraffic>();
        p.add("bullet", raw.seconds);
        layer = run600<LayerTraffic>();
        p.add("layer", layer.seconds);
        s.SetIterationTime(layer.seconds);
    }
    p.report(s);
    s.counters["x_raw"] = p.total("layer") / p.total("bullet");
    s.counters["car_mps_bullet"] = raw.carSpeed;
    s.counters["car_mps_layer"] = layer.carSpeed;
}

BENCHMARK(BM_RaycastCity)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Traffic600Steps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace pf
