/*
 * Steers one shared spark effect from a vehicle's physics callbacks. update() samples the body's
 * speed, and the collision callbacks start, place, aim and stop the effect through the scene-wide
 * instance; without that instance they do nothing.
 */
#include "vehicles/sc_SparksFriction.h"

#include "platform/physics/rigidbody.h"
#include "vehicles/SparksSinglton.h"

namespace city {

void sc_SparksFriction::reflect(pf::TypeBuilder<sc_SparksFriction>& t) {
    t.PF_FIELD(CarRigid).PF_FIELD(speed).PF_FIELD(SparksSpeed);
}

void sc_SparksFriction::awake() {
    CarRigid = getComponent<pf::Rigidbody>();
}

void sc_SparksFriction::update() {
    if (const pf::Rigidbody* rb = CarRigid.get()) speed = rb->velocity.length();
}

void sc_SparksFriction::onCollisionEnter(const pf::Collision& c) {
    SparksSinglton* sparks = SparksSinglton::instance.get();
    if (!sparks) return;
    pf::Transform* other = c.transform.get();
    if (other && other->root().object().compareTag("man")) return;  // people do not strike sparks
    // The speed compared is the one stored by the last update(), not the body's velocity at this
    // moment, which the impact may already have reduced.
    if (speed > SparksSpeed) sparks->StartSparks();
}

void sc_SparksFriction::onCollisionStay(const pf::Collision& c) {
    SparksSinglton* sparks = SparksSinglton::instance.get();
    if (!sparks) return;
    // Backward along the vehicle; with several contacts the last one holds.
    const pf::Vec3 backward{0, transform().eulerAngles().y - 180, 0};
    for (const pf::ContactPoint& cp : c.contacts) {
        sparks->PointSparks(cp.point);
        sparks->DirectionSparks(backward);
    }
}

void sc_SparksFriction::onCollisionExit(const pf::Collision&) {
    if (SparksSinglton* sparks = SparksSinglton::instance.get()) sparks->StopSparks();
}

}  // namespace city
