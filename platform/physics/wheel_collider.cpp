#include "platform/physics/wheel_collider.h"

#include "platform/physics/physics_world.h"

namespace pf {

void WheelCollider::reflect(TypeBuilder<WheelCollider>& t) {
    t.field("radius", &WheelCollider::radius);
}
void WheelCollider::onEnable() {
    PhysicsWorld::install(world()).addWheel(*this);
}
void WheelCollider::onDisable() {
    if (auto* p = PhysicsWorld::of(world())) p->removeWheel(*this);
}
void WheelCollider::simulate(PhysicsWorld&, float) {}

}  // namespace pf
