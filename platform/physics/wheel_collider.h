// The wheel of a car: a suspension cast along the body's down axis with a spring and damper, and tyre
// forces from friction curves scaled by the wheel's load. docs/wheel-model.md gives the model.
#pragma once

#include "platform/core/world.h"

namespace pf {

class PhysicsWorld;

class WheelCollider : public Component {
    PF_COMPONENT(WheelCollider)
  public:
    float radius = 0.5f;  // metres
    static void reflect(TypeBuilder<WheelCollider>& t);
    void onEnable() override;
    void onDisable() override;
    // One physics step: suspension, tyre forces and spin.
    void simulate(PhysicsWorld& w, float dt);
};

}  // namespace pf
