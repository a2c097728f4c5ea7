// The car controller's crash handling: counted collisions dent its body meshes (while the car-damage
// option is on) and start its pooled contact sparks, and a repair brings the shape back over the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/physics/rigidbody.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/particle_system.h"
#include "platform/runtime/type_registry.h"
#include "platform/scene/asset_library.h"
#include "tests/carcontroller/controller_world.h"

namespace city {
namespace {

using test::ControllerWorld;

// A 2 x 2 m grid at its object's origin with vertices every 0.25 m, so distances to a contact at the
// origin are exact.
std::shared_ptr<pf::Mesh> panel() {
    // Makes 9 x 9 = 81 vertices row by row, so grid point (x, z) has index (z + 4) * 9 + (x + 4)
    // and the origin is vertex 40.
    auto m = std::make_shared<pf::Mesh>();
    std::vector<pf::Vec3> v;
    for (int z = -4; z <= 4; ++z)
        for (int x = -4; x <= 4; ++x) v.push_back({x * 0.25f, 0, z * 0.25f});
    std::vector<uint32_t> tris;
    for (uint32_t z = 0; z < 8; ++z)
        for (uint32_t x = 0; x < 8; ++x) {
            // a is a cell's first corner and a + 9 the same column one row on; 8 x 8 cells with
            // two triangles each give 128 triangles.
            const uint32_t a = z * 9 + x;
            tris.insert(tris.end(), {a, a + 9, a + 1, a + 1, a + 9, a + 10});
        }
    m->setVertices(std::move(v));
    m->setTriangles(std::move(tris));
    m->recalculateNormals();
    return m;
}

// The effect does not play on awake, so a playing one in these tests must have been started by the
// controller.
std::shared_ptr<pf::Template> sparkTemplate() {
    auto t = std::make_shared<pf::Template>();
    t->setName("contact_sparkle");
    t->objects = pf::Json::array({pf::Json{
        {"id", 1},
        {"name", "sparks"},
        {"components", pf::Json::array({pf::Json{
                           {"type", "ParticleSystem"},
                           {"fields", {{"playOnAwake", false}, {"loop", false}, {"duration", 0.5}}}}})}}});
    return t;
}

// A car held still at the origin (kinematic, so its frame stays exact) with a body panel at its origin.
struct CrashRig : ControllerWorld {
    KelvoCarControllerV2* car = nullptr;
    pf::MeshFilter* body = nullptr;
    std::vector<pf::Vec3> rest;

    // The option, mesh, damage flag and spark template are all in place before frames(1), because
    // the controller gathers its meshes and builds its spark pool during that first frame.
    explicit CrashRig(int damageOption = 1, bool useDamage = true) {
        prefs->setInt("car_damage2", damageOption);
        car = carUnstarted();
        car->getComponent<pf::Rigidbody>()->isKinematic = true;
        pf::Object* b = world.createObject("Body", &car->transform());
        body = b->addComponent<pf::MeshFilter>();
        body->setSharedMesh(panel());
        // A copy of the undented shape, which the offsets are measured against.
        rest = body->mesh()->vertices();
        // No random scatter, so the size of a dent can be checked as an exact number.
        car->randomizeVertices = 0;
        car->useDamage = useDamage;
        car->contactSparkle = {sparkTemplate()};
        frames(1);
    }

    // Builds a collision with a single contact. The default point is the origin, which is exactly
    // where the panel's middle vertex lies.
    pf::Collision hit(pf::Vec3 velocity, pf::Vec3 normal, pf::Vec3 point = {}) {
        pf::Collision c;
        c.relativeVelocity = velocity;
        pf::ContactPoint cp;
        cp.point = point;
        cp.normal = normal;
        c.contacts.push_back(cp);
        return c;
    }

    std::vector<pf::Vec3> now() const { return body->mesh()->vertices(); }
    // Distance of a vertex from its rest position; 0 means it has not moved.
    float offset(size_t i) const { return (now()[i] - rest[i]).length(); }
    float maxOffset() const {
        float m = 0;
        for (size_t i = 0; i < rest.size(); ++i) m = std::max(m, offset(i));
        return m;
    }
    int playingSparks() const {
        return static_cast<int>(std::count_if(car->contactSparkeList.begin(), car->contactSparkeList.end(),
                                              [](auto& ps) { return ps && ps->isPlaying(); }));
    }
};

TEST(CarControllerCrash, SetUpTakesTheBodyMeshesAndOnePoolOfSparks) {
    CrashRig r;
    ASSERT_EQ(r.car->deformableMeshFilters.size(), 1u) << "the wheel objects carry no mesh here";
    EXPECT_EQ(r.car->deformableMeshFilters[0].get(), r.body);
    ASSERT_EQ(r.car->originalMeshData.size(), 1u);
    // The stored shape has to equal the undented vertices, since it is what a repair works back
    // to.
    EXPECT_EQ(r.car->originalMeshData[0].meshVerts, r.rest);
    // One template entry yields five particle systems.
    ASSERT_EQ(r.car->contactSparkeList.size(), 5u);
    // Counts the holders, because a lookup by name alone would not reveal a second one.
    int holders = 0;
    for (pf::Transform* t : r.car->transform().children())
        if (t->object().name() == "All Contact Particles") ++holders;
    EXPECT_EQ(holders, 1);
    for (auto& ps : r.car->contactSparkeList) {
        EXPECT_EQ(ps->transform().parent(), r.car->transform().find("All Contact Particles"));
        EXPECT_FALSE(ps->emissionEnabled);
    }

    // The panel and the template are present here too, so the empty lists come from useDamage
    // alone.
    CrashRig off(1, false);
    EXPECT_TRUE(off.car->deformableMeshFilters.empty());
    EXPECT_TRUE(off.car->contactSparkeList.empty());
}

TEST(CarControllerCrash, HardHitsDentAndSparkWhileTheOptionIsOn) {
    struct Case {
        const char* what;
        int option;
        pf::Vec3 velocity, normal;
        bool dents, sparks;
    };
    // Between them the rows separate the two effects: a fall and a switched-off option still spark
    // without denting, while 4 m/s does neither.
    const Case cases[] = {
        {"head-on at 10 m/s", 1, {0, 0, -10}, {0, 0, 1}, true, true},
        {"a fall onto the wheels", 1, {0, 10, 0}, {0, 1, 0}, false, true},
        {"a soft touch", 1, {0, 0, -4}, {0, 0, 1}, false, false},
        {"head-on with the option off", 0, {0, 0, -10}, {0, 0, 1}, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A new rig for each row, so dents and playing sparks do not carry over.
        CrashRig r(k.option);
        r.car->onCollisionEnter(r.hit(k.velocity, k.normal));
        EXPECT_EQ(r.maxOffset() > 0, k.dents);
        // sleep holds while the mesh is undented, and a dent clears it.
        EXPECT_EQ(r.car->sleep, !k.dents);
        EXPECT_EQ(r.playingSparks(), k.sparks ? 5 : 0);
        if (k.dents) {
            // 10 m/s divided by 50 is 0.2 m; the contact lies on a vertex, so no distance falloff
            // reduces it.
            EXPECT_NEAR(r.maxOffset(), 10.f / 50, 1e-5f) << "the contact vertex moves by the whole dent";
            // The dent follows the relative velocity: -10 along z becomes -0.2.
            EXPECT_NEAR((r.car->localVector - pf::Vec3{0, 0, -0.2f}).length(), 0, 1e-5f);
        }
    }
}

// The radius is exclusive. Grid steps of 0.25 are exact in binary, so a vertex at (0.5, 0, 0) has
// a length of exactly 0.5 and the comparison needs no tolerance.
TEST(CarControllerCrash, AVertexExactlyOnTheDamageRadiusStays) {
    CrashRig r;
    r.car->damageRadius = 0.5f;
    r.car->onCollisionEnter(r.hit({0, 0, -10}, {0, 0, 1}));
    for (size_t i = 0; i < r.rest.size(); ++i) {
        const float d = r.rest[i].length();
        if (d >= 0.5f) {
            EXPECT_EQ(r.offset(i), 0) << "vertex at " << d << " m";
        } else {
            EXPECT_GT(r.offset(i), 0) << "vertex at " << d << " m";
        }
    }
    // z = 0 is row 4 and x = 0.5 is column 6, which gives index 42.
    const size_t onRadius = 4 * 9 + 6;  // (0.5, 0, 0)
    // Guards the index above: if the panel's layout changes, the test stops here instead of
    // checking another vertex.
    ASSERT_FLOAT_EQ(r.rest[onRadius].x, 0.5f);
    EXPECT_EQ(r.offset(onRadius), 0);
}

TEST(CarControllerCrash, ACollisionWithoutContactPointsIsSkipped) {
    // Both layers of the other object must give the same result.
    for (int layer : {0, 12}) {
        SCOPED_TRACE(layer);
        CrashRig r;
        pf::Object* other = r.world.createObject("Other");
        other->setLayer(layer);
        // 30 m/s is three times the speed that dents in the head-on case, so only the absence of
        // contacts can keep the mesh unchanged.
        pf::Collision c = r.hit({0, 0, -30}, {0, 0, 1});
        c.transform = &other->transform();
        c.contacts.clear();
        r.car->onCollisionEnter(c);
        EXPECT_EQ(r.maxOffset(), 0);
        EXPECT_EQ(r.playingSparks(), 0);
        EXPECT_TRUE(r.car->sleep);
    }
}

TEST(CarControllerCrash, TheFrameRepairsTheDentsOnlyWhenAsked) {
    CrashRig r;
    r.car->onCollisionEnter(r.hit({0, 0, -20}, {0, 0, 1}));
    const float dent = r.maxOffset();
    // 20 m/s gives a dent of about 20 / 50 = 0.4 m, large enough for the repair to be visible.
    ASSERT_GT(dent, 0.3f);
    // Thirty frames without a request must leave the dent as it was.
    r.frames(30);
    EXPECT_FLOAT_EQ(r.maxOffset(), dent);
    r.car->repairNow = true;
    // The controller clears repairNow itself when it is done; the cap of 600 frames turns a repair
    // that never ends into a failure instead of a hang.
    for (int f = 0; f < 600 && r.car->repairNow; ++f) r.frames(1);
    EXPECT_FALSE(r.car->repairNow);
    EXPECT_TRUE(r.car->sleep);
    // A repair ends within this distance of the rest shape, so the remaining offset need not be 0.
    EXPECT_LT(r.maxOffset(), r.car->minimumVertDistanceForDamagedMesh);
}

TEST(CarControllerCrash, TheDentFieldsAreTheControllersOwnInScenes) {
    CrashRig r;  // registers the types
    const pf::TypeInfo* info = pf::TypeRegistry::instance().find("KelvoCarControllerV2");
    ASSERT_NE(info, nullptr);
    // Scene data finds fields by these names, so renaming one in the registry would break the
    // scenes that use it.
    for (const char* name : {"useDamage", "deformableMeshFilters", "damageRadius", "maximumDamage",
                             "minimumCollisionForce", "damageMultiplier", "contactSparkle",
                             "maximumContactSparkle", "repairNow", "crashClips", "maxCrashSoundVolume"})
        EXPECT_NE(info->field(name), nullptr) << name;

    const pf::FieldInfo* radius = info->field("damageRadius");
    pf::ReadCtx rc;
    // Reads a JSON value through the registry entry as scene loading would; the check on the car's
    // member then proves that the entry writes to that very field.
    ASSERT_TRUE(radius->read(pf::Json(1.25), static_cast<pf::Component*>(r.car), rc));
    EXPECT_FLOAT_EQ(r.car->damageRadius, 1.25f);
}

}  // namespace
}  // namespace city
