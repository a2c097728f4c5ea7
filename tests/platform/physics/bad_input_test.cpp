// Bad numbers in bodies and colliders: reported with field and object, nothing made, and working once fixed;
// non-finite states that arise in a step; physic materials by name, from a build list, and their bounce.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "platform/base/log.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physic_material.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/scene/scene_manager.h"

namespace pf {
namespace {

// Feeds faulty numbers to the physics step and watches the log, rays and contact callbacks for the
// outcome. Lab owns a world with the physics components registered and advances it by frames of
// kDt; hitAt() tells whether a ray finds a shape, and Touches counts contacts. The table of cases
// makes a fault, steps, repairs the same component in place and steps again, while the runaway
// test spoils a body that is already moving well. Two of the material tests write JSON files to a
// temporary directory, load them through a build list and remove the directory at the end.
constexpr float kDt = 0.02f;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Counts contacts of both kinds, solid and trigger, in one number. Stay events count as well, so a
// contact that lasts keeps adding and a test need not look at the exact step when it begins.
struct Touches : Component {
    PF_COMPONENT(Touches)
  public:
    static void reflect(TypeBuilder<Touches>&) {}
    int events = 0;
    void onCollisionEnter(const Collision&) override { ++events; }
    void onCollisionStay(const Collision&) override { ++events; }
    void onTriggerEnter(Collider&) override { ++events; }
    void onTriggerStay(Collider&) override { ++events; }
};

struct Lab {
    World w{5};
    Lab() {
        registerPhysicsComponents();
        registerComponent<Touches>();
    }
    // One frame of kDt is expected to carry one physics step; the runaway test depends on it when
    // it asks for 5 * kDt of travel after five steps.
    void steps(int n) {
        for (int i = 0; i < n; ++i) w.frame(kDt);
    }
    PhysicsWorld& physics() { return PhysicsWorld::install(w); }
    // Casts from 20 above p to 20 below it and takes the hit returned. The limit of 3 accepts a
    // surface a little above p, such as a box top at 0.5, and turns down a hit far off along the
    // ray.
    bool hitAt(Vec3 p) {
        auto hit = physics().raycast(p + Vec3{0, 20, 0}, Vec3::down(), 40);
        return hit && (hit->point - p).length() < 3;
    }
};

// For collider faults, spoil adds the collider with its bad value, and fix repairs that same
// component without making a new one. Body faults cannot be set in spoil, because the body is
// added after it, so spoilBody() supplies them.
struct BadCase {
    const char* name;
    const char* field;  // what the log line names
    bool body;          // the object gets a dynamic body as well
    std::function<void(Object&)> spoil;
    std::function<void(Object&)> fix;
};

template <class C>
C& the(Object& o) {
    return *o.getComponent<C>();
}

// A flat square two units wide at y = 0. It leaves the triangles empty, which is itself the fault
// in one case; the other mesh cases fill them in.
MeshCollider& quad(Object& o) {
    auto* m = o.addComponent<MeshCollider>();
    m->vertices = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
    return *m;
}
// Two triangles sharing the edge from vertex 0 to 2. In this order the cross product (b - a) x (c
// - a) points up, toward the rays that hitAt() sends down.
const std::vector<int> kQuadTriangles{0, 1, 2, 0, 2, 3};

// Zero, negative, NaN and infinite values are separate cases because one comparison does not catch
// them all: NaN <= 0 is false, and infinity is positive. The index case uses 4 with four vertices,
// where 3 is the highest valid index.
const BadCase kCases[] = {
    {"box of zero size", "size", false,
     [](Object& o) {
         o.addComponent<BoxCollider>()->size = {0, 1, 1};
     },
     [](Object& o) {
         the<BoxCollider>(o).size = {1, 1, 1};
     }},
    {"box of negative size", "size", false,
     [](Object& o) {
         o.addComponent<BoxCollider>()->size = {1, -2, 1};
     },
     [](Object& o) {
         the<BoxCollider>(o).size = {1, 2, 1};
     }},
    {"box of NaN size", "size", false,
     [](Object& o) {
         o.addComponent<BoxCollider>()->size = {1, kNan, 1};
     },
     [](Object& o) {
         the<BoxCollider>(o).size = {1, 1, 1};
     }},
    {"box with an infinite centre", "center", false,
     [](Object& o) {
         o.addComponent<BoxCollider>()->center = {kInf, 0, 0};
     },
     [](Object& o) { the<BoxCollider>(o).center = {}; }},
    {"sphere of zero radius", "radius", false,
     [](Object& o) { o.addComponent<SphereCollider>()->radius = 0; },
     [](Object& o) { the<SphereCollider>(o).radius = 1; }},
    {"sphere of negative radius", "radius", true,
     [](Object& o) { o.addComponent<SphereCollider>()->radius = -1; },
     [](Object& o) { the<SphereCollider>(o).radius = 1; }},
    {"sphere of infinite radius", "radius", false,
     [](Object& o) { o.addComponent<SphereCollider>()->radius = kInf; },
     [](Object& o) { the<SphereCollider>(o).radius = 1; }},
    {"capsule of negative radius", "radius", false,
     [](Object& o) { o.addComponent<CapsuleCollider>()->radius = -0.5f; },
     [](Object& o) { the<CapsuleCollider>(o).radius = 0.5f; }},
    {"capsule of NaN height", "height", true,
     [](Object& o) { o.addComponent<CapsuleCollider>()->height = kNan; },
     [](Object& o) { the<CapsuleCollider>(o).height = 2; }},
    {"mesh without triangles", "no triangles", false, [](Object& o) { quad(o); },
     [](Object& o) { the<MeshCollider>(o).setMesh(the<MeshCollider>(o).vertices, kQuadTriangles); }},
    {"mesh with an index out of range", "index", false,
     [](Object& o) { quad(o).triangles = {0, 1, 2, 0, 2, 4}; },
     [](Object& o) { the<MeshCollider>(o).setMesh(the<MeshCollider>(o).vertices, kQuadTriangles); }},
    {"mesh with a NaN vertex", "vertices", false,
     [](Object& o) {
         auto& m = quad(o);
         m.vertices[2].x = kNan;
         m.triangles = kQuadTriangles;
     },
     [](Object& o) {
         // Passes new vertices, because the collider's own still hold the NaN; the other mesh
         // repairs can reuse theirs.
         the<MeshCollider>(o).setMesh({{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}}, kQuadTriangles);
     }},
    {"body of zero mass", "mass", true, [](Object& o) { o.addComponent<BoxCollider>(); },
     [](Object& o) { the<Rigidbody>(o).mass = 2; }},
    {"body of negative mass", "mass", true, [](Object& o) { o.addComponent<BoxCollider>(); },
     [](Object& o) { the<Rigidbody>(o).mass = 2; }},
    {"body of NaN mass", "mass", true, [](Object& o) { o.addComponent<BoxCollider>(); },
     [](Object& o) { the<Rigidbody>(o).mass = 2; }},
    {"body with NaN drag", "drag", true, [](Object& o) { o.addComponent<BoxCollider>(); },
     [](Object& o) { the<Rigidbody>(o).drag = 0; }},
    {"body with an infinite velocity", "velocity", true, [](Object& o) { o.addComponent<BoxCollider>(); },
     [](Object& o) { the<Rigidbody>(o).velocity = {}; }},
    {"body with a NaN centre of mass", "centerOfMass", true, [](Object& o) { o.addComponent<BoxCollider>(); },
     [](Object& o) { the<Rigidbody>(o).centerOfMass = {}; }},
};

// The body's own bad value, set after the collider so the body is the only fault.
void spoilBody(const BadCase& c, Rigidbody& rb) {
    // Chosen by the case's name, so the texts here must equal those in kCases; for a collider
    // fault none matches and the body keeps its values.
    std::string n = c.name;
    if (n == "body of zero mass") rb.mass = 0;
    if (n == "body of negative mass") rb.mass = -1;
    if (n == "body of NaN mass") rb.mass = kNan;
    if (n == "body with NaN drag") rb.drag = kNan;
    if (n == "body with an infinite velocity") rb.velocity = {0, -kInf, 0};
    if (n == "body with a NaN centre of mass") rb.setCenterOfMass({kNan, 0, 0});
}

TEST(PhysicsBadInput, ABadValueIsReportedMakesNothingAndWorksOnceFixed) {
    for (const BadCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Lab lab;
        // A pinned dynamic ball inside the bad object's space would touch it if it existed; rays skip it.
        Object* probe = lab.w.createObject("probe");
        probe->setLayer(kIgnoreRaycastLayer);
        // Radius 0.5 at height 0.2 covers y from -0.3 to 0.7, so the ball crosses the flat mesh at
        // y = 0 as well as the solid shapes around the origin.
        probe->transform().setPosition({0, 0.2f, 0});
        probe->addComponent<SphereCollider>()->radius = 0.5f;
        auto* probeBody = probe->addComponent<Rigidbody>();
        probeBody->useGravity = false;
        probeBody->constraints = kFreezeAll;
        auto* probeTouches = probe->addComponent<Touches>();

        Object* bad = lab.w.createObject("culprit");
        Rigidbody* rb = nullptr;
        c.spoil(*bad);
        if (c.body) {
            rb = bad->addComponent<Rigidbody>();
            rb->useGravity = false;
            spoilBody(c, *rb);
        }
        auto* badTouches = bad->addComponent<Touches>();
        {
            LogCapture log;
            lab.steps(3);
            EXPECT_TRUE(log.contains(LogLevel::Error, c.field));
            EXPECT_TRUE(log.contains("'culprit'"));
            EXPECT_EQ(log.lines().size(), 1u);  // once, not every step
        }
        EXPECT_FALSE(lab.hitAt({}));
        EXPECT_EQ(probeTouches->events, 0);
        EXPECT_EQ(badTouches->events, 0);
        if (rb) {
            // A step that used the bad numbers, such as the infinite velocity, would have moved
            // the body or made its position NaN, which equals nothing.
            EXPECT_EQ(bad->transform().position(), Vec3{});
        }

        c.fix(*bad);
        {
            LogCapture log;
            lab.steps(3);
            EXPECT_EQ(log.lines().size(), 0u);
        }
        EXPECT_TRUE(lab.hitAt({}));
        EXPECT_GT(probeTouches->events, 0);
        EXPECT_GT(badTouches->events, 0);
    }
}

TEST(PhysicsBadInput, AFixWithNothingElseMovingIsSeenAtTheNextStep) {
    Lab lab;
    Object* o = lab.w.createObject("floor");
    auto* box = o->addComponent<BoxCollider>();
    box->size = {2, -1, 2};
    {
        LogCapture quiet;
        lab.steps(2);
    }
    EXPECT_FALSE(lab.hitAt({}));
    // A plain write to the field, with no call that could announce it. The object has no body and
    // nothing else moves, so the step itself has to notice the change.
    box->size = {2, 1, 2};
    lab.steps(1);
    EXPECT_TRUE(lab.hitAt({}));
}

struct RunawayCase {
    const char* name;
    std::function<void(Rigidbody&)> spoil;
};

TEST(PhysicsBadInput, ANonFiniteStateInAStepResetsTheBodyToItsLastGoodStateLoggedOnce) {
    const RunawayCase cases[] = {
        {"huge force",
         [](Rigidbody& rb) {
             // Each change is finite, since a float reaches about 3.4e38, but the two add up to
             // 6e38 and overflow to infinity.
             rb.addForce({3e38f, 0, 0}, ForceMode::VelocityChange);
             rb.addForce({3e38f, 0, 0}, ForceMode::VelocityChange);
         }},
        {"NaN velocity written",
         [](Rigidbody& rb) {
             rb.velocity = {kNan, 0, 0};
         }},
        {"infinite angular velocity written",
         [](Rigidbody& rb) {
             rb.angularVelocity = {0, kInf, 0};
         }},
    };
    for (const RunawayCase& c : cases) {
        SCOPED_TRACE(c.name);
        Lab lab;
        Object* o = lab.w.createObject("runaway");
        o->addComponent<BoxCollider>();
        auto* rb = o->addComponent<Rigidbody>();
        rb->useGravity = false;
        rb->velocity = {1, 0, 0};
        // Five steps at speed 1 bring the body to about x = 0.1, far enough from the start that a
        // reset to the origin would fail the 0.05 limit below.
        lab.steps(5);
        Vec3 good = o->transform().position();
        LogCapture log;
        c.spoil(*rb);
        lab.steps(1);
        Vec3 p = o->transform().position();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        // One step at the old speed covers 0.02, so the limit allows for the body standing still
        // or moving one step on.
        EXPECT_LT((p - good).length(), 0.05f);
        EXPECT_TRUE(std::isfinite(rb->velocity.x) && std::isfinite(rb->angularVelocity.y));
        EXPECT_EQ(log.count("runaway"), 1);
        EXPECT_TRUE(log.contains(LogLevel::Error, "last good state"));
        // Again: still caught, not logged again; the body goes on from the good state.
        c.spoil(*rb);
        lab.steps(1);
        EXPECT_EQ(log.count("runaway"), 1);
        EXPECT_TRUE(lab.hitAt(o->transform().position()));
        rb->velocity = {0, 0, 1};
        lab.steps(5);
        // Five steps of 0.02 s at speed 1 give 0.1. The body had no z motion before, so the full
        // distance shows that later writes to the velocity still take effect.
        EXPECT_NEAR(o->transform().position().z, 5 * kDt, 1e-3f);
    }
}

// ---- physic materials ----

TEST(PhysicsMaterials, ACollidersMaterialIsReportedAsAnInstance) {
    Lab lab;
    Object* o = lab.w.createObject("road");
    auto* plain = o->addComponent<BoxCollider>();
    auto* iced = o->addComponent<SphereCollider>();
    iced->radius = 0.8f;
    iced->material.ptr = PhysicMaterial::make("Ice", 0.05f);
    EXPECT_EQ(plain->materialName(), "Default (Instance)");
    EXPECT_EQ(iced->materialName(), "Ice (Instance)");
    auto hit = [&] {
        lab.steps(1);
        return lab.physics().raycast({0, 10, 0}, Vec3::down());
    }();
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider->materialName(), "Ice (Instance)");  // the sphere's top is higher
}

struct BounceCase {
    const char* material;          // of the ball; the ground has none
    float minRebound, maxRebound;  // m, highest point after the first touch
};

TEST(PhysicsMaterials, AMaterialFromTheBuildListMakesABallBounce) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("pf_physics_materials_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the build list is read.
    std::ofstream(dir / "rubber.json")
        << R"({"dynamicFriction": 0.8, "staticFriction": 0.9, "bounciness": 0.9,
                                            "bounceCombine": "maximum"})";
    std::ofstream(dir / "clay.json") << R"({"bounciness": 0, "frictionCombine": "minimum"})";
    std::ofstream(dir / "cork.json") << R"({"bounciness": 0.8})";
    std::ofstream(dir / "build.json") << R"({"format": "citygame-build", "version": 1, "scenes": [],
        "assets": [{"kind": "physicMaterial", "name": "Rubber", "file": "rubber.json"},
                   {"kind": "physicMaterial", "name": "Clay", "file": "clay.json"},
                   {"kind": "physicMaterial", "name": "Cork", "file": "cork.json"}]})";

    // Dropped 1.5 m: the rebound is the bounce squared times that. Rubber takes the larger bounce of the
    // pair (0.9), cork the average with the plain ground (0.4), clay none.
    const BounceCase cases[] = {{"Rubber", 1.0f, 1.5f}, {"Cork", 0.15f, 0.4f}, {"Clay", 0.f, 0.05f}};
    // For the 1.5 m drop, rubber gives 0.9 * 0.9 * 1.5 = 1.215 and cork 0.4 * 0.4 * 1.5 = 0.24,
    // both inside their bounds.
    for (const BounceCase& c : cases) {
        SCOPED_TRACE(c.material);
        Lab lab;
        registerPhysicMaterialLoader();
        SceneManager& scenes = SceneManager::install(lab.w);
        ASSERT_EQ(scenes.loadBuildList((dir / "build.json").string()), std::nullopt);
        auto mat = scenes.assets().get<PhysicMaterial>(c.material);
        ASSERT_TRUE(mat);
        EXPECT_EQ(mat->name(), c.material);
        if (std::string(c.material) == "Rubber") {
            EXPECT_FLOAT_EQ(mat->dynamicFriction, 0.8f);
            EXPECT_FLOAT_EQ(mat->staticFriction, 0.9f);
            EXPECT_EQ(mat->bounceCombine, FrictionCombine::Maximum);
        }

        Object* ground = lab.w.createObject("ground");
        // Puts the top of the 1 m thick ground at y = 0, so the resting ball's centre is at 0.5
        // and its drop from 2 is 1.5 m.
        ground->transform().setPosition({0, -0.5f, 0});
        ground->addComponent<BoxCollider>()->size = {20, 1, 20};
        Object* ball = lab.w.createObject("ball");
        ball->transform().setPosition({0, 2, 0});
        auto* sphere = ball->addComponent<SphereCollider>();
        sphere->material.ptr = mat;
        ball->addComponent<Rigidbody>();
        EXPECT_EQ(sphere->materialName(), std::string(c.material) + " (Instance)");

        bool touched = false;
        float highest = 0;
        for (int i = 0; i < 150; ++i) {
            lab.steps(1);
            float y = ball->transform().position().y;
            // Heights count from the first touch on, or the drop itself would be the highest
            // point. The margin of 0.05 above rest matches clay's upper bound, so the frame that
            // first counts as a touch stays within it.
            if (y < 0.55f) touched = true;
            if (touched) highest = std::max(highest, y - 0.5f);
        }
        EXPECT_TRUE(touched);
        EXPECT_GE(highest, c.minRebound);
        EXPECT_LE(highest, c.maxRebound);
    }
    fs::remove_all(dir);
}

TEST(PhysicsMaterials, ABadMaterialFileFailsTheBuildListWithItsField) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("pf_physics_badmat_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Text where a number belongs; the file is still valid JSON, so the failure has to come from
    // reading the field.
    std::ofstream(dir / "odd.json") << R"({"bounciness": "very"})";
    std::ofstream(dir / "build.json") << R"({"format": "citygame-build", "scenes": [],
        "assets": [{"kind": "physicMaterial", "name": "Odd", "file": "odd.json"}]})";
    Lab lab;
    registerPhysicMaterialLoader();
    SceneManager& scenes = SceneManager::install(lab.w);
    auto err = scenes.loadBuildList((dir / "build.json").string());
    ASSERT_TRUE(err);
    EXPECT_NE(err->find("Odd"), std::string::npos);
    EXPECT_NE(err->find("bounciness"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pf
