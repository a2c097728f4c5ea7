#include "platform/physics/joints.h"

#include "platform/physics/physics_internal.h"

namespace pf {

struct Joint::Impl {};

Joint::Joint() = default;
Joint::~Joint() = default;

void Joint::reflect(TypeBuilder<Joint>& t) {
    t.field("connectedBody", &Joint::connectedBody)
        .field("breakForce", &Joint::breakForce)
        .field("breakTorque", &Joint::breakTorque)
        .field("anchor", &Joint::anchor)
        .field("axis", &Joint::axis)
        .field("enableCollision", &Joint::enableCollision);
}
void Joint::onEnable() {
    PhysicsWorld::install(world()).addJoint(*this);
}
void Joint::onDisable() {
    if (auto* p = PhysicsWorld::of(world())) p->removeJoint(*this);
}
void Joint::ensureConstraint(PhysicsWorld&) {}
void Joint::destroyConstraint(PhysicsWorld&) {}
void Joint::checkBreak(PhysicsWorld&, float) {}
void Joint::bodyRemoved(PhysicsWorld&, Rigidbody&) {}

void registerPhysicsJointComponents() {
    registerComponent<Joint>();
}

}  // namespace pf
