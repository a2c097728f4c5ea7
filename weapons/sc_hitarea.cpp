/*
 * Switches a list of objects from trigger callbacks that react only to the player outside a
 * vehicle. Stay repeats while he is inside, so the display also appears if he leaves a vehicle
 * within the area.
 */
#include "weapons/sc_hitarea.h"

#include "characters/sc_man.h"
#include "platform/physics/colliders.h"

namespace city {

namespace {

bool playerOnFoot(const pf::Collider& c) {
    const sc_man* man = c.object().getComponent<sc_man>();
    return man && man->player && man->doing != doing_state::kSitVehicle;
}

}  // namespace

void sc_hitarea::reflect(pf::TypeBuilder<sc_hitarea>& t) {
    t.PF_FIELD(objects);
}

void sc_hitarea::onTriggerStay(pf::Collider& other) {
    if (playerOnFoot(other)) show(true);
}

void sc_hitarea::onTriggerExit(pf::Collider& other) {
    if (playerOnFoot(other)) show(false);
}

void sc_hitarea::show(bool on) {
    // Stay asks for the same state again and again; comparing first limits setActive to real
    // changes.
    for (const pf::Ref<pf::Object>& o : objects)
        if (o && o->activeSelf() != on) o->setActive(on);
}

}  // namespace city
