// A breakable piece of scenery: when it starts it becomes a rigid body held to the world by a fixed joint
// that breaks above its force or torque limit, and removes itself. The piece then stays put under small
// bumps and falls once a hit breaks the joint.
#pragma once

#include "platform/runtime/object.h"

namespace city {

class sc_destroy_element : public pf::Component {
    PF_COMPONENT(sc_destroy_element)
  public:
    int mass = 30;            // kg
    int breakForce = 2000;    // N
    int breakTorque = 2000;   // N*m
    bool freeze_rot = false;  // the loose piece falls without turning

    static void reflect(pf::TypeBuilder<sc_destroy_element>& t);

    void start() override;
    void Create();
};

}  // namespace city
