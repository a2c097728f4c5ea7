// Determinism: the same scene stepped the same number of fixed steps ends in the same state, bit for bit,
// in fresh worlds of one process; a changed layout ends elsewhere.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/physics/colliders.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace pf {
namespace {

constexpr int kSteps = 600;
constexpr float kStep = 0.02f;

// Counts contact starts, so a test can tell the bodies really met.
class ContactCounter : public Component {
    PF_COMPONENT(ContactCounter)
  public:
    int enters = 0;
    static void reflect(TypeBuilder<ContactCounter>&) {}
    void onCollisionEnter(const Collision&) override { ++enters; }
};

struct Layout {
    uint64_t seed = 1;
    // Moves the first falling body this far along x (metres) after the layout is drawn.
    float nudge = 0;
};

// 100 bodies on a ground box: five stacks of six boxes, and 70 boxes, spheres and capsules dropped onto
// and between the stacks from random heights and rotations. Positions come from the layout's seed only.
struct Pile {
    World w;
    PhysicsWorld* pw;
    std::vector<Rigidbody*> bodies;
    std::vector<ContactCounter*> counters;

    explicit Pile(Layout l) : w(l.seed) {
        registerPhysicsComponents();
        registerComponent<ContactCounter>();
        w.time().fixedDeltaTime = kStep;
        pw = &PhysicsWorld::install(w);
        Object* ground = w.createObject("ground");
        ground->addComponent<BoxCollider>()->size = {400, 1, 400};  // wide enough for the balls rolling away
        ground->transform().setPosition({0, -0.5f, 0});

        Random& r = w.random();
        for (int s = 0; s < 5; ++s)
            for (int k = 0; k < 6; ++k) {
                Vec3 p{-6.f + 3.f * s + r.range(-0.05f, 0.05f), 0.5f + 1.01f * k, r.range(-0.05f, 0.05f)};
                add("stack", p, Quat::euler(0, r.range(-5.f, 5.f), 0), 0);
            }
        for (int i = 0; i < 70; ++i) {
            Vec3 p{r.range(-8.f, 8.f), r.range(7.f, 25.f), r.range(-3.f, 3.f)};
            if (i == 0) p.x += l.nudge;
            Quat q = Quat::euler(r.range(0.f, 360.f), r.range(0.f, 360.f), r.range(0.f, 360.f));
            add("drop", p, q, 1 + i % 3);
        }
    }

    // kind 0 and 1: unit box; 2: sphere of radius 0.5; 3: capsule 0.4 x 1.6.
    void add(const std::string& name, Vec3 p, Quat q, int kind) {
        Object* o = w.createObject(name + std::to_string(bodies.size()));
        o->transform().setPosition(p);
        o->transform().setRotation(q);
        if (kind <= 1) {
            o->addComponent<BoxCollider>();
        } else if (kind == 2) {
            o->addComponent<SphereCollider>();
        } else {
            auto* c = o->addComponent<CapsuleCollider>();
            c->radius = 0.4f;
            c->height = 1.6f;
        }
        auto* rb = o->addComponent<Rigidbody>();
        rb->mass = kind == 0 ? 2.f : 1.f;
        bodies.push_back(rb);
        counters.push_back(o->addComponent<ContactCounter>());
    }

    void step(int n) {
        for (int i = 0; i < n; ++i) w.frame(kStep);
    }
    uint64_t run() {
        step(kSteps);
        return pw->stateHash();
    }
    int contactStarts() const {
        int n = 0;
        for (auto* c : counters) n += c->enters;
        return n;
    }
};

TEST(PhysicsDeterminism, SameSceneGivesTheSameHashInTwoFreshWorlds) {
    auto a = std::make_unique<Pile>(Layout{});
    uint64_t start = a->pw->stateHash();
    uint64_t ha = a->run();
    EXPECT_EQ(a->w.time().fixedStepCount, static_cast<uint64_t>(kSteps));
    ASSERT_EQ(a->pw->bodyCount(), 100u);
    // The scene did something worth hashing: bodies moved, met each other and stayed above the ground.
    EXPECT_NE(ha, start);
    EXPECT_GT(a->contactStarts(), 100);
    for (Rigidbody* rb : a->bodies) {
        EXPECT_GT(rb->transform().position().y, -0.1f) << rb->object().name();
        EXPECT_TRUE(std::isfinite(rb->velocity.x)) << rb->object().name();
    }
    a.reset();

    Pile b(Layout{});
    EXPECT_EQ(b.run(), ha);
}

TEST(PhysicsDeterminism, AnotherLayoutGivesAnotherHash) {
    uint64_t base = Pile(Layout{}).run();
    struct Case {
        const char* what;
        Layout layout;
    };
    for (const Case& c : {Case{"another seed", {2, 0}}, Case{"one body moved by 1 mm", {1, 0.001f}}}) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(Pile(c.layout).run(), base);
    }
}

TEST(PhysicsDeterminism, InterleavedWorldsAndQueriesDoNotChangeTheResult) {
    uint64_t alone = Pile(Layout{}).run();
    // Two live worlds stepped in turn share nothing, and queries between steps only read.
    Pile a(Layout{}), b(Layout{});
    for (int i = 0; i < kSteps; ++i) {
        a.step(1);
        b.step(1);
        b.pw->raycast({0, 30, 0}, Vec3::down());
        b.pw->overlapSphere({0, 1, 0}, 3);
        b.pw->sphereCast({-10, 1, 0}, 0.5f, Vec3::right(), 20);
    }
    EXPECT_EQ(a.pw->stateHash(), alone);
    EXPECT_EQ(b.pw->stateHash(), alone);
}

}  // namespace
}  // namespace pf
