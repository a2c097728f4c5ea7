#include "weapons/register_types.h"

#include "core/priorities.h"
#include "weapons/DestroyAfterSeconds.h"
#include "weapons/DestroyFinishedParticles.h"
#include "weapons/MGE_destroyThisTimed.h"
#include "weapons/ZoneSailing.h"
#include "weapons/sc_bullet.h"
#include "weapons/sc_destroy_element.h"
#include "weapons/sc_explosion.h"
#include "weapons/sc_fire.h"
#include "weapons/sc_hitarea.h"
#include "weapons/sc_object.h"
#include "weapons/sc_object_death.h"
#include "weapons/sc_vehicle_weapon.h"
#include "weapons/sc_weapon.h"

namespace city {

void registerWeaponsTypes() {
    pf::registerComponent<sc_weapon>(priority::kDefault);
    pf::registerComponent<sc_bullet>(priority::kDefault);
    pf::registerComponent<sc_explosion>(priority::kDefault);
    pf::registerComponent<sc_fire>(priority::kDefault);
    pf::registerComponent<sc_object_death>(priority::kDefault);
    pf::registerComponent<sc_object>(priority::kDefault);
    pf::registerComponent<sc_hitarea>(priority::kDefault);
    pf::registerComponent<ZoneSailing>(priority::kDefault);
    pf::registerComponent<sc_destroy_element>(priority::kDefault);
    pf::registerComponent<DestroyAfterSeconds>(priority::kDefault);
    pf::registerComponent<MGE_destroyThisTimed>(priority::kDefault);
    pf::registerComponent<DestroyFinishedParticles>(priority::kDefault);
    pf::registerComponent<sc_vehicle_weapon>(priority::kDefault);
}

}  // namespace city
