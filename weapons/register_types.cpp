/*
 * Registers five component types, all with the same default priority, so the priorities given here
 * do not rank one type's frame step before another's.
 */
#include "weapons/register_types.h"

#include "core/priorities.h"
#include "weapons/sc_bullet.h"
#include "weapons/sc_explosion.h"
#include "weapons/sc_fire.h"
#include "weapons/sc_object_death.h"
#include "weapons/sc_weapon.h"

namespace city {

void registerWeaponsTypes() {
    pf::registerComponent<sc_weapon>(priority::kDefault);
    pf::registerComponent<sc_bullet>(priority::kDefault);
    pf::registerComponent<sc_explosion>(priority::kDefault);
    pf::registerComponent<sc_fire>(priority::kDefault);
    pf::registerComponent<sc_object_death>(priority::kDefault);
}

}  // namespace city
