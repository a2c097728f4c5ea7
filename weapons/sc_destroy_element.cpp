#include "weapons/sc_destroy_element.h"

#include "platform/physics/joints.h"
#include "platform/physics/rigidbody.h"

namespace city {

void sc_destroy_element::reflect(pf::TypeBuilder<sc_destroy_element>& t) {
    t.PF_FIELD(mass).PF_FIELD(breakForce).PF_FIELD(breakTorque).PF_FIELD(freeze_rot).PF_OP(Create);
}

void sc_destroy_element::start() {
    Create();
}

void sc_destroy_element::Create() {
    pf::Rigidbody* body = getComponent<pf::Rigidbody>();
    if (!body) body = object().addComponent<pf::Rigidbody>();
    // A body's mass must be positive; a piece set to 0 or less weighs the least the physics accepts.
    body->mass = mass > 0 ? static_cast<float>(mass) : 1.f;
    if (freeze_rot) body->constraints |= pf::kFreezeRotation;
    auto* joint = object().addComponent<pf::FixedJoint>();
    joint->breakForce = static_cast<float>(breakForce);
    joint->breakTorque = static_cast<float>(breakTorque);
    world().destroy(this);
}

}  // namespace city
