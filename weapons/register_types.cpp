#include "weapons/register_types.h"

#include "core/priorities.h"
#include "weapons/sc_weapon.h"

namespace city {

void registerWeaponsTypes() {
    pf::registerComponent<sc_weapon>(priority::kDefault);
}

}  // namespace city
