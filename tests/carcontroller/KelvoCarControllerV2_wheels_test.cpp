// The controller's wheel steps: the ground kind from physic materials and from a terrain's layers, wheel
// meshes placed and spun, camber in the air and on the ground, and the wheel smoke by ground and slip.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/math/quat.h"
#include "platform/render/particle_system.h"
#include "tests/carcontroller/controller_world.h"

namespace city {
namespace {

using test::ControllerWorld;

// Checks the wheel part of the car controller by running whole frames of a small world and then
// reading the car's fields, wheel colliders, wheel meshes and particle systems. Most tests follow
// one path: build a fresh world, place a car, preset or push it, run enough frames for it to
// settle, and compare. The fixtures add a layered terrain or smoke templates to the common
// controller world. Order matters throughout: sources, extra wheels and templates are attached
// before the first frame, and speed is given only once the car stands on its wheels.
std::shared_ptr<pf::Template> smokeTemplate(const char* name) {
    auto t = std::make_shared<pf::Template>();
    t->setName(name);
    // The system plays by itself from the moment it is made, so the smoke tests judge by whether
    // emission is enabled and not by whether it plays.
    t->objects = pf::Json::array({pf::Json{
        {"id", 1},
        {"name", name},
        {"components",
         pf::Json::array({pf::Json{{"type", "ParticleSystem"}, {"fields", {{"playOnAwake", true}}}}})}}});
    return t;
}

// A car that reads its ground: the step runs only for a car with a skid source.
KelvoCarControllerV2* listeningCar(ControllerWorld& g, pf::Vec3 at, pf::Vec3 euler = {}) {
    KelvoCarControllerV2* c = g.carUnstarted(at, euler);
    // Attached before any frame has run, so the source is already there when the controller first
    // looks at the ground.
    c->skidSound = c->object().addComponent<pf::AudioSource>();
    return c;
}

// One length bounds the error on all three axes together, so a single tolerance is enough for a
// position.
float near(pf::Vec3 a, pf::Vec3 b) {
    return (a - b).length();
}

TEST(CarControllerGround, ReadsTheKindUnderTheFrontRightWheel) {
    struct Case {
        const char* what;
        float x;
        // Degrees about the vertical axis: 0 faces +z, and 180 swaps the world sides of the left
        // and right wheels.
        float yaw;
        bool materials;
        GroundMaterial kind;
    };
    const Case cases[] = {
        {"asphalt", 0, 0, true, GroundMaterial::Asphalt},
        {"grass", ControllerWorld::kGrassX, 0, true, GroundMaterial::Grass},
        {"sand", ControllerWorld::kSandX, 0, true, GroundMaterial::Sand},
        // The patch starts at x = 20: facing +z the front-right wheel is on grass, turned round on asphalt.
        {"front right on the grass", 20.4f, 0, true, GroundMaterial::Grass},
        {"front right off the grass", 20.4f, 180, true, GroundMaterial::Asphalt},
        {"grass without the resources", ControllerWorld::kGrassX, 0, false, GroundMaterial::Asphalt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControllerWorld g;
        if (c.materials) {
            g.surfaces();
        } else {
            // The patch lies where the grass would, but its material is made here and surfaces()
            // is not called. The case expects asphalt, so a material that merely carries this name
            // does not count as grass.
            g.patch("GrassPatch", ControllerWorld::kGrassX, pf::PhysicMaterial::make("KelvoGrassPhysics"));
        }
        // The wheels sit 0.8 m to each side of the car's middle. With the car at x = 20.4 the
        // front-right wheel is at 21.2, past the patch's start at 20; turned by 180 degrees it is
        // at 19.6, short of it.
        KelvoCarControllerV2* car = listeningCar(g, {c.x, 0, 0}, {0, c.yaw, 0});
        // Starting from sand means that an asphalt or grass result must have been written by the
        // controller; it cannot be left over from a default.
        car->_groundMaterial = GroundMaterial::Sand;
        g.frames(60);
        EXPECT_EQ(car->_groundMaterial, c.kind);
    }
}

TEST(CarControllerGround, WithoutASkidSourceTheGroundIsNotRead) {
    ControllerWorld g;
    g.surfaces();
    KelvoCarControllerV2* car = g.carUnstarted({ControllerWorld::kGrassX, 0, 0});
    g.frames(1);
    // Proves that this setup does read the grass. Without it, the unchanged value at the end could
    // simply mean that the ground was never readable here.
    ASSERT_EQ(car->_groundMaterial, GroundMaterial::Grass) << "read while the car has its skid loop";
    g.world.destroy(&car->skidSound->object());
    // The car still stands on grass, so a single further reading during the next 60 frames would
    // turn this back to Grass.
    car->_groundMaterial = GroundMaterial::Asphalt;
    g.frames(60);
    EXPECT_EQ(car->_groundMaterial, GroundMaterial::Asphalt);
}

// A 200 m square terrain from (-100, 0.01, -100), just above the ground, in 2 x 2 cells: asphalt, sand,
// grass and a mix in which no layer weighs more than one half.
struct TerrainWorld : ControllerWorld {
    pf::TerrainCollider* terrain = nullptr;
    TerrainWorld() {
        surfaces();
        pf::Object* o = world.createObject("Terrain");
        // The small lift puts the terrain's surface above the ground plane, so the wheels come to
        // rest on the terrain and not on the ground below it.
        o->transform().setPosition({-100, 0.01f, -100});
        terrain = o->addComponent<pf::TerrainCollider>();
        terrain->resolution = 2;
        terrain->size = {200, 1, 200};
        // Four equal samples, one for each corner, make the terrain flat, so the layer weights are
        // the only thing that differs from place to place.
        terrain->heights = {0, 0, 0, 0};
        terrain->alphamapResolution = 2;
        terrain->alphamapLayers = 3;
        // Three weights per cell (asphalt, sand, grass), with x running fastest and then z. The
        // cell at -x, -z is all asphalt, the one at +x, -z all sand, the one at -x, +z all grass,
        // and the one at +x, +z holds 0.4, 0.3 and 0.3.
        terrain->alphamaps = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.4f, 0.3f, 0.3f};
    }
};

TEST(CarControllerGround, OnATerrainTheLayerWeightsAtTheCarDecide) {
    struct Case {
        const char* what;
        pf::Vec3 at;
        float yaw;
        bool splat;
        GroundMaterial kind;
    };
    const Case cases[] = {
        {"asphalt layer", {-50, 0, -50}, 0, true, GroundMaterial::Asphalt},
        {"sand layer", {50, 0, -50}, 0, true, GroundMaterial::Sand},
        {"grass layer", {-50, 0, 50}, 0, true, GroundMaterial::Grass},
        {"no layer above one half: unchanged", {50, 0, 50}, 0, true, GroundMaterial::Sand},
        // Here the front-right wheel is on the terrain and the car's centre past its edge: the edge cell
        // counts.
        {"past the edge", {100.2f, 0, -50}, 180, true, GroundMaterial::Sand},
        {"past the far z edge", {-50, 0, 100.2f}, 90, true, GroundMaterial::Grass},
        {"splat map off: the terrain's material", {-50, 0, 50}, 0, false, GroundMaterial::Asphalt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerrainWorld g;
        // For the edge cases the terrain ends at 100. With the centre at 100.2 and the car turned
        // so that its right side points back inside, the front-right wheel stands at 99.4. The
        // wheel touches the terrain while the centre, where the weights are looked up, lies
        // outside the map and has to be held to the last cell.
        KelvoCarControllerV2* car = listeningCar(g, c.at, {0, c.yaw, 0});
        car->UseTerrainSplatMapForGroundPhysic = c.splat;
        // Sand is also what the mixed cell must leave in place: its largest weight, 0.4, does not
        // pass one half, so no kind is chosen and the earlier one stays.
        car->_groundMaterial = GroundMaterial::Sand;
        g.frames(60);
        EXPECT_EQ(car->_groundMaterial, c.kind);
    }
}

TEST(CarControllerGround, TheSplatMapReadsMaterialsOffTheTerrain) {
    TerrainWorld g;
    // The patch is 200 m beyond the terrain's edge at x = 100, so although the world has a splat
    // map, the wheel stands on an ordinary collider with a material.
    g.patch("FarGrass", 300, g.grass);
    KelvoCarControllerV2* car = listeningCar(g, {300, 0, 0});
    car->UseTerrainSplatMapForGroundPhysic = true;
    g.frames(60);
    EXPECT_EQ(car->_groundMaterial, GroundMaterial::Grass);
}

TEST(CarControllerWheels, InTheAirTheMeshesHangAtFullTravelWithCamberMinusTwo) {
    ControllerWorld g;
    KelvoCarControllerV2* car = g.carUnstarted({0, 5, 0});
    // A kinematic body does not fall, so the car stays 5 m up and the wheels have nothing to touch
    // in the frames that follow.
    car->object().getComponent<pf::Rigidbody>()->isKinematic = true;
    g.frames(3);
    for (pf::WheelCollider* w : car->object().getComponentsInChildren<pf::WheelCollider>()) {
        SCOPED_TRACE(w->object().name());
        EXPECT_FALSE(w->isGrounded());
        const bool left = w->transform().localPosition().x < 0;
        // Camber is mirrored between the sides: -2 becomes +2 on the left and stays -2 on the
        // right. Euler angles read back in the range 0 to 360, so -2 appears as 358.
        EXPECT_NEAR(w->transform().localEulerAngles().z, left ? 2.f : 358.f, 1e-3f);
    }
    const pf::WheelCollider* fl = car->FrontLeftWheelCollider.get();
    // The collider's centre is given in the wheel's own space and must be brought to world space
    // before the drop of 0.2 m along the wheel's up axis is taken from it.
    const pf::Vec3 c = fl->transform().transformPoint(fl->center);
    EXPECT_LT(near(car->FrontLeftWheelTransform->transform().position(), c - fl->transform().up() * 0.2f),
              1e-4f);
}

TEST(CarControllerWheels, OnTheGroundTheMeshSitsARadiusAboveTheContactAndCamberFollowsTheLoad) {
    ControllerWorld g;
    KelvoCarControllerV2* car = g.car();
    for (pf::WheelCollider* w : car->object().getComponentsInChildren<pf::WheelCollider>()) {
        SCOPED_TRACE(w->object().name());
        pf::WheelHit hit;
        ASSERT_TRUE(w->getGroundHit(hit));
        // Camber grows in a straight line with the load: a force of 0 gives -2 degrees, 3750 gives
        // 0 and 7500 gives 2.
        const float camber = pf::lerp(-2, 2, hit.force / 7500);
        // A camber of exactly -2 is also the value in the air, so this makes sure the wheel
        // carries load and that the comparison below tests the ground formula.
        EXPECT_GT(camber, -2.f);
        const bool left = w->transform().localPosition().x < 0;
        const float z = w->transform().localEulerAngles().z;
        // The remainder folds the angle into -180 to 180, so 358 compares as -2 and a camber close
        // to zero does not jump between 0 and 360.
        EXPECT_NEAR(std::remainder(z, 360.f), left ? -camber : camber, 0.05f);
    }
    const pf::WheelCollider* rr = car->RearRightWheelCollider.get();
    const pf::Vec3 mesh = car->RearRightWheelTransform->transform().position();
    EXPECT_NEAR(mesh.y, 0.35f, 0.01f) << "the ground at y 0 plus the radius";
    EXPECT_NEAR(mesh.x, rr->transform().position().x, 0.01f);
}

TEST(CarControllerWheels, MeshesSpinWithTheWheelAndFrontOnesSteer) {
    ControllerWorld g;
    KelvoCarControllerV2* car = g.carUnstarted();
    pf::Object* steering = g.world.createObject("SteeringWheel", &car->transform());
    car->SteeringWheel = steering;
    // One extra rear wheel behind the rear axle.
    pf::Object* extra = g.world.createObject("WheelExtra", &car->transform());
    extra->transform().setLocalPosition({0.8f, 0.55f, -2.2f});
    auto* wc = extra->addComponent<pf::WheelCollider>();
    wc->radius = 0.35f;
    wc->suspensionDistance = 0.2f;
    pf::Object* extraMesh = g.world.createObject("MeshExtra", &car->transform());
    // Colliders and meshes are paired by position in the two lists, so both get one entry. They
    // are filled before the first frame, and the controller then keeps one rotation value for the
    // pair.
    car->ExtraRearWheelsCollider = {wc};
    car->ExtraRearWheelsTransform = {extraMesh};
    g.frames(150);
    // The car faces +z, so this is a push straight ahead that sets the wheels turning. It comes
    // after 150 frames, when the car has settled on its springs.
    car->rigid->velocity = {0, 0, 5};
    car->steerInput = 0.5f;
    g.frames(30);
    const pf::WheelCollider* fl = car->FrontLeftWheelCollider.get();
    const float before = car->_rotationValueFL;
    // Read before the frame it is used for. The speed may change slightly during that frame, which
    // the half-degree tolerance below allows for.
    const float rpm = fl->rpm();
    g.frames(1);
    // Turns per minute times 6 is degrees per second, and one frame lasts a sixtieth of a second:
    // 120 rpm is 720 degrees a second, or 12 a frame. The remainder drops whole turns, so the
    // check holds whether or not the stored angle wraps.
    EXPECT_NEAR(std::remainder(car->_rotationValueFL - before - rpm * 6 / 60.f, 360.f), 0, 0.5f);
    EXPECT_GT(car->_rotationValueRR, 0.f);
    ASSERT_EQ(car->rotationValueExtra.size(), 1u);
    EXPECT_GT(car->rotationValueExtra[0], 0.f);
    EXPECT_NEAR(extraMesh->transform().position().y, 0.35f, 0.02f) << "the extra wheel is placed too";

    const pf::Quat frontRot = car->FrontLeftWheelTransform->transform().rotation();
    const pf::Quat expect =
        fl->transform().rotation() *
        pf::Quat::euler(car->_rotationValueFL, fl->steerAngle, fl->transform().rotation().z);
    // Makes sure the wheel is really steered; at an angle near zero the front wheel's expected
    // rotation would look just like that of an unsteered one.
    EXPECT_GT(std::abs(fl->steerAngle), 1.f);
    // A quaternion and its negative are the same rotation, so the absolute dot product is compared
    // with 1.
    EXPECT_NEAR(std::abs(pf::dot(frontRot, expect)), 1.f, 1e-4f);
    // The rear wheels take the same path with a steer angle of 0: they spin but do not turn.
    const pf::Quat rearExpect =
        car->RearLeftWheelCollider->transform().rotation() *
        pf::Quat::euler(car->_rotationValueRL, 0, car->RearLeftWheelCollider->transform().rotation().z);
    EXPECT_NEAR(std::abs(pf::dot(car->RearLeftWheelTransform->transform().rotation(), rearExpect)), 1.f,
                1e-4f);

    // The steering wheel keeps a fixed tilt of 20 degrees and turns six degrees the other way for
    // each degree of road-wheel steer, so a steer angle of 10 gives -60.
    const pf::Quat wheelExpect = car->transform().rotation() * pf::Quat::euler(20, 0, -6 * fl->steerAngle);
    EXPECT_NEAR(std::abs(pf::dot(steering->transform().rotation(), wheelExpect)), 1.f, 1e-4f);
}

struct SmokeWorld : ControllerWorld {
    KelvoCarControllerV2* car = nullptr;
    SmokeWorld(float x, bool asphalt, bool sandSmoke) {
        surfaces();
        car = listeningCar(*this, {x, 0, 0});
        // The templates are in place before the first frame, which is when the car starts and can
        // make its systems from them.
        if (asphalt) car->wheelSlipAsphalt.ptr = smokeTemplate("asphaltSmoke");
        if (sandSmoke) car->wheelSlipSand.ptr = smokeTemplate("sandSmoke");
        frames(150);
    }
    static int emitting(const std::vector<pf::Ref<pf::ParticleSystem>>& list) {
        int n = 0;
        // An empty reference counts as not emitting, so a list with gaps or no entries can still
        // be counted.
        for (const auto& ps : list) n += ps && ps->emissionEnabled ? 1 : 0;
        return n;
    }
};

TEST(CarControllerSmoke, OneQuietSystemPerWheelUnderEachWheel) {
    struct Case {
        const char* what;
        bool asphalt, sand;
        size_t asphaltCount, sandCount;
    };
    const Case cases[] = {
        {"both", true, true, 4, 4},
        {"asphalt only", true, false, 4, 0},
        {"sand only: none without the asphalt one", false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmokeWorld g(0, c.asphalt, c.sand);
        // This must stop the test on a mismatch, because the loop below indexes the list up to the
        // expected count.
        ASSERT_EQ(g.car->_wheelSlipAsphalt.size(), c.asphaltCount);
        ASSERT_EQ(g.car->_wheelSlipSand.size(), c.sandCount);
        for (size_t i = 0; i < c.asphaltCount; ++i) {
            const pf::ParticleSystem* ps = g.car->_wheelSlipAsphalt[i].get();
            ASSERT_NE(ps, nullptr);
            // The smoke list and the list of all wheel colliders share one order: system i hangs
            // under wheel i.
            EXPECT_EQ(ps->transform().parent(), &g.car->allWheelColliders[i]->transform());
            EXPECT_EQ(ps->transform().localPosition(), pf::Vec3{});
            EXPECT_FALSE(ps->emissionEnabled);
        }
    }
}

TEST(CarControllerSmoke, SlidingWheelsSmokeOnAsphaltAndSandButNotOnGrass) {
    struct Case {
        const char* what;
        float x;
        bool asphaltSmoke, sandSmoke;
    };
    const Case cases[] = {
        {"asphalt", 0, true, false},
        {"sand", ControllerWorld::kSandX, false, true},
        {"grass", ControllerWorld::kGrassX, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both templates are given in every case, so only the ground under the car decides which
        // list smokes.
        SmokeWorld g(c.x, true, true);
        EXPECT_EQ(SmokeWorld::emitting(g.car->_wheelSlipAsphalt), 0) << "standing";
        // The car faces +z, so 6 m/s along x is pure sideways sliding on all four wheels.
        g.car->rigid->velocity = {6, 0, 0};
        g.frames(10);
        EXPECT_EQ(SmokeWorld::emitting(g.car->_wheelSlipAsphalt), c.asphaltSmoke ? 4 : 0);
        EXPECT_EQ(SmokeWorld::emitting(g.car->_wheelSlipSand), c.sandSmoke ? 4 : 0);
        g.car->rigid->velocity = {};
        // Two seconds let the slip die away. Emission has to be switched off again by the
        // controller, since the systems themselves play on.
        g.frames(120);
        EXPECT_EQ(SmokeWorld::emitting(g.car->_wheelSlipAsphalt), 0) << "gripping again";
        EXPECT_EQ(SmokeWorld::emitting(g.car->_wheelSlipSand), 0);
    }
}

}  // namespace
}  // namespace city
