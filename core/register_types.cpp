/*
 * Registers the components of core/ in two groups: the hub's four at kHub (-100), then the spawner
 * and the crime-scene marker at kDefault (0), which run after them.
 */
#include "core/register_types.h"

#include "core/priorities.h"
#include "core/sc_game.h"
#include "core/sc_info.h"
#include "core/sc_patches.h"
#include "core/sc_place_death.h"
#include "core/sc_spawner.h"
#include "core/sc_weapon_info.h"

namespace city {

void registerCoreTypes() {
    pf::registerComponent<sc_game>(priority::kHub);
    pf::registerComponent<sc_info>(priority::kHub);
    pf::registerComponent<sc_weapon_info>(priority::kHub);
    pf::registerComponent<sc_patches>(priority::kHub);
    pf::registerComponent<sc_spawner>(priority::kDefault);
    pf::registerComponent<sc_place_death>(priority::kDefault);
}

}  // namespace city
