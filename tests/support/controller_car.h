// A car-controller car built in code, for the controller's tests and benchmark: a 1500 kg body on four
// wheel colliders (radius 0.35 m, 0.2 m of travel) with their wheel meshes, a COM and a chassis, and one
// torque curve per gear (full torque up to 1.2 x the gear's speed, none from 1.4 x). Not started.
#pragma once

#include <span>
#include <string>

#include "carcontroller/KelvoCarControllerV2.h"
#include "platform/math/quat.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/wheel_collider.h"
#include "platform/runtime/world.h"

namespace city::test {

inline KelvoCarControllerV2* controllerCar(pf::World& world, const std::string& name, pf::Vec3 position,
                                           pf::Vec3 euler, std::span<const float> gearSpeeds) {
    pf::Object* car = world.createObject(name);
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

    c->gearSpeed.assign(gearSpeeds.begin(), gearSpeeds.end());
    c->engineTorqueCurve.clear();
    for (float g : gearSpeeds) {
        pf::Curve curve;
        curve.addKey(0, 1);
        curve.addKey(g * 1.2f, 1);
        curve.addKey(g * 1.4f, 0);
        c->engineTorqueCurve.push_back(curve);
    }
    return c;
}

}  // namespace city::test
