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
        pf::Object* car = world.createObject("CarController");
        car->transform().setPosition(position);
        car->transform().setRotation(pf::Quat::euler(euler));
        auto* rb = car->addComponent<pf::Rigidbody>();
        rb->mass = 1500;
        auto* box = car->addComponent<pf::BoxCollider>();
        box->center = {0, 0.95f, 0};
        box->size = {1.8f, 0.8f, 4.2f};

        auto* c = car->addComponent<KelvoCarControllerV2>();
        struct Corner {
            const char* name;
            float x, z;
            pf::Ref<pf::WheelCollider>* col;
            pf::Ref<pf::Object>* mesh;
        };
        const Corner corners[] = {
            {"FL", -0.8f, 1.3f, &c->FrontLeftWheelCollider, &c->FrontLeftWheelTransform},
            {"FR", 0.8f, 1.3f, &c->FrontRightWheelCollider, &c->FrontRightWheelTransform},
            {"RL", -0.8f, -1.3f, &c->RearLeftWheelCollider, &c->RearLeftWheelTransform},
            {"RR", 0.8f, -1.3f, &c->RearRightWheelCollider, &c->RearRightWheelTransform},
        };
        for (const Corner& k : corners) {
            pf::Object* w = world.createObject(std::string("Wheel") + k.name);
            w->transform().setParent(&car->transform(), false);
            w->transform().setLocalPosition({k.x, 0.55f, k.z});
            auto* wc = w->addComponent<pf::WheelCollider>();
            wc->radius = 0.35f;
            wc->suspensionDistance = 0.2f;
            wc->mass = 20;
            *k.col = wc;
            pf::Object* mesh = world.createObject(std::string("Mesh") + k.name);
            mesh->transform().setParent(&car->transform(), false);
            mesh->transform().setLocalPosition({k.x, 0.4f, k.z});
            *k.mesh = mesh;
        }
        pf::Object* com = world.createObject("COM");
        com->transform().setParent(&car->transform(), false);
        com->transform().setLocalPosition({0, 0.5f, 0});
        c->COM = com;
        pf::Object* chassis = world.createObject("Chassis");
        chassis->transform().setParent(&car->transform(), false);
        c->chassis = chassis;

        c->gearSpeed.assign(std::begin(kGearSpeeds), std::end(kGearSpeeds));
        c->engineTorqueCurve.clear();
        for (float g : kGearSpeeds) {
            pf::Curve curve;
            curve.addKey(0, 1);
            curve.addKey(g * 1.2f, 1);
            curve.addKey(g * 1.4f, 0);
            c->engineTorqueCurve.push_back(curve);
        }
        return c;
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
