// A flat ground with a car-controller car built in code: a 1500 kg body with its box, four wheel colliders
// (radius 0.35 m, 0.2 m of travel) with their wheel meshes, a `COM` and a `chassis`, and six gears whose
// torque curves give full torque up to a little above their gear speed and fall to nothing beyond.
// surfaces() adds the two physic materials and a grass and a sand patch on the ground.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "carcontroller/KelvoCarControllerV2.h"
#include "platform/base/log.h"
#include "platform/math/quat.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physic_material.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "tests/support/controller_car.h"
#include "tests/support/game_world.h"

namespace city::test {

struct ControllerWorld : GameWorld {
    ControllerWorld() {
        pf::resetLogOnce();
        pf::Object* ground = world.createObject("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->addComponent<pf::BoxCollider>()->size = {4000, 1, 4000};
    }

    static constexpr float kGearSpeeds[6] = {20, 40, 60, 80, 100, 120};

    // Patches 20 m square, their tops 1 cm above the ground: grass centred on x = 30, sand on x = -30.
    static constexpr float kGrassX = 30, kSandX = -30;
    std::shared_ptr<pf::PhysicMaterial> grass, sand;

    // Call before the cars start: they look the materials up by name when they start.
    void surfaces() {
        grass = pf::PhysicMaterial::make("KelvoGrassPhysics", 0.8f);
        sand = pf::PhysicMaterial::make("KelvoSandPhysics", 0.5f);
        scenes->assets().add(grass);
        scenes->assets().add(sand);
        patch("GrassPatch", kGrassX, grass);
        patch("SandPatch", kSandX, sand);
    }
    pf::Object* patch(const char* name, float x, std::shared_ptr<pf::PhysicMaterial> material) {
        pf::Object* o = world.createObject(name);
        o->transform().setPosition({x, -0.09f, 0});
        auto* box = o->addComponent<pf::BoxCollider>();
        box->size = {20, 0.2f, 20};
        box->material.ptr = std::move(material);
        return o;
    }

    // The car, not yet started; tests may change its template values before the first frame.
    KelvoCarControllerV2* carUnstarted(pf::Vec3 position = {}, pf::Vec3 euler = {}) {
        return controllerCar(world, "CarController", position, euler, kGearSpeeds);
    }

    // A started car that has settled on its wheels with the engine running (the start takes 2 s).
    KelvoCarControllerV2* car(pf::Vec3 position = {}, pf::Vec3 euler = {}) {
        KelvoCarControllerV2* c = carUnstarted(position, euler);
        frames(150);
        return c;
    }

    static float forwardSpeed(const KelvoCarControllerV2& c) {
        return c.transform().inverseTransformDirection(c.rigid->velocity).z;
    }
};

}  // namespace city::test
